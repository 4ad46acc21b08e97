// boardctl: the item host on the command line. Loads the providers, the
// item host library and the plug-in, then lists, describes, gets or sets
// the items the plug-in registered.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands.h"
#include "debug_trace.h"
#include "exit_codes.h"
#include "module_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace boardctl;

// The link in /proc leads to the real binary even when it was started through PATH or a symlink,
// so the default library folders are found from there. If it cannot be read, the current folder
// stands in.
fs::path ExeDir()
{
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : exe.parent_path();
}

// Must match the subcommands added in main: a name missing here would be called unknown whenever
// its arguments do not parse.
constexpr std::array<std::string_view, 4> kCommands{"list", "describe", "get", "set"};
// The options whose value is a separate word. CommandWord skips that word, so an option with a
// value added to main belongs here too, or its value could be taken for the command.
constexpr std::array<std::string_view, 4> kValueOptions{"--lib-dir", "--module", "--board", "--state"};

// Filled by the parser. An empty string means that the option was not given, so an explicit empty
// value behaves like leaving it out. The subcommands share key, as only one of them runs.
struct Arguments {
    bool trace = false;
    bool json = false;
    std::string libDir, module, board, state;
    std::string key, value;
    bool store = false, apply = false;
};

// The first word of the command line that is not an option or an option's
// value: the command the user meant, for a clearer message than the parser's.
std::string CommandWord(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (!word.starts_with("-"))
            return std::string(word);
        if (std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end())
            ++i;
    }
    return {};
}

// Loads the libraries, then runs the one command that was parsed. Failure passes through to main,
// which turns it into the message and the exit code.
int Run(CLI::App &app, const Arguments &args, DebugTrace &trace)
{
    LoadOptions options;
    options.exeDir = ExeDir();
    // Only what was given is handed on; an unset option lets the loader choose its default.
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

    // The client comes second because the items register while the plug-in is loaded, and it reads
    // them through the functions that loading found.
    const LoadedModule loaded = LoadModule(options);
    const itemhost::ItemClient client(loaded.itemhub);
    const Output out{args.json};
    // The parser insists on exactly one subcommand, so front() has something to return.
    const CLI::App *command = app.get_subcommands().front();
    const std::string name = command->get_name();
    if (name == "list")
        return ListItems(client, out);
    if (name == "describe")
        return DescribeItem(client, args.key, out);
    if (name == "get")
        return GetItem(client, args.key, out);
    // Only "set" gets this far. Both flags give OPERATION_STORE | OPERATION_APPLY, neither gives
    // 0.
    uint32_t operation = 0;
    if (args.store)
        operation |= OPERATION_STORE;
    if (args.apply)
        operation |= OPERATION_APPLY;
    return SetItem(client, args.key, args.value, operation, out);
}

} // namespace

int main(int argc, char **argv)
{
    CLI::App app{"boardctl: shows and changes the items of the board plug-in through the item host.\n"
                 "Exit codes: 0 done, 2 usage, 3 a library did not load, 4 unknown item or bad value,\n"
                 "5 the item answered a failure code."};
    app.require_subcommand(1);
    // Global options work after the command too ("boardctl list --json").
    app.fallthrough();
    Arguments args;
    app.add_flag("--trace", args.trace, "Print the plug-in's debug trace to standard error");
    app.add_flag("--json", args.json, "Print the answer as JSON");
    app.add_option(
        "--lib-dir", args.libDir,
        "Folder holding libHwacc.so and libkernel32.so (and libItemhub.so, if it should replace ours)\n"
        "[default: the simulated board, <exe dir>/../sim]");
    app.add_option("--module", args.module, "The plug-in [default: <exe dir>/../lib/libboardctl32.so]");
    app.add_option("--board", args.board, "Simulated board profile (JSON) [default: the built-in board]");
    app.add_option("--state", args.state, "Simulated board state folder [default: nothing persists]");

    app.add_subcommand("list", "List every registered item: id, name, flags, value");
    const auto addKey = [&](CLI::App *command) {
        command->add_option("item", args.key, "Item id (0x06040013 or decimal) or name (case-insensitive)")
            ->required();
    };
    addKey(app.add_subcommand("describe", "Show the ten descriptor words of an item, decoded"));
    addKey(app.add_subcommand("get", "Get the value of an item"));
    CLI::App *set = app.add_subcommand(
        "set", "Set the value of an item: a number (decimal or 0x hex; for range, option and switch\n"
               "items the index) or an option name. The item is told what to do with it:\n"
               "--store keeps it, --apply programs the hardware now; with neither the item\n"
               "receives the value with no operation bit, so nothing is stored or applied.");
    // Positional arguments are filled in the order they are added, so the item must come before
    // the value.
    addKey(set);
    set->add_option("value", args.value, "The value: number or option name")->required();
    set->add_flag("--store", args.store, "Keep the value (OPERATION_STORE)");
    set->add_flag("--apply", args.apply, "Apply the value now (OPERATION_APPLY)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        const std::string word = CommandWord(argc, argv);
        // Only a word that is no command gets this message; a known command with wrong arguments
        // falls through to the parser's own text.
        if (!word.empty() && std::find(kCommands.begin(), kCommands.end(), word) == kCommands.end()) {
            std::fprintf(stderr,
                         "boardctl: unknown command '%s' (commands: list, describe, get, set; see --help)\n",
                         word.c_str());
            return kExitUsage;
        }
        // A request for help arrives as a ParseError too; exit prints the help and returns 0. The
        // library's other codes are all folded into kExitUsage.
        const int code = app.exit(error);
        return code == 0 ? kExitOk : kExitUsage;
    }

    // Lives outside the try because the loader hands its address to a library that stays loaded,
    // and because its output is flushed below even when Run throws.
    DebugTrace trace(stderr);
    int code = kExitOk;
    try {
        code = Run(app, args, trace);
    } catch (const Failure &failure) {
        // Messages go to standard error, so standard output carries nothing but the answer.
        std::fprintf(stderr, "boardctl: %s\n", failure.what());
        code = failure.code();
    }
    StopTrace();
    trace.Flush();
    std::fflush(stdout);
    return code;
}
