// romflash: the flash utility. Loads the providers (the simulated board by
// default) and the update library of its width, then validates, updates,
// backs up, or builds capsules. Every failure ends in a message on
// standard error and a documented exit code.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tools/romflash/command_line.h"
#include "tools/romflash/commands.h"
#include "tools/romflash/exit_codes.h"
#include "tools/romflash/library_loader.h"

namespace {

using namespace romflash;

bool WantsJson(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--json")
            return true;
    }
    return false;
}

int Report(bool json, int code, const std::string &message)
{
    std::fprintf(stderr, "romflash: %s\n", message.c_str());
    if (json && code != kExitOutput) {
        const nlohmann::ordered_json error = {{"error", {{"code", code}, {"message", message}}}};
        std::fputs((error.dump(2) + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    return code;
}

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
    BoardControl board;
    LoadProviders(options, board);
    if (args.command == "board-image")
        return BoardImageCommand(args, board);
    const UpdateLibrary library = LoadUpdateLibrary(options);
    if (args.command == "check")
        return CheckCommand(args, library, board);
    if (args.command == "update")
        return UpdateCommand(args, library, board);
    return BackupCommand(args, library);
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app;
    Arguments args;
    try {
        app.name("romflash");
        DefineCommandLine(app, args);
        app.parse(argc, argv);
        // Validate the numbers before anything is loaded.
        if (args.command == "check" || args.command == "update") {
            FlagsWord(args);
            CallerIdValue(args);
        }
    } catch (const CLI::ParseError &error) {
        if (error.get_exit_code() == 0)
            return app.exit(error) == 0 ? kExitOk : kExitUsage;
        return Report(WantsJson(argc, argv), kExitUsage, error.what() + std::string(" (see --help)"));
    }
    try {
        const int code = Run(args);
        if (std::fflush(stdout) != 0)
            return Report(false, kExitOutput, "cannot write to standard output");
        return code;
    } catch (const Failure &failure) {
        return Report(args.json, failure.Code(), failure.what());
    } catch (const std::exception &error) {
        return Report(args.json, kExitInternal, std::string("unexpected failure: ") + error.what());
    }
}
