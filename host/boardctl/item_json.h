// JSON forms of an item and of a get or set answer: the raw words plus the
// decoded fields and display texts.
#ifndef HOST_BOARDCTL_ITEM_JSON_H
#define HOST_BOARDCTL_ITEM_JSON_H

#include <nlohmann/json.hpp>

#include "item_client.h"

namespace boardctl {

nlohmann::ordered_json ItemJson(const itemhost::HostItem &item);
nlohmann::ordered_json StatusJson(const itemhost::HostItem &item, const ItemStatus &status);

} // namespace boardctl

#endif
