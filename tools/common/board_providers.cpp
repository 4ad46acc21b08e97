/*
 * Looks up the simulated board's control functions by name in the hardware-access library and
 * gathers them as pointers in one struct. SimBoard_Configure decides whether the library is the
 * simulated board: without it the search stops and all pointers stay null.
 */
#include "tools/common/board_providers.h"

namespace providers {

SimBoardControl FindSimBoardControl(const SharedLibrary &hwacc)
{
    SimBoardControl board;
    // The type comes from the header's declaration and the symbol from the string. Nothing checks
    // one against the other, so both must name the same function.
    board.configure = hwacc.Find<decltype(SimBoard_Configure)>("SimBoard_Configure");
    if (board.configure == nullptr)
        return board;
    // From here on a missing function leaves its own pointer null, so callers test each one before
    // use.
    board.lastError = hwacc.Find<decltype(SimBoard_LastError)>("SimBoard_LastError");
    board.keepState = hwacc.Find<decltype(SimBoard_KeepState)>("SimBoard_KeepState");
    board.setNoticeReceiver = hwacc.Find<decltype(SimBoard_SetNoticeReceiver)>("SimBoard_SetNoticeReceiver");
    board.setProgressReceiver =
        hwacc.Find<decltype(SimBoard_SetProgressReceiver)>("SimBoard_SetProgressReceiver");
    board.forEachVariable = hwacc.Find<decltype(SimBoard_ForEachVariable)>("SimBoard_ForEachVariable");
    board.readFlash = hwacc.Find<decltype(SimBoard_ReadFlash)>("SimBoard_ReadFlash");
    board.advanceClock = hwacc.Find<decltype(SimBoard_AdvanceClock)>("SimBoard_AdvanceClock");
    board.clearAccessLog = hwacc.Find<decltype(SimBoard_ClearAccessLog)>("SimBoard_ClearAccessLog");
    board.forEachDevice = hwacc.Find<decltype(SimBoard_ForEachDevice)>("SimBoard_ForEachDevice");
    board.describeDevice = hwacc.Find<decltype(SimBoard_DescribeDevice)>("SimBoard_DescribeDevice");
    board.record = hwacc.Find<decltype(SimBoard_Record)>("SimBoard_Record");
    board.replay = hwacc.Find<decltype(SimBoard_Replay)>("SimBoard_Replay");
    board.finishReplay = hwacc.Find<decltype(SimBoard_FinishReplay)>("SimBoard_FinishReplay");
    board.setReplayStopReceiver =
        hwacc.Find<decltype(SimBoard_SetReplayStopReceiver)>("SimBoard_SetReplayStopReceiver");
    return board;
}

} // namespace providers
