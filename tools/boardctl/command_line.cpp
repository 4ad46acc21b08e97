#include "tools/boardctl/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/common/exit_codes.h"

namespace boardctl {
namespace {

using tools::CommandText;

constexpr CommandText kCommandTexts[] = {
    {"list", "List the items the plug-in offers: id, name, flags, value",
     "Hidden items appear with --all. A value marked [default] is one the item itself calls its\n"
     "default (its answer carries the default bit).\n\nExamples:\n  boardctl list\n  boardctl list --all "
     "--json\n"},
    {"describe", "Show the ten descriptor words of an item, decoded",
     "Examples:\n  boardctl describe \"Nova Overclocking\"\n  boardctl describe 0x0B070060 --json\n"},
    {"get", "Get the value of an item, in its unit",
     "An item that answers with a data block shows its parts; the fan source lists take the fan\n"
     "(fan=N). A value marked [default] is one the item itself calls its default (its answer\n"
     "carries the default bit).\n\nExamples:\n  boardctl get \"CPU C states\"\n  boardctl get \"System "
     "Performance\" "
     "--json\n"},
    {"set", "Set the value of an item, in the unit the item shows",
     "VALUE is written in the unit the item shows: 102.5MHz or 102500kHz, -500mV, 1.2V, 75C;\n"
     "on or off for a switch; an option by its name (case-insensitive). --raw takes the value\n"
     "word itself (the index of a range or option list). --store keeps the value, --apply\n"
     "programs the hardware now; with neither, the item receives the value with no operation,\n"
     "so nothing is stored or applied.\n\n"
     "An item that takes a data block takes its parts as KEY=VALUE words, values in units too:\n"
     "  internal voltages   offset=-50mV target=1.2V mode=1 (any of them)\n"
     "  low-speed switches  switch=on|off [mode=dc|pwm]\n"
     "  fed temperatures    FAN=TEMPERATURE ... (1=45C 2=40C)\n"
     "  fan source lists    fan=N source=ITEM ... (an item id or name; up to 15)\n"
     "These items act on every set; --store and --apply are passed on, and they do not look at them.\n"
     "\nExamples:\n  boardctl set \"Intel(R) SpeedStep(tm)\" 0 --store\n"
     "  boardctl set \"Nova Overclocking\" manual --store --apply\n"
     "  boardctl set \"Nova Overclocking\" 1 --raw --store\n"},
    {"watch", "Show readings again and again at an interval",
     "Reads every monitor item (hidden ones with --all), or the named items, until Ctrl-C or\n"
     "--count samples; on a terminal in place. With --json, one line a sample.\n\nExamples:\n"
     "  boardctl watch \"System Performance\" \"Set Power Save C-state\" --interval 0.5 --count 10 --json\n"},
    {"firmware", "Show the simulated firmware's variables",
     "Name, GUID, size, the documented fields and the data (hex) of every variable, or of those\n"
     "whose name contains NAME.\n\nExamples:\n  boardctl firmware\n  boardctl firmware Setup --json\n"},
    {"changes", "List the items that differ from their originals in the journal",
     "Before an item is first stored or applied, boardctl writes its value then to the journal,\n"
     "boardctl-journal.json in the --state folder. The simulated board keeps nothing without\n"
     "--state, so it has no journal then; with other hardware-access libraries (--lib-dir) and no\n"
     "--state the journal is in $XDG_STATE_HOME/boardctl/ or ~/.local/state/boardctl/\n"
     "(%LOCALAPPDATA%\\boardctl\\ on Windows). This lists the items whose value now differs\n"
     "from it.\n\nExamples:\n  boardctl --state st changes\n"},
    {"restore", "Set changed items back to their originals, the way each was set",
     "Every item of the journal, or the items named; each is set back with the operations it was\n"
     "changed with (store, apply) and leaves the journal. An entry that cannot be restored (an\n"
     "item this plug-in does not register, a set that fails) is named on standard error and\n"
     "stays; the others are restored all the same, and the exit code is 9. --forget drops the\n"
     "named entries without setting anything.\n\nExamples:\n  boardctl restore\n"
     "  boardctl restore \"CPU C states\"\n  boardctl restore --forget 0x0B070061\n"},
    {"board", "Show the simulated board's devices and their state",
     "Every device of the simulated board by its profile section name with what it holds now\n"
     "(registers, addresses, how many requests it served), or only DEVICE.\n\nExamples:\n"
     "  boardctl board\n  boardctl board pm1 --json\n"},
    {"serve", "Serve a page, a JSON API, a stream of readings and metrics on this machine",
     "Loads the plug-in once and serves, on 127.0.0.1 (--listen ADDRESS for another, with a\n"
     "warning) at --port: the page at /, the JSON API under /api/ (the shapes of --json), a stream\n"
     "of samples (/api/stream, server-sent events) and the readings at /metrics in the Prometheus\n"
     "text format. Every request needs a token (Authorization: Bearer TOKEN): two are made at the\n"
     "first start, read-only and read-write, shown once, and kept hashed in\n"
     "boardctl-serve-tokens.json in the --state folder (else beside the journal); sets and\n"
     "restores need the read-write token. --new-tokens replaces them. The readings are sampled\n"
     "every --interval seconds (0.01 to 86400). Ctrl-C or SIGTERM stops the server (exit 0).\n"
     "Built on Linux only.\n\nExamples:\n  boardctl --state st serve\n"
     "  boardctl --state st serve --port 8080 --interval 0.5\n"},
};

constexpr std::string_view kValueOptions[] = {"--lib-dir", "--module", "--board",  "--state",
                                              "--machine", "--record", "--replay", "--interval",
                                              "--count",   "--port",   "--listen"};

// Holds the name, the command texts, the options with values and the exit code texts together, for
// the helpers in tools and for callers of CommandLineFrame.
constexpr tools::ToolCommandLine kFrame{"boardctl", kCommandTexts, kValueOptions, kExitCodeTexts};

#ifdef _WIN32
constexpr const char *kLibDirHelp = "Folder of the hardware-access library (Hwacc.dll; an Itemhub.dll there\n"
                                    "replaces ours) [default: the simulated board beside boardctl]";
#else
constexpr const char *kLibDirHelp =
    "Folder of the hardware-access and OS-services libraries (libHwacc.so, libkernel32.so;\n"
    "a libItemhub.so there replaces ours) [default: the simulated board]";
#endif

// Checked before the conversion, so that the message names what was wrong.
const CLI::Validator kIntervalCheck(
    [](const std::string &text) -> std::string {
        // strtod stops at the first character it cannot use, so the end has to be the end of the
        // text: "0.5" passes and "0.5s" does not. An empty text needs its own test, because there
        // the start and the end are the same. isfinite turns away "inf", "nan" and numbers too
        // large for a double, such as 1e999.
        char *end = nullptr;
        const double seconds = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(seconds))
            return "'" + text + "' is not a number of seconds";
        // Both ends are allowed: 0 passes, and so does 86400, which is one day.
        if (seconds < 0 || seconds > 86400)
            return "'" + text + "' seconds is outside 0..86400";
        // For CLI11 an empty text means that the value is accepted; any other text is the error
        // message.
        return {};
    },
    "");

const CLI::Validator kCountCheck(
    [](const std::string &text) -> std::string {
        uint32_t count = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        if (digits && error == std::errc::result_out_of_range)
            return "'" + text + "' samples is more than the most a count takes (4294967295)";
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return "'" + text + "' is not a whole number of samples";
        if (count == 0)
            return "the count must be at least 1";
        return {};
    },
    "");

void AddGlobalOptions(CLI::App *app, Arguments &args)
{
    const char *group = "Global options";
    app->add_flag("--json", args.json, "Print the answer as JSON (an error as a JSON error object too)")
        ->group(group);
    app->add_flag("--trace", args.trace, "Print the plug-in's debug trace to standard error")->group(group);
    app->add_option(
           "--board", args.board,
           "Simulated board profile [default: the built-in board]; without \"extends\": \"default\"\n"
           "it replaces the built-in board")
        ->type_name("FILE")
        ->check(tools::NotEmpty())
        ->group(group);
    app->add_option("--state", args.state,
                    "Folder where the simulated firmware keeps what it stores between runs, made on the\n"
                    "first store [default: nothing is kept]")
        ->type_name("DIR")
        ->check(tools::NotEmpty())
        ->group(group);
    app->add_option("--lib-dir", args.libDir, kLibDirHelp)
        ->type_name("DIR")
        ->check(tools::NotEmpty())
        ->group(group);
    app->add_option("--module", args.module, "The plug-in to load [default: the one built beside boardctl]")
        ->type_name("FILE")
        ->check(tools::NotEmpty())
        ->group(group);
    tools::AddMachineOptions(app, args.machine, group);
}

CLI::App *AddCommand(CLI::App &app, Arguments &args, const CommandText &text)
{
    CLI::App *command = tools::AddCommand(app, text, args.command);
    // Each command's page ends with the exit codes, as the tool's does.
    command->footer(std::string(text.details) + "\n" + tools::ExitCodeFooter(kExitCodeTexts));
    AddGlobalOptions(command, args);
    return command;
}

// For the commands that work on exactly one item. The empty type name keeps CLI11 from printing a
// type beside ITEM in the help.
void AddItemKey(CLI::App *command, Arguments &args)
{
    command->add_option("ITEM", args.key, "Item id (0x0B070060 or decimal) or name (case-insensitive)")
        ->type_name("")
        ->required();
}

} // namespace

const tools::ToolCommandLine &CommandLineFrame()
{
    return kFrame;
}

void DefineCommandLine(CLI::App &app, Arguments &args)
{
    tools::BeginCommandLine(app, kFrame);
    app.description("boardctl: shows and changes the settings and readings of the board plug-in, which it\n"
                    "loads with the simulated board (default) or other hardware-access libraries.");
    app.footer("Examples:\n"
               "  boardctl list\n"
               "  boardctl get \"CPU C states\"\n"
               "  boardctl set \"Intel(R) SpeedStep(tm)\" 0 --store\n"
               "  boardctl watch \"System Performance\" --count 3\n"
               "  boardctl --json describe \"Nova Overclocking\"\n"
               "Run boardctl COMMAND --help for a command's arguments.\n\n" +
               tools::ExitCodeFooter(kExitCodeTexts));
    AddGlobalOptions(&app, args);

    CLI::App *list = AddCommand(app, args, kCommandTexts[0]);
    list->add_flag("--all", args.all, "Hidden items too");
    list->add_flag("--names", args.names,
                   "Only the items' qualified names (GROUP/NAME), one a line, as every command takes them");

    AddItemKey(AddCommand(app, args, kCommandTexts[1]), args);
    CLI::App *get = AddCommand(app, args, kCommandTexts[2]);
    AddItemKey(get, args);
    get->add_option("KEY=VALUE", args.parts, "For an item whose get takes words: what to read (fan=N)")
        ->type_name("");

    CLI::App *set = AddCommand(app, args, kCommandTexts[3]);
    AddItemKey(set, args);
    set->add_option("VALUE", args.values,
                    "The value, in the item's unit (or the value word with --raw); for an item that takes\n"
                    "a data block, its parts as KEY=VALUE words")
        ->type_name("")
        ->required();
    set->add_flag("--store", args.store, "Keep the value");
    set->add_flag("--apply", args.apply, "Program the hardware with the value now");
    set->add_flag("--raw", args.raw, "VALUE is the value word itself: a range's or option list's index");

    CLI::App *watch = AddCommand(app, args, kCommandTexts[4]);
    watch->add_option("ITEM", args.keys, "Items to watch [default: every monitor item]")->type_name("");
    watch->add_option("--interval", args.interval, "Seconds between samples, 0 to 86400 [default: 1]")
        ->type_name("SECONDS")
        ->check(kIntervalCheck);
    watch->add_option("--count", args.count, "Stop after N samples, at least 1 [default: until Ctrl-C]")
        ->type_name("N")
        ->check(kCountCheck);
    watch->add_flag("--all", args.all, "Hidden monitor items too");
    watch->add_flag("--csv", args.csv, "A CSV header, then one row per sample (time, sample, each value)");

    CLI::App *firmware = AddCommand(app, args, kCommandTexts[5]);
    firmware->add_option("NAME", args.filter, "Only variables whose name contains NAME (case-insensitive)")
        ->type_name("");

    AddCommand(app, args, kCommandTexts[6]);
    CLI::App *restore = AddCommand(app, args, kCommandTexts[7]);
    restore->add_option("ITEM", args.keys, "Items to restore [default: every item in the journal]")
        ->type_name("");
    restore->add_flag("--forget", args.forget,
                      "Drop the named entries from the journal without setting anything (an item this\n"
                      "plug-in does not register, an original not wanted back)");

    CLI::App *board = AddCommand(app, args, kCommandTexts[8]);
    board->add_option("DEVICE", args.device, "Only this device (its profile section name, as listed)")
        ->type_name("");

    CLI::App *serve = AddCommand(app, args, kCommandTexts[9]);
    serve->add_option("--port", args.port, "Port to listen on, 0 for any free one [default: 9233]")
        ->type_name("N")
        ->check(CLI::Range(0, 65535));
    serve->add_option("--listen", args.listen,
                      "Address to listen on instead of 127.0.0.1 (other machines may then reach it)")
        ->type_name("ADDRESS")
        ->check(tools::NotEmpty());
    serve->add_option("--interval", args.interval, "Seconds between samples, 0.01 to 86400 [default: 1]")
        ->type_name("SECONDS")
        ->check(kIntervalCheck);
    serve->add_flag("--all", args.all, "Hidden monitor items too");
    serve->add_flag("--new-tokens", args.newTokens, "Replace the tokens with new ones (shown once)");
}

} // namespace boardctl
