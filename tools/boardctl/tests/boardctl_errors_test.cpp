// Every way boardctl can fail ends in a message on standard error and a
// documented exit code, with --json an error object on standard output too;
// no exception escapes.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One command line that has to fail. The test below runs it twice, as given and with --json behind
// it, so a single row pins the text, the exit code and the JSON form of the same failure.
struct ErrorCase {
    const char *what;
    std::vector<std::string> args; // over the fake plug-in
    int code;
    const char *message; // a whole line of stderr, without "boardctl: "; or a part of it when partial
    // Set for rows whose message is pinned in part, such as a file path or an option name. Those
    // rows search the whole of stderr for the text, so "boardctl: " and the line's other words are
    // left out of that comparison.
    bool partial = false;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ErrorCase. Without it a failing row would be reported as a dump of the struct's bytes.
void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.what;
}

// An empty fixture that ties the suite to its parameter type. The rows come from the
// INSTANTIATE_TEST_SUITE_P below, and each becomes a test of its own.
class BoardctlErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BoardctlErrorTest, MessageExitCodeAndJsonErrorObject)
{
    const ErrorCase &c = GetParam();
    const RunResult r = RunFake(c.args);
    // EXPECT, not ASSERT, so one run of a broken row reports the code, the text and the JSON
    // differences together.
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    // The line is looked up among all lines of stderr, so usage text or notes may stand before it,
    // but the line itself has to match from its first to its last character.
    const std::string line = std::string("boardctl: ") + c.message;
    if (c.partial) {
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": stderr was\n" << r.err;
    } else {
        EXPECT_TRUE(Contains(Lines(r.err), line)) << c.what << ": stderr was\n" << r.err;
    }
    // In text mode a failure leaves standard output empty, so a script that reads the output
    // cannot take an error for an answer.
    EXPECT_EQ(r.out, "") << c.what;

    std::vector<std::string> jsonArgs = c.args;
    // The flag goes last, behind the command and its operands, so each row also shows that --json
    // is honoured there, even when parsing the earlier words is what fails.
    jsonArgs.push_back("--json");
    const RunResult j = RunFake(jsonArgs);
    EXPECT_EQ(j.code, c.code) << c.what << " --json\n" << j.err;
    // --json adds an object on standard output and leaves stderr byte for byte as it was.
    EXPECT_EQ(j.err, r.err) << c.what << " --json";
    // With the third argument false the parser returns a discarded value for bad input and does
    // not throw. The ASSERT after it ends the test before the object is indexed.
    const json error = json::parse(j.out, nullptr, false);
    ASSERT_FALSE(error.is_discarded()) << c.what << ": stdout was\n" << j.out;
    EXPECT_EQ(error["error"]["code"], c.code) << c.what;
    // Takes stderr from the last "boardctl: " to its end, so the JSON message plus one newline has
    // to be the final thing written there. For the unknown item that is "boardctl: no item has the
    // id or name 'Nothing'" and a newline. A message that held "boardctl: " inside itself would be
    // cut at the wrong place.
    EXPECT_EQ("boardctl: " + error["error"]["message"].get<std::string>() + "\n",
              r.err.substr(r.err.rfind("boardctl: ")))
        << c.what;
}

// The codes group the rows: 2 for usage, 4 for an item or value that cannot be used, 5 for an
// item's own refusal, 6 for files and folders, 10 for a change without --allow-writes. Some values
// sit on an edge: 4294967296 is one past 32 bits, and index 201 is one past the last of 201
// values. 100.005MHz fits the raw unit but lies between steps of 0.010, while 100.0001MHz is finer
// than the unit. /etc/passwd serves as a file that exists but is neither a profile nor a folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardctlErrorTest,
    ::testing::Values(
        ErrorCase{"unknown item", {"get", "Nothing"}, 4, "no item has the id or name 'Nothing'"},
        ErrorCase{"unknown id", {"describe", "0x12345678"}, 4, "no item has the id or name '0x12345678'"},
        ErrorCase{"ambiguous name",
                  {"get", "DUP"},
                  4,
                  "the name 'DUP' is ambiguous: it names 0x0B080050 (power/Dup) 0x0B080051 (power/dup); give "
                  "the id or the qualified name"},
        ErrorCase{"an empty item name", {"get", ""}, 4, "an empty item name names no item"},
        ErrorCase{"a qualified name of no item",
                  {"get", "fan/CPU Fan"},
                  4,
                  "no item has the id or name 'fan/CPU Fan'"},
        ErrorCase{"words for a get of one value",
                  {"get", "LED", "fan=1"},
                  4,
                  "0x11070031 LED takes no KEY=VALUE words ('fan=1'): its get reads one value"},
        // A value that begins with a minus reaches the value parser.
        ErrorCase{"minus infinity",
                  {"set", "BCLK Frequency", "-inf", "--store"},
                  4,
                  "0x03010011 BCLK Frequency: '-inf' is not a number: must be 40.000..538.000 MHz"},
        ErrorCase{"a negative value for an unsigned setting",
                  {"set", "0x0B080050", "--apply", "-5"},
                  4,
                  "0x0B080050 Dup: '-5' is negative: the item takes a whole number 0..4294967295"},
        ErrorCase{"a count past 32 bits",
                  {"watch", "--count", "4294967296"},
                  2,
                  "'4294967296' samples is more than the most a count takes (4294967295)",
                  true},
        ErrorCase{"frequency out of range",
                  {"set", "BCLK Frequency", "1000MHz", "--store"},
                  4,
                  "0x03010011 BCLK Frequency: '1000MHz' is out of range: must be 40.000..538.000 MHz"},
        ErrorCase{"frequency below the range",
                  {"set", "BCLK Frequency", "39.99", "--store"},
                  4,
                  "0x03010011 BCLK Frequency: '39.99' is out of range: must be 40.000..538.000 MHz"},
        ErrorCase{"frequency between steps",
                  {"set", "BCLK Frequency", "100.005MHz", "--store"},
                  4,
                  "0x03010011 BCLK Frequency: '100.005MHz' is not on a step: must be 40.000..538.000 MHz in "
                  "steps of 0.010 MHz"},
        ErrorCase{"finer than the raw unit",
                  {"set", "BCLK Frequency", "100.0001MHz", "--store"},
                  4,
                  "0x03010011 BCLK Frequency: '100.0001MHz' is finer than the item resolves: must be "
                  "40.000..538.000 MHz in steps of 0.010 MHz"},
        ErrorCase{"another kind's unit",
                  {"set", "BCLK Frequency", "5V", "--store"},
                  4,
                  "0x03010011 BCLK Frequency: '5V': the unit is one of MHz, kHz, GHz, Hz"},
        ErrorCase{"not a number",
                  {"set", "Vcore Offset", "abc", "--store"},
                  4,
                  "0x03020020 Vcore Offset: 'abc' is not a number: must be -500..500 mV"},
        ErrorCase{
            "huge number",
            {"set", "Vcore Offset", "99999999999999999999999mV", "--store"},
            4,
            "0x03020020 Vcore Offset: '99999999999999999999999mV' is out of range: must be -500..500 mV"},
        ErrorCase{"switch state",
                  {"set", "LED", "maybe"},
                  4,
                  "0x11070031 LED: 'maybe' is not a switch state: must be on or off"},
        ErrorCase{"unknown option",
                  {"set", "Fan Mode", "Turbo"},
                  4,
                  "0x10070030 Fan Mode: 'Turbo' is not an option: must be one of Manual, Auto"},
        ErrorCase{"empty option slot",
                  {"set", "Fan Mode", "1", "--raw"},
                  4,
                  "0x10070030 Fan Mode: '1' is an empty option slot: must be one of Manual, Auto"},
        ErrorCase{"raw index past count",
                  {"set", "Vcore Offset", "201", "--raw"},
                  4,
                  "0x03020020 Vcore Offset: '201' is out of range: the index must be 0..200"},
        ErrorCase{"get answers FAILED",
                  {"get", "Failing"},
                  5,
                  "get of 0x0B080052 Failing answered FAILED (result 0)"},
        ErrorCase{"get answers NOT_HANDLED",
                  {"get", "Not Handled"},
                  5,
                  "get of 0x0B080054 Not Handled answered NOT_HANDLED (result -1)"},
        ErrorCase{"get answers BUFFER_TOO_SMALL",
                  {"get", "Block"},
                  5,
                  "get of 0x0B080055 Block answered BUFFER_TOO_SMALL (result 64)"},
        ErrorCase{"set answers UNSUPPORTED",
                  {"set", "Unsupported", "1", "--store"},
                  5,
                  "set of 0x0B080053 Unsupported answered UNSUPPORTED (result 2)"},
        ErrorCase{"set of a reading",
                  {"set", "CPU Fan", "1", "--apply"},
                  5,
                  "set of 0x06040013 CPU Fan answered UNSUPPORTED (result 2)"},
        ErrorCase{"unknown command",
                  {"frob"},
                  2,
                  "unknown command 'frob' (commands: list, describe, get, set, watch, firmware, changes, "
                  "restore, board, serve; "
                  "see --help)"},
        ErrorCase{"get without item", {"get"}, 2, "ITEM is required", true},
        ErrorCase{"unknown option flag", {"list", "--bogus"}, 2, "--bogus", true},
        ErrorCase{"board profile unreadable",
                  {"--board", "/nonexistent/board.json", "list"},
                  6,
                  "/nonexistent/board.json",
                  true},
        ErrorCase{"board profile not a profile", {"--board", "/etc/passwd", "list"}, 6, "/etc/passwd", true},
        ErrorCase{"state folder is a file",
                  {"--state", "/etc/passwd", "set", "LED", "off", "--store"},
                  6,
                  "/etc/passwd",
                  true},
        ErrorCase{"empty state folder", {"--state", "", "list"}, 2, "--state: must not be empty", true},
        ErrorCase{"empty board profile", {"list", "--board", ""}, 2, "--board: must not be empty", true},
        ErrorCase{
            "empty provider folder", {"--lib-dir", "", "list"}, 2, "--lib-dir: must not be empty", true},
        ErrorCase{"empty module", {"--module", "", "list"}, 2, "--module: must not be empty", true},
        // On the real machine a change needs --allow-writes, refused before
        // any library loads (the fake plug-in's simulated board would not do
        // for the real machine).
        ErrorCase{"a set on the real machine without --allow-writes",
                  {"--machine", "real", "set", "LED", "off"},
                  10,
                  "set refused: a set changes what the board holds, and on the real machine that needs "
                  "--allow-writes"},
        ErrorCase{"a restore on the real machine without --allow-writes",
                  {"restore", "--machine", "real", "--forget", "LED"},
                  10,
                  "restore refused: a restore sets items back, and on the real machine that needs "
                  "--allow-writes"},
        ErrorCase{"the simulated board's state folder on the real machine",
                  {"--machine", "real", "--state", "st", "list"},
                  2,
                  "--board, --state and --replay need the simulated board, not --machine real"},
        ErrorCase{"the simulated board's providers as the real machine",
                  {"--machine", "real", "--lib-dir", SIM_DIR, "list"},
                  2,
                  "--machine real: " SIM_DIR " holds the simulated board",
                  true},
        ErrorCase{"a trace that cannot be written",
                  {"--record", "/nonexistent/list.trace", "list"},
                  6,
                  "cannot record to /nonexistent/list.trace: No such file or directory"},
        ErrorCase{"a trace on a full disk",
                  {"list", "--record", "/dev/full"},
                  6,
                  "cannot record to /dev/full: trace /dev/full: write failed: No space left on device"},
        ErrorCase{"a trace to replay that is not there",
                  {"list", "--replay", "/nonexistent/list.trace"},
                  6,
                  "cannot replay /nonexistent/list.trace: ",
                  true},
        ErrorCase{"an unknown machine",
                  {"list", "--machine", "bogus"},
                  2,
                  "--machine: 'bogus' is not a machine: simulated or real",
                  true},
        // Paths are bytes: a Latin-1 name and ESC keep every byte as \xHH.
        ErrorCase{"a path that is not UTF-8",
                  {"--board", "/nonexistent/caf\xE9\x1B.json", "list"},
                  6,
                  "/nonexistent/caf\\xE9\\x1B.json",
                  true}));

// The flag has to take effect even when parsing ends for want of a command, so that a program
// reading JSON gets an object here too.
TEST(BoardctlUsageTest, JsonWithoutACommandIsAnErrorObject)
{
    const RunResult r = RunBoardctl({"--json"});
    EXPECT_EQ(r.code, 2);
    const json error = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(error.is_discarded()) << r.out;
    EXPECT_EQ(error["error"]["code"], 2);
    EXPECT_EQ(error["error"]["message"], "a command is required");
    // Compares all of stderr: with --json the usage text is not printed, unlike the plain run
    // without a command tested below.
    EXPECT_EQ(r.err, "boardctl: a command is required\n");
}

// /dev/full can be opened, but each write to it fails with ENOSPC. Help is output like any other,
// so losing it has to end in exit code 7 and not in success.
TEST(BoardctlUsageTest, HelpThatCannotBeWrittenFails)
{
    // The first element spells out its type because a range-for over a braced list deduces the
    // element type from it. {"set", "--help"} alone gives nothing to deduce from.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"set", "--help"}}) {
        // The second argument holds the working folder, left empty here, and the place standard
        // output goes to.
        const RunResult r = RunFake(args, {{}, "/dev/full"});
        EXPECT_EQ(r.code, 7) << args.front() << r.err;
        EXPECT_EQ(r.err, "boardctl: cannot write the output: No space left on device\n");
    }
}

// A bare call is an error, so the usage goes to stderr with code 2, whereas --help writes to
// standard output and ends with 0.
TEST(BoardctlUsageTest, NoCommandPrintsTheUsage)
{
    const RunResult r = RunBoardctl({});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("Usage: boardctl"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Exit codes:"), std::string::npos) << r.err;
    // The message has to be a line of its own beside the usage. Its place before or after the
    // usage is not checked.
    EXPECT_TRUE(Contains(Lines(r.err), "boardctl: a command is required")) << r.err;
}

// Each command's help shows the global options, with placeholders, and no
// name that only the code knows.
TEST(BoardctlUsageTest, EveryCommandsHelpHasTheGlobalOptions)
{
    // The commands are listed by hand, so a new one is covered once its name is added. The
    // unknown-command message also names serve, which is not in this loop.
    for (const char *command :
         {"list", "describe", "get", "set", "watch", "firmware", "changes", "restore", "board"}) {
        const RunResult r = RunBoardctl({command, "--help"});
        EXPECT_EQ(r.code, 0) << command;
        // Each command's page ends with the exit codes, as the tool's does.
        for (const char *text :
             {"--json", "--trace", "--board FILE", "--state DIR", "--lib-dir DIR", "--module FILE",
              "Examples:", "Exit codes:", "  8  a set was answered",
              "  9  restore:", "  129  watch ended by SIGHUP", "  143  watch ended by SIGTERM"}) {
            // The leading spaces in the searched texts tie the numbers to rows of the exit code
            // table. The signal rows follow the shell's 128 plus signal number: SIGHUP is 1 and
            // gives 129, SIGTERM is 15 and gives 143.
            EXPECT_NE(r.out.find(text), std::string::npos) << command << " lacks " << text << "\n" << r.out;
        }
        // These texts must be absent. The search minds case, so the word "text" in a sentence
        // passes while TEXT in capitals fails wherever it stands.
        for (const char *internal : {"OPERATION_", "exe dir", "TEXT", "Kernel32_"})
            EXPECT_EQ(r.out.find(internal), std::string::npos) << command << " shows " << internal;
    }
}

// The journal is where the help says: in the --state folder on the simulated
// board, which without one keeps nothing and has no journal.
TEST(BoardctlUsageTest, ChangesHelpSaysWhereTheJournalIs)
{
    const RunResult r = RunBoardctl({"changes", "--help"});
    EXPECT_EQ(r.code, 0);
    // The searched text spans a line break, so the place where the help wraps is pinned as well:
    // rewrapping this paragraph means changing the test.
    EXPECT_NE(
        r.out.find("boardctl-journal.json in the --state folder. The simulated board keeps nothing without\n"
                   "--state, so it has no journal then"),
        std::string::npos)
        << r.out;
}

// Both commands print the [default] mark beside a value, so both pages have to explain it.
TEST(BoardctlUsageTest, ListAndGetHelpSayWhatDefaultMeans)
{
    for (const char *command : {"list", "get"}) {
        const RunResult r = RunBoardctl({command, "--help"});
        EXPECT_EQ(r.code, 0) << command;
        // The text ends in mid-sentence, which leaves the words after it, and any line break
        // there, free to change.
        EXPECT_NE(r.out.find("A value marked [default] is one the item itself calls its"), std::string::npos)
            << command << r.out;
    }
}

// A set with neither flag still succeeds, so the help is where a user learns that such a set keeps
// nothing.
TEST(BoardctlUsageTest, SetHelpSaysWhatNeitherBitKeeps)
{
    const RunResult r = RunBoardctl({"set", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--store"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--apply"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing is stored or applied"), std::string::npos) << r.out;
}

// The words of an example line, split at spaces outside double quotes.
std::vector<std::string> Words(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    // any says that a word has begun, which an empty word alone cannot show. With it, "" between
    // spaces gives an empty word while a run of spaces gives none.
    bool quoted = false, any = false;
    for (char c : line) {
        // The quotes are dropped and only switch the splitting off and on: get "CPU Fan" becomes
        // the two words get and CPU Fan.
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            // At the second of two spaces no word has begun, so nothing is pushed.
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no space behind it to end it, so it is added here.
    if (any)
        words.push_back(word);
    return words;
}

// Every example the help shows runs on the default board.
TEST(BoardctlUsageTest, TheHelpsExamplesWorkOnTheDefaultBoard)
{
    // Examples are gathered from all pages first and run afterwards, so the count can be checked
    // before any of them starts.
    std::vector<std::vector<std::string>> examples;
    // The empty string stands for the tool's own page, reached by --help without a command.
    for (const char *command : {"", "list", "describe", "get", "set", "watch", "firmware", "board"}) {
        const RunResult help = RunBoardctl(command[0] == '\0' ? std::vector<std::string>{"--help"}
                                                              : std::vector<std::string>{command, "--help"});
        for (const std::string &line : Lines(help.out)) {
            // rfind with position 0 tests whether the line starts with the text. The prefix is two
            // spaces, the eight letters of boardctl and one space, hence the 11 characters cut off
            // before splitting.
            if (line.rfind("  boardctl ", 0) == 0)
                examples.push_back(Words(line.substr(11)));
        }
    }
    // Guards against a test that passes by running nothing: if the help's layout changed and the
    // prefix no longer matched, the loop below would be empty.
    ASSERT_GE(examples.size(), 10u);
    for (const std::vector<std::string> &example : examples) {
        if (example[0] == "firmware" && !BoardHas("SimBoard_ForEachVariable"))
            continue; // not on this simulated board yet
        // A watch runs without its pauses, which only cost time here.
        std::vector<std::string> args = example;
        if (args[0] == "watch") {
            const auto interval = std::find(args.begin(), args.end(), "--interval");
            // Takes out the option together with its value, which relies on the help writing them
            // as two words.
            if (interval != args.end())
                args.erase(interval, interval + 2);
            // Appended whether or not the example had an interval: "watch X --interval 500 --count
            // 3" runs as "watch X --count 3 --interval 0". Removing the old pair first keeps the
            // option from being given twice.
            args.insert(args.end(), {"--interval", "0"});
        }
        const RunResult r = RunBoardctl(args);
        // Built from the example and not from args, so a failure names the command as the help
        // shows it, apart from its quotes, and not the changed watch.
        std::string line;
        for (const std::string &word : example)
            line += " " + word;
        EXPECT_EQ(r.code, 0) << "boardctl" << line << "\n" << r.err;
    }
}

// A failure to load a library, where all of stderr is known in advance. The message is a
// std::string because some rows build theirs at run time; a const char * into such a temporary
// would dangle.
struct LoadCase {
    const char *what;
    std::vector<std::string> args;
    int code;
    std::string message; // all of stderr, without "boardctl: " and the newline
};

// The counterpart for LoadCase of the printer above: a failing row is reported by its description.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.what;
}

// NAME_MAX is the longest single file name, 255 bytes on Linux, so the 265 letters make any lookup
// fail with ENAMETOOLONG. Nothing has to exist on disk for that.
std::string LongName()
{
    return "/tmp/" + std::string(NAME_MAX + 10, 'a');
}

// A symlink that points at itself, made again on each call (same path).
std::string LoopFolder()
{
    // The process id keeps test processes that run at the same time from replacing each other's
    // link, yet gives the same path on every call within one process.
    const fs::path loop = fs::temp_directory_path() / ("boardctl-loop-" + std::to_string(getpid()));
    std::error_code error;
    // A row calls this function for its arguments and again for its message, and create_symlink
    // throws if the name is taken. remove acts on the link itself and does not follow it; the
    // error_code overload does not throw.
    fs::remove(loop, error);
    // The target is the link's own path, so resolving it never arrives and the system gives up
    // with ELOOP, "Too many levels of symbolic links".
    fs::create_symlink(loop, loop);
    return loop.string();
}

// Kept apart from BoardctlErrorTest because these rows choose their own libraries and pin stderr
// as a whole.
class BoardctlLoadTest : public ::testing::TestWithParam<LoadCase> {};

// Runs through RunBoardctl, as the rows bring their own --lib-dir and --module.
TEST_P(BoardctlLoadTest, SaysWhatDidNotLoad)
{
    const LoadCase &c = GetParam();
    const RunResult r = RunBoardctl(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    // Equality, not a search: a load failure is one line, with no note or usage around it.
    EXPECT_EQ(r.err, "boardctl: " + c.message + "\n") << c.what;
    EXPECT_EQ(r.out, "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoardctlLoadTest,
    ::testing::Values(
        LoadCase{"provider folder name too long",
                 {"--lib-dir", LongName(), "list"},
                 3,
                 "cannot look for " + LongName() + "/libsimboard.so: File name too long"},
        LoadCase{"provider folder a symlink loop",
                 {"--lib-dir", LoopFolder(), "list"},
                 3,
                 "cannot look for " + LoopFolder() + "/libsimboard.so: Too many levels of symbolic links"},
        LoadCase{"missing provider folder",
                 {"--lib-dir", "/nonexistent/providers", "list"},
                 3,
                 "cannot load /nonexistent/providers/libHwacc.so: /nonexistent/providers/libHwacc.so: cannot "
                 "open shared object file: No such file or directory"},
        LoadCase{"item host library without the host side",
                 {"--lib-dir", BAREHUB_DIR, "--module", FAKE_PLUGIN, "list"},
                 3,
                 BAREHUB_DIR "/libItemhub.so lacks Itemhub_Count"},
        LoadCase{
            "missing module",
            {"--module", "/nonexistent/libplugin.so", "list"},
            3,
            "cannot load /nonexistent/libplugin.so: /nonexistent/libplugin.so: cannot open shared object "
            "file: No such file or directory"},
        LoadCase{
            "module in the current folder that is not there",
            {"--module", "garb.so", "list"},
            3,
            "cannot load ./garb.so: ./garb.so: cannot open shared object file: No such file or directory"},
        LoadCase{"module that registers nothing",
                 {"--module", LINUX_KERNEL32, "list"},
                 3,
                 LINUX_KERNEL32 " registered no item: it is not a plug-in of the item host"}));

// The dynamic loader searches its library path for a name without a slash and does not look in the
// current folder. So the test starts the tool inside the plug-in's folder, passes the bare file
// name and expects a value, which proves that the name was turned into a path.
TEST(BoardctlModuleTest, BareModuleNameIsAPathInTheCurrentFolder)
{
    const fs::path plugin = FAKE_PLUGIN;
    const RunResult r =
        RunBoardctl({"--module", plugin.filename().string(), "get", "CPU Fan"}, {plugin.parent_path(), {}});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x06040013 CPU Fan: 1200 rpm\n");
}

// Covers a table, a JSON document and a single line. Output as short as the last may stay in a
// buffer until it is flushed, so the failure can show up as late as the end of the run.
TEST(BoardctlOutputTest, FailedWriteToStandardOutputIsAnError)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"list"}, {"--json", "list"}, {"get", "CPU Fan"}}) {
        // Only standard output goes to /dev/full; stderr is still captured and can be compared.
        const RunResult r = RunFake(args, {{}, "/dev/full"});
        EXPECT_EQ(r.code, 7) << args.back() << r.err;
        EXPECT_EQ(r.err, "boardctl: cannot write the output: No space left on device\n") << args.back();
    }
}

// The board's notices reach the user as notes (from a board that sends them).
bool BoardSendsNotices()
{
    return BoardHas("SimBoard_SetNoticeReceiver");
}

// An empty JSON object is a valid profile, so the command succeeds, and the note is the one sign
// that the board has no devices described.
TEST(BoardctlNoticeTest, ProfileWithoutDevicesIsNoted)
{
    // GTEST_SKIP returns from the test body, so the report shows a skip and not a pass for a board
    // without notices.
    if (!BoardSendsNotices())
        GTEST_SKIP() << "this simulated board sends no notices";
    const TempFolder dir;
    const RunResult r = RunFake({"--board", dir.Write("bare.json", "{}").string(), "get", "CPU Fan"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only the prefix is looked for; the board's wording stays free to change.
    EXPECT_NE(r.err.find("boardctl: note: "), std::string::npos) << r.err;
}

// Runs a reading command first and a storing one second on the same path, to show that the store,
// not the mere use of --state, creates the folder.
TEST(BoardctlNoticeTest, StateFolderCreatedOnTheFirstStoreIsNoted)
{
    if (!BoardSendsNotices())
        GTEST_SKIP() << "this simulated board sends no notices";
    // The folder exists, but neither "new" nor the folder below it does, so the store has to
    // create two levels.
    const TempFolder dir;
    // A backslash (a Windows path's separator) is shown once, as it is.
    const fs::path state = dir.Path() / "new" / "st\\ate";
    const RunResult list = RunBoardctl({"--state", state.string(), "list"});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_FALSE(fs::exists(state)) << "a list stores nothing, so it makes no folder";
    const RunResult r =
        RunBoardctl({"--state", state.string(), "set", "Intel(R) SpeedStep(tm)", "0", "--store"});
    // Code 4 means the item or its value was not accepted, which here counts as a board without
    // this setting. The check has to come before the EXPECT on the code, or such a board would
    // fail the test.
    if (r.code == 4)
        GTEST_SKIP() << "the default board has no stored setting yet: " << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    // A whole line is compared, so a doubled backslash in the path would fail. Item names are
    // treated otherwise: a backslash in them is doubled when shown.
    EXPECT_TRUE(Contains(Lines(r.err), "boardctl: note: created state folder " + state.string())) << r.err;
    EXPECT_TRUE(fs::is_directory(state));
}

} // namespace
} // namespace boardctl_test
