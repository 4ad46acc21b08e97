/*
 * Loads the board's providers for a host program and, when they are the simulated board,
 * configures it and starts the recording or replay asked for. SetUpBoard leaves some control
 * functions in file-wide pointers for RequireStateKept, RequireTraceFinished and StopBoardNotices
 * to call later, while the library is still loaded. A pointer left null makes the matching step do
 * nothing. Errors leave as a Failure with an exit code, but a replay's first difference ends the
 * process on the spot.
 */
#include "tools/common/board_setup.h"

#include <cstdio>
#include <utility>
#include <unistd.h>

#include "tools/common/command_line.h"
#include "tools/common/real_machine.h"
#include "tools/item_format/item_text.h"

namespace tools {
namespace {

decltype(&SimBoard_SetNoticeReceiver) gSetNoticeReceiver = nullptr;
decltype(&SimBoard_KeepState) gKeepState = nullptr;
decltype(&SimBoard_LastError) gLastError = nullptr;
decltype(&SimBoard_FinishReplay) gFinishReplay = nullptr;
// Set once a recording has begun, so a non-null value means there is a trace to close.
decltype(&SimBoard_Record) gRecord = nullptr;

struct ReplayReport {
    const char *tool = nullptr;
    bool json = false;
};
// The board is given this object's address and uses it after StartTrace has returned, so it cannot
// be a local there.
ReplayReport gReplayReport;

// The context is the tool's name as given to SetUpBoard, so that string must live as long as
// notices can arrive.
void PrintNotice(const char *text, void *context)
{
    std::fprintf(stderr, "%s: note: %s\n", static_cast<const char *>(context),
                 itemhost::EscapeStrayBytes(text != nullptr ? text : "").c_str());
}

// The first difference of a replay arrives inside a call of the
// deliverable, which no exception may cross: the run ends here.
void StopReplayedRun(const char *text, void *context)
{
    const auto *report = static_cast<const ReplayReport *>(context);
    // Output already printed goes out ahead of the report.
    std::fflush(stdout);
    ReportFailure(report->tool, report->json, kExitReplay, std::string("replay: ") + (text != nullptr ? text : ""));
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit runs no destructors or exit handlers and flushes no stdio buffers, hence the flushes
    // by hand above.
    _exit(kExitReplay);
}

std::string BoardError(const providers::SimBoardControl &board)
{
    const char *reason = board.lastError != nullptr ? board.lastError() : nullptr;
    return reason != nullptr && reason[0] != '\0' ? reason : "no reason given";
}

// The trace the simulated board records or replays.
void StartTrace(const providers::SimBoardControl &board, const BoardOptions &options, const char *tool)
{
    const MachineOptions &machine = options.machine;
    if (!machine.record.empty()) {
        // A path starts the recording; the same function called with null ends it in
        // RequireTraceFinished.
        if (board.record == nullptr || board.record(machine.record.c_str()) != 1)
            throw Failure(kExitBoard, "cannot record to " + machine.record + ": " + BoardError(board));
        gRecord = board.record;
    }
    if (!machine.replay.empty()) {
        if (board.replay == nullptr || board.setReplayStopReceiver == nullptr)
            throw Failure(kExitBoard, "this simulated board cannot replay a trace");
        gReplayReport = {tool, options.json};
        // The receiver is in place before the replay starts, so even an early difference has
        // somewhere to go.
        board.setReplayStopReceiver(&StopReplayedRun, &gReplayReport);
        if (board.replay(machine.replay.c_str()) != 1)
            throw Failure(kExitBoard, "cannot replay " + machine.replay + ": " + BoardError(board));
        gFinishReplay = board.finishReplay;
    }
}

} // namespace

providers::BoardProviders SetUpBoard(const BoardOptions &options, const char *tool)
{
    const bool real = options.machine.machine == Machine::kReal;
    // Options that contradict each other are refused before any library is loaded.
    if (real && (options.board || options.state || !options.machine.replay.empty()))
        throw Failure(kExitUsage, "--board, --state and --replay need the simulated board, not --machine real");
    // What the hardware-access library of the real machine reads from the
    // environment, set before any library loads.
    const std::filesystem::path folder =
        options.libDir.value_or(real ? RealMachineFolder() : providers::DefaultProviderFolder());
    PrepareRealMachine(options.machine, folder);
    // The lambda lets the providers be initialised in one step while a LoadError becomes a Failure
    // with the load exit code.
    providers::BoardProviders loaded = [&] {
        try {
            return providers::LoadBoardProviders(folder);
        } catch (const providers::LoadError &error) {
            throw Failure(kExitLoad, error.what());
        }
    }();
    const providers::SimBoardControl &board = loaded.board;
    // Providers without a configure function are accepted as long as no option asks for the
    // simulated board.
    if (board.configure == nullptr) {
        if (options.board || options.state)
            throw Failure(kExitBoard,
                          "--board and --state need the simulated board; these providers are not it");
        if (!options.machine.replay.empty())
            throw Failure(kExitBoard, "--replay needs the simulated board; these providers are not it");
        return loaded;
    }
    // The opposite mismatch: simulated readings must not pass for those of a real machine.
    if (real)
        throw Failure(kExitUsage, "--machine real: " + folder.string() + " holds the simulated board");
    // Before the configure, which may already have something to say.
    gSetNoticeReceiver = board.setNoticeReceiver;
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(&PrintNotice, const_cast<char *>(tool));

    // Null tells the board that the option was not given.
    const char *profile = options.board ? options.board->c_str() : nullptr;
    const char *state = options.state ? options.state->c_str() : nullptr;
    if (board.configure(profile, state) != 1) {
        const char *reason = board.lastError != nullptr ? board.lastError() : nullptr;
        throw Failure(kExitBoard, std::string("the simulated board did not configure: ") +
                                      (reason != nullptr && reason[0] != '\0' ? reason : "no reason given"));
    }
    // Kept only after a successful configure, so a failed one leaves no state to check.
    gKeepState = board.keepState;
    gLastError = board.lastError;
    StartTrace(board, options, tool);
    return loaded;
}

void RequireStateKept()
{
    if (gKeepState == nullptr || gKeepState() == 1)
        return;
    const char *reason = gLastError != nullptr ? gLastError() : nullptr;
    throw Failure(kExitBoard, reason != nullptr && reason[0] != '\0'
                                  ? std::string(reason)
                                  : std::string("the simulated board's state was not kept (no reason given)"));
}

void RequireTraceFinished()
{
    const auto reason = [](const char *otherwise) {
        const char *text = gLastError != nullptr ? gLastError() : nullptr;
        return std::string(text != nullptr && text[0] != '\0' ? text : otherwise);
    };
    // The replay is judged first; if it differs, the throw leaves the recording below unclosed by
    // this call.
    if (gFinishReplay != nullptr && gFinishReplay() != 1)
        throw Failure(kExitReplay, "replay: " + reason("the run and the trace differ"));
    if (gRecord != nullptr) {
        // The pointer is cleared before the call, so a second call does not close the trace again,
        // even after a failure.
        const auto record = std::exchange(gRecord, nullptr);
        if (record(nullptr) != 1)
            throw Failure(kExitBoard, "the trace was not written whole: " + reason("no reason given"));
    }
}

void StopBoardNotices()
{
    if (gSetNoticeReceiver != nullptr)
        gSetNoticeReceiver(nullptr, nullptr);
}

providers::SharedLibrary OpenLibrary(const std::filesystem::path &path)
{
    try {
        return providers::SharedLibrary::Open(path);
    } catch (const providers::LoadError &error) {
        throw Failure(kExitLoad, error.what());
    }
}

} // namespace tools
