// romflash: the flash utility. Loads the providers (the simulated board by
// default) and the update library of its width, then validates, updates,
// backs up, or builds capsules. Every failure ends in a message on
// standard error and a documented exit code.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <optional>

#include "tools/romflash/command_line.h"
#include "tools/romflash/commands.h"
#include "tools/common/exit_codes.h"
#include "tools/romflash/library_loader.h"
#include "tools/common/board_setup.h"

namespace {

using namespace romflash;

int Run(const Arguments &args)
{
    if (args.command == "make-capsule")
        return MakeCapsuleCommand(args);
    LoadOptions options;
    if (!args.libDir.empty())
        options.libDir = args.libDir;
    if (!args.library.empty())
        options.library = args.library;
    if (!args.board.empty())
        options.board = args.board;
    if (!args.state.empty())
        options.state = args.state;
    options.machine = args.machine;
    options.json = args.json;
    // Each of these talks to the firmware's flash services through SMIs,
    // which no read of the board needs.
    if (args.command == "check")
        tools::RequireWritesAllowed(args.machine, "check", "a check hands the capsule to the firmware");
    if (args.command == "update")
        tools::RequireWritesAllowed(args.machine, "update", "an update writes the flash");
    if (args.command == "backup")
        tools::RequireWritesAllowed(args.machine, "backup", "a backup asks the firmware for the flash");
    BoardControl board;
    LoadProviders(options, board);
    if (args.command == "board-image")
        return BoardImageCommand(args, board);
    const UpdateLibrary library = LoadUpdateLibrary(options);
    int code = kExitOk;
    if (args.command == "check")
        code = CheckCommand(args, library, board);
    else if (args.command == "update")
        code = UpdateCommand(args, library, board);
    else
        code = BackupCommand(args, library);
    tools::RequireTraceFinished();
    tools::RequireStateKept();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app;
    Arguments args;
    std::optional<int> parsed; // the exit code of a run that ends with the parse
    const int defined = tools::RunReportingFailures("romflash", tools::WantsJson(argc, argv), [&] {
        DefineCommandLine(app, args);
        parsed = tools::ParseCommandLine(app, CommandLineFrame(), argc, argv, args.command);
        // The numbers are checked before anything is loaded.
        if (!parsed && (args.command == "check" || args.command == "update")) {
            try {
                FlagsWord(args);
                CallerIdValue(args);
            } catch (const CLI::ParseError &error) {
                throw Failure(kExitUsage, error.what() + std::string(" (see --help)"));
            }
        }
        return kExitOk;
    });
    if (defined != kExitOk || parsed)
        return parsed.value_or(defined);

    const int code = tools::RunReportingFailures("romflash", args.json, [&] {
        const int ran = Run(args);
        if (std::fflush(stdout) != 0)
            throw Failure(kExitOutput, "cannot write to standard output");
        return ran;
    });
    tools::StopBoardNotices();
    return code;
}
