// boardctl firmware: the simulated firmware's variables as a user would
// inspect them: name, GUID, size, the documented fields and a hex view.
#ifndef TOOLS_BOARDCTL_FIRMWARE_COMMAND_H
#define TOOLS_BOARDCTL_FIRMWARE_COMMAND_H

#include <string>

#include "tools/boardctl/output.h"
#include "include/simboard_control.h"

namespace boardctl {

// forEachVariable: the simulated board's, or null (other providers, which
// is a Failure(kExitBoard)). filter: only variables whose name contains it
// (case-insensitive); none matching is a Failure(kExitBadItem).
int ShowFirmware(decltype(&SimBoard_ForEachVariable) forEachVariable, const std::string &filter,
                 const Output &out);

} // namespace boardctl

#endif
