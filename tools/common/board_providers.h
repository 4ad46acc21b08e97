// The board's providers as every host program loads them: the
// hardware-access library (and on Linux our OS-services library), and the
// simulated board's control functions when the providers are its.
#ifndef TOOLS_COMMON_BOARD_PROVIDERS_H
#define TOOLS_COMMON_BOARD_PROVIDERS_H

#include <filesystem>
#include <optional>

#include "tools/common/shared_library.h"
#include "include/simboard_control.h"

namespace providers {

// All null when the providers are not the simulated board.
struct SimBoardControl {
    decltype(&SimBoard_Configure) configure = nullptr;
    decltype(&SimBoard_LastError) lastError = nullptr;
    decltype(&SimBoard_KeepState) keepState = nullptr;
    decltype(&SimBoard_SetNoticeReceiver) setNoticeReceiver = nullptr;
    decltype(&SimBoard_SetProgressReceiver) setProgressReceiver = nullptr;
    decltype(&SimBoard_ForEachVariable) forEachVariable = nullptr;
    decltype(&SimBoard_ReadFlash) readFlash = nullptr;
    decltype(&SimBoard_AdvanceClock) advanceClock = nullptr;
    decltype(&SimBoard_ClearAccessLog) clearAccessLog = nullptr;
    decltype(&SimBoard_ForEachDevice) forEachDevice = nullptr;
    decltype(&SimBoard_DescribeDevice) describeDevice = nullptr;
    decltype(&SimBoard_Record) record = nullptr;
    decltype(&SimBoard_Replay) replay = nullptr;
    decltype(&SimBoard_FinishReplay) finishReplay = nullptr;
    decltype(&SimBoard_SetReplayStopReceiver) setReplayStopReceiver = nullptr;
};

struct BoardProviders {
    SharedLibrary hwacc;                   // Symbol() finds SimBoard_* through it on both systems
    std::optional<SharedLibrary> kernel32; // Linux only: our libkernel32.so
    SimBoardControl board;
};

// Loads the hardware-access (and on Linux the OS-services) providers from
// folder in the order that lets a deliverable loaded later bind to them.
// Throws LoadError.
BoardProviders LoadBoardProviders(const std::filesystem::path &folder);

// The simulated board's control functions exported through hwacc.
SimBoardControl FindSimBoardControl(const SharedLibrary &hwacc);

} // namespace providers

#endif
