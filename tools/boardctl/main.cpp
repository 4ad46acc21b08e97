// boardctl: the item host on the command line. Loads the providers, the
// item host library and the plug-in, then runs one command over the items
// the plug-in registered (or over the simulated firmware). Every failure
// ends in a message on standard error and a documented exit code.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/boardctl/board_command.h"
#include "tools/boardctl/change_journal.h"
#include "tools/boardctl/command_line.h"
#include "tools/boardctl/commands.h"
#include "tools/boardctl/debug_trace.h"
#include "tools/common/exit_codes.h"
#include "tools/boardctl/firmware_command.h"
#include "tools/boardctl/module_loader.h"
#include "tools/common/board_setup.h"
#include "tools/boardctl/output.h"
#include "tools/common/terminal.h"
#include "tools/boardctl/watch_command.h"
#if defined(BOARDCTL_SERVES)
#include "tools/boardctl/serve/serve_command.h"
#elif !defined(_WIN32)
#include "tools/boardctl/serve_program.h"
#endif

namespace {

using namespace boardctl;

// A set's value may begin with a minus ("-inf", "-0.5V"), which the parser
// would take for an option it does not know: from the first such word, the
// command's words that are not options go after a "--", so that the value
// reaches the value parser, which says what is wrong with it.
std::vector<std::string> ValuesAfterDashes(int argc, char **argv)
{
    std::vector<std::string> words(argv, argv + argc);
    const auto takesValue = [](const std::string &word) {
        for (std::string_view option : CommandLineFrame().valueOptions) {
            if (word == option)
                return true;
        }
        return false;
    };
    size_t command = 0;
    for (size_t i = 1; i < words.size() && command == 0; ++i) {
        if (words[i] == "--")
            return words;
        if (!words[i].starts_with("-"))
            command = i;
        else if (takesValue(words[i]))
            ++i;
    }
    if (command == 0 || words[command] != "set")
        return words;
    std::vector<std::string> kept(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(command) + 1);
    std::vector<std::string> moved;
    for (size_t i = command + 1; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--")
            return words;
        const bool dashValue = word.size() > 1 && word[0] == '-' && word[1] != '-' && word != "-h";
        if (word.starts_with("--") || word == "-h") {
            kept.push_back(word);
            if (takesValue(word) && i + 1 < words.size())
                kept.push_back(words[++i]);
        } else if (dashValue || !moved.empty()) {
            moved.push_back(word);
        } else {
            kept.push_back(word);
        }
    }
    if (moved.empty())
        return words;
    kept.emplace_back("--");
    kept.insert(kept.end(), moved.begin(), moved.end());
    return kept;
}

int Serve(const Arguments &args, const LoadedModule &loaded, const std::filesystem::path &journal,
          bool keepsNothing)
{
#if !defined(BOARDCTL_SERVES)
    (void)args, (void)loaded, (void)journal, (void)keepsNothing;
    throw Failure(kExitUsage, "serve is built on Linux only");
#else
    serve::ServeRequest request;
    request.address = args.listen.empty() ? "127.0.0.1" : args.listen;
    request.port = args.port;
    request.interval = args.interval;
    request.all = args.all;
    request.newTokens = args.newTokens;
    // The tokens live beside the journal: the --state folder, or the
    // user's state folder for boardctl.
    request.tokenFolder = args.state.empty() ? JournalPath("").parent_path() : std::filesystem::path(args.state);
    request.changes = {loaded.forEachVariable, journal, keepsNothing, args.machine};
    request.advanceClock = loaded.advanceClock;
    request.clearAccessLog = loaded.clearAccessLog;
    return serve::ServeItems(loaded.itemhub, request);
#endif
}

int Dispatch(const Arguments &args, const LoadedModule &loaded, const Output &out)
{
    if (args.command == "firmware")
        return ShowFirmware(loaded.forEachVariable, args.filter, out);
    if (args.command == "board")
        return ShowBoard(loaded.boardDump, args.device, out);
    const itemhost::ItemClient client(loaded.itemhub);
    if (args.command == "list")
        return ListItems(client, {args.all, args.names}, out);
    if (args.command == "describe")
        return DescribeItem(client, args.key, out);
    if (args.command == "get")
        return GetItem(client, args.key, args.parts, out);
    if (args.command == "watch")
        return WatchItems(client, {args.keys, args.all, args.interval, args.count, args.csv, loaded.advanceClock},
                          out);
    // The simulated board without a state folder keeps nothing: there is
    // nothing to undo, and no journal.
    const bool keepsNothing = loaded.forEachVariable != nullptr && args.state.empty();
    const std::filesystem::path journal = keepsNothing ? std::filesystem::path() : JournalPath(args.state);
    if (args.command == "changes" || args.command == "restore")
        RequireJournal(keepsNothing);
    if (args.command == "serve")
        return Serve(args, loaded, journal, keepsNothing);
    if (args.command == "changes")
        return ListChanges(client, journal, out);
    if (args.command == "restore")
        return RestoreItems(client, {journal, args.keys, args.forget}, out);
    SetRequest request{args.key, args.values, args.raw, 0, loaded.forEachVariable, journal, keepsNothing};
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
    options.machine = args.machine;
    options.json = args.json;
    if (args.command == "set")
        tools::RequireWritesAllowed(args.machine, "set", "a set changes what the board holds");
    if (args.command == "restore")
        tools::RequireWritesAllowed(args.machine, "restore", "a restore sets items back");
    const int code = Dispatch(args, LoadModule(options), out);
    tools::RequireTraceFinished();
    tools::RequireStateKept();
    out.Flush();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app;
    Arguments args;
    std::optional<int> parsed; // the exit code of a run that ends with the parse
    const int defined = tools::RunReportingFailures("boardctl", tools::WantsJson(argc, argv), [&] {
        DefineCommandLine(app, args);
        std::vector<std::string> words = ValuesAfterDashes(argc, argv);
        std::vector<char *> pointers;
        for (std::string &word : words)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
        parsed = tools::ParseCommandLine(app, CommandLineFrame(), static_cast<int>(words.size()), pointers.data(),
                                         args.command);
        return kExitOk;
    });
    if (defined != kExitOk || parsed)
        return parsed.value_or(defined);
#if !defined(BOARDCTL_SERVES) && !defined(_WIN32)
    if (args.command == "serve")
        return tools::RunReportingFailures("boardctl", args.json, [&]() -> int { RunServeProgram(argv); });
#endif

    // A reader that goes away (boardctl watch | head) is a failed write
    // with its exit code, not a silent death by signal.
    terminal::ReportClosedOutputAsWriteError();
    const Output out(args.json);
    DebugTrace trace(stderr);
    const int code =
        tools::RunReportingFailures("boardctl", args.json, [&] { return Run(args, trace, out); });
    StopReceivers();
    trace.Flush();
    return code;
}
