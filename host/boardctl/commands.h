// The boardctl commands over the loaded items. Each prints its answer to
// standard output (text or JSON) and returns the exit code; unknown items
// and bad values throw Failure.
#ifndef HOST_BOARDCTL_COMMANDS_H
#define HOST_BOARDCTL_COMMANDS_H

#include <cstdint>
#include <string>

#include "item_client.h"

namespace boardctl {

struct Output {
    bool json = false;
};

int ListItems(const itemhost::ItemClient &client, Output out);
int DescribeItem(const itemhost::ItemClient &client, const std::string &key, Output out);
int GetItem(const itemhost::ItemClient &client, const std::string &key, Output out);
// operation: OPERATION_STORE and/or OPERATION_APPLY, or 0 (nothing kept).
int SetItem(const itemhost::ItemClient &client, const std::string &key, const std::string &value,
            uint32_t operation, Output out);

} // namespace boardctl

#endif
