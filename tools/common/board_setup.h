// What every host tool does before it loads a deliverable: load the board's
// providers (the simulated board by default) and configure the simulated
// board, its notices going to standard error; and open the deliverable with
// the failures a user reads.
#ifndef TOOLS_COMMON_BOARD_SETUP_H
#define TOOLS_COMMON_BOARD_SETUP_H

#include <filesystem>
#include <optional>
#include <string>

#include "tools/common/board_providers.h"
#include "tools/common/exit_codes.h"
#include "tools/common/machine_options.h"
#include "tools/common/shared_library.h"

namespace tools {

struct BoardOptions {
    std::optional<std::filesystem::path> libDir; // default providers::DefaultProviderFolder()
    std::optional<std::string> board;            // simulated board profile
    std::optional<std::string> state;            // simulated board state folder
    MachineOptions machine;
    bool json = false; // a replay's difference is reported as a JSON error object too
};

// Loads the providers from options.libDir (default: the simulated board, or
// with --machine real the real machine's libraries) and, when they are the
// simulated board's, configures it with the profile and state folder, and
// starts its recording or replay. tool names the notices ("boardctl: note:
// ..."). Throws Failure: kExitLoad when a library does not load, kExitBoard
// when the board does not configure, when a board option is given to
// providers that are not the simulated board or a trace cannot be used,
// kExitMachine when --allow-writes names a machine that is not the board.
// A replay's first difference ends the process at once with kExitReplay
// (the output written so far flushed, the difference reported).
providers::BoardProviders SetUpBoard(const BoardOptions &options, const char *tool);

// With the simulated board configured by SetUpBoard: Failure(kExitBoard)
// when something the board stored (variables, CMOS, the flash) was not
// kept in its state folder, with the folder, the file and the system's
// reason. A tool calls it before it reports that something was stored.
void RequireStateKept();

// When the command is done: with a replay, Failure(kExitReplay) when the run
// ended before the trace did; with the simulated board recording,
// Failure(kExitBoard) when the trace could not be written whole (the
// recording ends here).
void RequireTraceFinished();

// Stops the notices set up by SetUpBoard, before the process ends.
void StopBoardNotices();

// A library by path; Failure(kExitLoad) with the reason when it does not load.
providers::SharedLibrary OpenLibrary(const std::filesystem::path &path);

// An export of library; Failure(kExitLoad) "<path> lacks <name><why>" when
// the library does not have it (why: ": it is not an update library").
template <typename T>
T *RequireExport(const providers::SharedLibrary &library, const char *name, const char *why = "")
{
    auto *symbol = library.Find<T>(name);
    if (symbol == nullptr)
        throw Failure(kExitLoad, library.Path().string() + " lacks " + name + why);
    return symbol;
}

} // namespace tools

#endif
