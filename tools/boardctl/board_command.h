// boardctl board: the simulated board's devices and the state each one
// describes (registers, logs' lengths, what it was built from), as the
// board gives them, so a new device shows here without a change to boardctl.
#ifndef HOST_BOARDCTL_BOARD_COMMAND_H
#define HOST_BOARDCTL_BOARD_COMMAND_H

#include <string>

#include "include/simboard_control.h"
#include "tools/boardctl/output.h"

namespace boardctl {

struct BoardDump {
    decltype(&SimBoard_ForEachDevice) forEachDevice = nullptr;
    decltype(&SimBoard_DescribeDevice) describeDevice = nullptr;
};

// dump: the simulated board's functions, or null (other providers, which
// is a Failure(kExitBoard)). device: one device by its profile section name
// (empty: every device); an unknown name is a Failure(kExitBadItem).
int ShowBoard(const BoardDump &dump, const std::string &device, const Output &out);

} // namespace boardctl

#endif
