// boardctl: the item host on the command line. Loads the providers, the
// item host library and the plug-in, then runs one command over the items
// the plug-in registered (or over the simulated firmware). Every failure
// ends in a message on standard error and a documented exit code.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/boardctl/command_line.h"
#include "tools/boardctl/commands.h"
#include "tools/boardctl/debug_trace.h"
#include "tools/boardctl/exit_codes.h"
#include "tools/boardctl/firmware_command.h"
#include "tools/boardctl/module_loader.h"
#include "tools/boardctl/output.h"
#include "tools/common/terminal.h"
#include "tools/boardctl/watch_command.h"

namespace {

using namespace boardctl;

constexpr std::string_view kValueOptions[] = {"--lib-dir", "--module",   "--board",
                                              "--state",   "--interval", "--count"};

// The first word of the command line that is not an option or an option's
// value: the command the user meant, for a clearer message than the parser's.
std::string CommandWord(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!word.starts_with("-"))
            return std::string(word);
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), word) != std::end(kValueOptions))
            ++i;
    }
    return {};
}

bool WantsJson(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--json")
            return true;
    }
    return false;
}

int Dispatch(const Arguments &args, const LoadedModule &loaded, const Output &out)
{
    if (args.command == "firmware")
        return ShowFirmware(loaded.forEachVariable, args.filter, out);
    const itemhost::ItemClient client(loaded.itemhub);
    if (args.command == "list")
        return ListItems(client, args.all, out);
    if (args.command == "describe")
        return DescribeItem(client, args.key, out);
    if (args.command == "get")
        return GetItem(client, args.key, out);
    if (args.command == "watch")
        return WatchItems(client, {args.keys, args.all, args.interval, args.count}, out);
    SetRequest request{args.key, args.value, args.raw, 0};
    if (args.store)
        request.operation |= OPERATION_STORE;
    if (args.apply)
        request.operation |= OPERATION_APPLY;
    return SetItem(client, request, out);
}

int Run(const Arguments &args, DebugTrace &trace, const Output &out)
{
    LoadOptions options;
    if (!args.libDir.empty())
        options.libDir = args.libDir;
    if (!args.module.empty())
        options.module = args.module;
    if (!args.board.empty())
        options.board = args.board;
    if (!args.state.empty())
        options.state = args.state;
    if (args.trace)
        options.trace = &trace;
    const int code = Dispatch(args, LoadModule(options), out);
    out.Flush();
    return code;
}

// The message on standard error, and with --json the error object on
// standard output (unless standard output is what failed).
int Report(const Output &out, int code, const std::string &message, std::optional<int> result = std::nullopt)
{
    std::fprintf(stderr, "boardctl: %s\n", message.c_str());
    if (out.Json() && code != kExitOutput) {
        out.WriteJson(ErrorJson(code, message, result ? nlohmann::ordered_json(*result) : nullptr));
        std::fflush(stdout);
    }
    return code;
}

int UsageError(CLI::App &app, const CLI::ParseError &error, int argc, char **argv)
{
    const Output out(WantsJson(argc, argv));
    if (error.get_exit_code() == 0)
        return app.exit(error) == 0 ? kExitOk : kExitUsage; // --help
    const std::string word = CommandWord(argc, argv);
    const auto &names = CommandNames();
    if (!word.empty() && std::find(names.begin(), names.end(), word) == names.end()) {
        std::string list;
        for (const std::string &name : names)
            list += (list.empty() ? "" : ", ") + name;
        return Report(out, kExitUsage, "unknown command '" + word + "' (commands: " + list + "; see --help)");
    }
    return Report(out, kExitUsage, error.what() + std::string(" (see --help)"));
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app;
    Arguments args;
    try {
        app.name("boardctl");
        DefineCommandLine(app, args);
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return UsageError(app, error, argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "boardctl: unexpected failure: %s\n", error.what());
        return kExitInternal;
    }
    if (args.command.empty()) {
        std::fprintf(stderr, "%s\nboardctl: a command is required\n", app.help().c_str());
        return kExitUsage;
    }

    // A reader that goes away (boardctl watch | head) is a failed write
    // with its exit code, not a silent death by signal.
    terminal::ReportClosedOutputAsWriteError();
    const Output out(args.json);
    DebugTrace trace(stderr);
    int code = kExitOk;
    try {
        code = Run(args, trace, out);
    } catch (const Failure &failure) {
        code = Report(out, failure.Code(), failure.what(), failure.Result());
    } catch (const std::exception &error) {
        code = Report(out, kExitInternal, std::string("unexpected failure: ") + error.what());
    } catch (...) {
        code = Report(out, kExitInternal, "unexpected failure");
    }
    StopReceivers();
    trace.Flush();
    return code;
}
