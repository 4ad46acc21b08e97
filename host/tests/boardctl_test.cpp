// boardctl end to end, run as a subprocess over the fake plug-in and the
// fake board's providers (and over the simulated board and the product
// plug-in when this build tree has them).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The exit code stays -1 until a run has finished, so a result that was never filled in can't pass
// for success.
struct RunResult {
    int code = -1;
    std::string out, err;
};

// A file that can't be opened reads as an empty string, so a child that never wrote its output
// shows up as a failed comparison.
std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The name is built from the process id and the running test, so parallel test processes don't
// collide, but calls within one test share a folder. It must be called from inside a test, as
// there is no current test info outside one. Parameterized names contain a slash, which
// create_directories turns into nested folders.
fs::path TempDir()
{
    const fs::path dir =
        fs::temp_directory_path() / ("boardctl-test-" + std::to_string(getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    return dir;
}

// Runs boardctl to its end and returns its exit code and both output streams. The output goes to
// files, not pipes, so a long listing can't block the child while the parent waits. The shared
// folder is removed at the end, along with anything the calling test put there.
RunResult RunBoardctl(const std::vector<std::string> &args)
{
    const fs::path dir = TempDir();
    const fs::path outPath = dir / "stdout", errPath = dir / "stderr";
    std::vector<std::string> all{BOARDCTL_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers refer to the strings' own storage, so they are taken only once the argument
    // list is complete; adding to it later could move them.
    for (std::string &arg : all)
        argv.push_back(arg.data());
    // execv finds the end of the arguments by this null.
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit ends the child without running the exit handlers or
        // flushing the buffers it inherited from the test process. 127 is the code shells use for
        // a command that could not be run.
        _exit(127);
    }
    RunResult result;
    int status = 0;
    // The files are read only after the child has ended, when its output is complete.
    waitpid(pid, &status, 0);
    // A child killed by a signal gets 128 plus the signal number, as in a shell, so an abort
    // (signal 6) shows as 134 and can't be taken for an ordinary exit code.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    fs::remove_all(dir);
    return result;
}

// boardctl over the fake plug-in and the fake board.
RunResult Fake(std::vector<std::string> args)
{
    // Put in front so that the test's own arguments, starting with the command, follow the two
    // folder options.
    args.insert(args.begin(), {"--lib-dir", FAKE_BOARD_DIR, "--module", FAKE_PLUGIN});
    return RunBoardctl(args);
}

// The newline that ends the text does not produce an extra empty line, so the number of lines
// equals the number of rows.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A line with its runs of spaces squeezed to one, for table rows.
std::string Squeezed(const std::string &line)
{
    std::string out;
    for (char c : line) {
        // A leading run is also cut to one space, not removed, which is why indented rows are
        // expected as " [0] Manual".
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

std::vector<std::string> SqueezedLines(const std::string &text)
{
    std::vector<std::string> lines = Lines(text);
    for (std::string &line : lines)
        line = Squeezed(line);
    return lines;
}

// Compares whole lines, so an expected row can't match as part of a longer one.
bool Contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Covers each value form in one table: plain readings, ranges, options, a switch, and items whose
// get fails and shows the result's name in place of a value. The offset row traces as -500 + 100 *
// 5 = 0 mV.
TEST(BoardctlListTest, ShowsEveryItemInRegistrationOrder)
{
    const RunResult r = Fake({"list"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> expected{
        "ID NAME FLAGS VALUE",
        "0x00060001 Item flag HIDDEN 64",
        "0x06010010 CPU Frequency MONITOR 4800 MHz",
        "0x06030011 CPU Temperature MONITOR|DIRECT 75.0 \u00B0C",
        "0x06040013 CPU Fan MONITOR 1200 rpm",
        "0x06020014 Vcore MONITOR 1234.5 mV",
        "0x03020020 Vcore Offset - 100 (0 mV) [default]",
        "0x03010021 BCLK LOCKED 6000 (100 MHz)",
        "0x06040022 Pump Speed - 3 (800 rpm)",
        "0x10070030 Fan Mode - 2 (Auto) [default]",
        "0x11070031 LED - 1 (on)",
        "0x13FF0040 - HIDDEN|0x00000010 7",
        "0x0B080050 Dup - 1",
        "0x0B080051 dup - 2",
        "0x0B080052 Failing - FAILED",
        "0x0B080053 Unsupported - UNSUPPORTED",
        "0x0B080054 Not Handled - NOT_HANDLED",
        "0x0B080055 Block - BUFFER_TOO_SMALL",
    };
    EXPECT_EQ(SqueezedLines(r.out), expected);
    // Columns line up: every value starts where the header's VALUE does.
    const std::vector<std::string> lines = Lines(r.out);
    const size_t column = lines[0].find("VALUE");
    EXPECT_EQ(lines[4].substr(column), "1200 rpm");
}

// Items are picked by position, in the same order as the table of the list test, so adding an item
// to the fake plug-in shifts the indexes used here.
TEST(BoardctlListTest, JsonCarriesRawWordsAndDecodedFields)
{
    const RunResult r = Fake({"--json", "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json json = nlohmann::json::parse(r.out);
    ASSERT_EQ(json["count"], 17);
    ASSERT_EQ(json["items"].size(), 17u);

    const nlohmann::json &offset = json["items"][5];
    EXPECT_EQ(offset["id"], "0x03020020");
    EXPECT_EQ(offset["name"], "Vcore Offset");
    EXPECT_EQ(offset["kind"], "range");
    EXPECT_EQ(offset["unit"], "mV");
    EXPECT_EQ(offset["minimum_raw"], -500);
    EXPECT_EQ(offset["scale"], 0);
    // The low 24 bits hold the minimum in two's complement: 0x1000000 - 500 is 0xFFFE0C. The top
    // byte is the scale code, here 0.
    EXPECT_EQ(offset["descriptor"]["minimum"], 0x00FFFE0Cu);
    EXPECT_EQ(offset["descriptor"]["step"], 5);
    // From -500 to 500 in steps of 5 there are 1000 / 5 + 1 = 201 values, both ends included.
    EXPECT_EQ(offset["descriptor"]["count"], 201);
    // Bit 0x01 is the OK result and 0x20 marks the value as the default, which the next two checks
    // see as a name and a boolean.
    EXPECT_EQ(offset["get"]["result"], 0x21);
    EXPECT_EQ(offset["get"]["result_name"], "OK+DEFAULT");
    EXPECT_EQ(offset["get"]["default"], true);
    EXPECT_EQ(offset["get"]["value"], 100);
    EXPECT_EQ(offset["get"]["text"], "100 (0 mV)");

    const nlohmann::json &modes = json["items"][8];
    EXPECT_EQ(modes["kind"], "options");
    // The null entry must survive in the list, or "Auto" would move from index 2 to 1.
    EXPECT_EQ(modes["options"], nlohmann::json::parse(R"(["Manual", null, "Auto"])"));

    const nlohmann::json &unnamed = json["items"][10];
    EXPECT_TRUE(unnamed["name"].is_null());
    EXPECT_EQ(unnamed["flags"], "HIDDEN|0x00000010");
    // The raw word has two bits set. 0x40000000 is shown as HIDDEN, and the bit without a name is
    // kept in hex, not dropped.
    EXPECT_EQ(unnamed["descriptor"]["flags"], 0x40000010u);

    const nlohmann::json &failing = json["items"][13];
    EXPECT_EQ(failing["get"]["result"], 0);
    EXPECT_EQ(failing["get"]["result_name"], "FAILED");
    // A failed get has no value worth formatting, so the field is left out.
    EXPECT_FALSE(failing["get"].contains("text"));
    EXPECT_EQ(json["items"][15]["get"]["result"], -1);
}

// The key differs from the item's name in case and still finds it. The id splits by bytes: 0x10 is
// the group, 0x07 the type and 0x0030 the number.
TEST(BoardctlDescribeTest, DecodesAllTenWords)
{
    const RunResult r = Fake({"describe", "fan mode"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = SqueezedLines(r.out);
    EXPECT_EQ(lines.at(0), "0x10070030 Fan Mode");
    EXPECT_TRUE(Contains(lines, "id 0x10070030 group 0x10, type 0x07, number 0x0030")) << r.out;
    EXPECT_TRUE(Contains(lines, "flags 0x00000000 -")) << r.out;
    EXPECT_TRUE(Contains(lines, "defaultValue 0x00000002 2 (Auto)")) << r.out;
    EXPECT_TRUE(Contains(lines, "minimum 0x00000000 raw 0, scale code 0 (x1)")) << r.out;
    EXPECT_TRUE(Contains(lines, "count 0x00000003 3")) << r.out;
    EXPECT_TRUE(Contains(lines, " [0] Manual")) << r.out;
    EXPECT_TRUE(Contains(lines, " [1] null")) << r.out;
    EXPECT_TRUE(Contains(lines, " [2] Auto")) << r.out;
    EXPECT_TRUE(Contains(lines, "lowerLimit 0x00000000 0")) << r.out;
    EXPECT_TRUE(Contains(lines, "upperLimit 0x00000000 0")) << r.out;
    EXPECT_TRUE(Contains(lines, "kind option list of 3")) << r.out;
}

TEST(BoardctlDescribeTest, RangeWithNegativeMinimumAndScale)
{
    RunResult r = Fake({"describe", "0x03020020"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = SqueezedLines(r.out);
    EXPECT_TRUE(Contains(lines, "id 0x03020020 group 0x03, type 0x02, number 0x0020 (mV)")) << r.out;
    EXPECT_TRUE(Contains(lines, "minimum 0x00FFFE0C raw -500, scale code 0 (x1)")) << r.out;
    EXPECT_TRUE(Contains(lines, "options 0x00000000 null")) << r.out;
    EXPECT_TRUE(Contains(lines, "kind range of 201: -500 mV .. 500 mV, step 5 mV")) << r.out;

    r = Fake({"describe", "pump speed"});
    lines = SqueezedLines(r.out);
    // The top byte 2 scales by 100, so raw 5 is 500 rpm. With 20 values the last one is (5 + 19) *
    // 100 = 2400 rpm.
    EXPECT_TRUE(Contains(lines, "minimum 0x02000005 raw 5, scale code 2 (x100)")) << r.out;
    EXPECT_TRUE(Contains(lines, "kind range of 20: 500 rpm .. 2400 rpm, step 100 rpm")) << r.out;

    r = Fake({"describe", "0x13FF0040"});
    lines = SqueezedLines(r.out);
    // An item without a name is headed by a dash, while its name word is listed as null.
    EXPECT_EQ(lines.at(0), "0x13FF0040 -");
    EXPECT_TRUE(Contains(lines, "name 0x00000000 null")) << r.out;
    EXPECT_TRUE(Contains(lines, "flags 0x40000010 HIDDEN|0x00000010")) << r.out;
}

TEST(BoardctlDescribeTest, JsonIsTheItemRecord)
{
    const RunResult r = Fake({"--json", "describe", "LED"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["id"], "0x11070031");
    EXPECT_EQ(json["kind"], "switch");
    EXPECT_EQ(json["group"], 0x11);
    EXPECT_EQ(json["type"], 0x07);
    EXPECT_EQ(json["number"], 0x31);
    EXPECT_EQ(json["descriptor"].size(), 10u);
    // Describing an item does not read it, so the record has no get part, unlike the records of
    // list and get.
    EXPECT_FALSE(json.contains("get"));
}

// The decimal key is the same id as the hex one: 0x06040013 is 100925459. All three keys must
// print the same line, with the id in hex and the name as the item spells it.
TEST(BoardctlGetTest, ByIdDecimalIdOrName)
{
    for (const char *key : {"0x06040013", "100925459", "cpu FAN"}) {
        const RunResult r = Fake({"get", key});
        EXPECT_EQ(r.code, 0) << key << r.err;
        EXPECT_EQ(r.out, "0x06040013 CPU Fan: 1200 rpm\n") << key;
    }
    const RunResult json = Fake({"--json", "get", "BCLK"});
    ASSERT_EQ(json.code, 0) << json.err;
    const nlohmann::json parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["get"]["value"], 6000);
    EXPECT_EQ(parsed["get"]["text"], "6000 (100 MHz)");
    EXPECT_EQ(parsed["flags"], "LOCKED");
}

// The trace line comes from the fake item itself, so it proves what arrived, not just what
// boardctl reported. Store is operation bit 1, and index 120 is -500 + 120 * 5 = 100 mV.
TEST(BoardctlSetTest, StoreReachesTheItemWithItsOperationBits)
{
    const RunResult r = Fake({"--trace", "set", "Vcore Offset", "120", "--store"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x03020020 Vcore Offset: set 120 (100 mV) (store): OK\n");
    EXPECT_TRUE(Contains(Lines(r.err), "fake: set 03020020 value 120 operation 1")) << r.err;
}

// The option name is matched without regard to case and sent as its index, 0. Store (1) and apply
// (2) combine to operation 3, and apply alone sends 2. The second set also checks that a hex value
// is accepted.
TEST(BoardctlSetTest, OptionNameAndBothBits)
{
    const RunResult r = Fake({"--trace", "set", "fan mode", "MANUAL", "--store", "--apply"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x10070030 Fan Mode: set 0 (Manual) (store+apply): OK\n");
    EXPECT_TRUE(Contains(Lines(r.err), "fake: set 10070030 value 0 operation 3")) << r.err;

    const RunResult apply = Fake({"--trace", "set", "0x11070031", "0x0", "--apply"});
    ASSERT_EQ(apply.code, 0) << apply.err;
    EXPECT_TRUE(Contains(Lines(apply.err), "fake: set 11070031 value 0 operation 2")) << apply.err;
}

// The set is still sent, with operation 0, and the command succeeds; the warning on stderr is what
// tells the user that nothing will be kept.
TEST(BoardctlSetTest, NeitherFlagSaysNothingIsKeptAndSendsNoBits)
{
    const RunResult r = Fake({"--trace", "set", "LED", "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> err = Lines(r.err);
    EXPECT_TRUE(
        Contains(err, "boardctl: neither --store nor --apply given: nothing will be stored or applied"))
        << r.err;
    EXPECT_TRUE(Contains(err, "fake: set 11070031 value 0 operation 0")) << r.err;
    EXPECT_EQ(r.out, "0x11070031 LED: set 0 (off) (no store, no apply): OK\n");
}

TEST(BoardctlSetTest, JsonReportsTheSetAnswer)
{
    const RunResult r = Fake({"--json", "set", "BCLK", "6001", "--store"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["set"]["result"], 1);
    EXPECT_EQ(json["set"]["value"], 6001);
    // One step above the 100 MHz of index 6000 is 100010 kHz, which prints as 100.010 and loses
    // its last zero.
    EXPECT_EQ(json["set"]["text"], "6001 (100.01 MHz)");
    EXPECT_EQ(json["set"]["operation"], 1);
}

// Runs the same command with the global options on either side of it and expects the same trace
// and the same reading.
TEST(BoardctlOptionsTest, GlobalOptionsMayFollowTheCommand)
{
    const RunResult before = Fake({"--json", "--trace", "get", "CPU Fan"});
    const RunResult after = Fake({"get", "CPU Fan", "--json", "--trace"});
    ASSERT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.err, before.err);
    // The name word is an address, which differs from run to run.
    const nlohmann::json a = nlohmann::json::parse(after.out), b = nlohmann::json::parse(before.out);
    EXPECT_EQ(a["id"], b["id"]);
    EXPECT_EQ(a["get"], b["get"]);
    EXPECT_EQ(a["get"]["value"], 1200);
}

TEST(BoardctlTraceTest, ModuleTextsBecomeLinesInOrder)
{
    const RunResult r = Fake({"--trace", "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> err = Lines(r.err);
    // One loading line and one line for each of the 17 items make at least 18, so the indexes
    // below are in range. Item n is on line n, counting from 1.
    ASSERT_GE(err.size(), 18u) << r.err;
    EXPECT_EQ(err[0], "fake: loading plug-in"); // one line written in two texts
    EXPECT_EQ(err[1], "fake: register item 00060001");
    EXPECT_EQ(err[4], "fake: register item 06040013");
    EXPECT_EQ(err[17], "fake: register item 0B080055");
    // No carriage return may be left in the trace, or lines compared whole would fail to match.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
}

// Calls RunBoardctl directly because Fake would add its own provider folder. Missing trace support
// costs a note on stderr but neither the answer nor the exit code.
TEST(BoardctlTraceTest, ProviderWithoutDebugSinkSaysSoAndGoesOn)
{
    const RunResult r =
        RunBoardctl({"--lib-dir", BARE_DIR, "--module", FAKE_PLUGIN, "--trace", "get", "CPU Fan"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x06040013 CPU Fan: 1200 rpm\n");
    EXPECT_NE(r.err.find("trace not available"), std::string::npos) << r.err;
}

TEST(BoardctlBoardTest, ProfileReachesTheBoardBeforeThePluginLoads)
{
    const fs::path dir = TempDir();
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before boardctl starts. The profile gives tenths of a degree, so 655 must come back as 65.5.
    std::ofstream(dir / "hot.json") << R"({"temperature": 655})";
    // The plug-in reads the temperature in its constructor.
    const RunResult r =
        Fake({"--board", (dir / "hot.json").string(), "--state", dir.string(), "get", "CPU Temperature"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x06030011 CPU Temperature: 65.5 \u00B0C\n");
    fs::remove_all(dir);
}

// One failing command line with the exit code and message it must give. In the table below, 2
// stands for a command line that can't be parsed, 3 for a board that did not configure, 4 for an
// item or value that was not accepted, and 5 for an item that answered with something other than
// OK.
struct ErrorCase {
    const char *what;
    std::vector<std::string> args;
    int code;
    const char *message; // a line of stderr, or a part of it
};

// GoogleTest finds this function by its name and argument type, and uses it to show the case's
// title in place of a dump of the bytes.
void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.what;
}

class BoardctlErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The message is searched for, not compared in full, so other lines on stderr don't matter. A
// message that ends in a newline also pins the end of its line.
TEST_P(BoardctlErrorTest, ClearMessageAndExitCode)
{
    const ErrorCase &c = GetParam();
    const RunResult r = Fake(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": stderr was\n" << r.err;
}

// Several cases depend on details of the fake items. "DUP" matches two names that differ only in
// case, so both ids are listed. The offset has 201 values, which makes 201 the first one refused.
// "12x" on the offset gives the short message because that item has no option list, while "Turbo"
// on Fan Mode gives the longer one that mentions options.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardctlErrorTest,
    ::testing::Values(
        ErrorCase{"unknown item", {"get", "Nothing"}, 4, "boardctl: no item has the id or name 'Nothing'\n"},
        ErrorCase{"unknown id",
                  {"describe", "0x12345678"},
                  4,
                  "boardctl: no item has the id or name '0x12345678'\n"},
        ErrorCase{"ambiguous name",
                  {"get", "DUP"},
                  4,
                  "boardctl: the name 'DUP' is ambiguous: it names 0x0B080050 0x0B080051\n"},
        ErrorCase{"malformed value",
                  {"set", "Vcore Offset", "12x", "--store"},
                  4,
                  "boardctl: '12x' is not a number\n"},
        ErrorCase{"value past count",
                  {"set", "Vcore Offset", "201", "--store"},
                  4,
                  "boardctl: value 201 is outside 0..200 of 0x03020020\n"},
        ErrorCase{"unknown option",
                  {"set", "Fan Mode", "Turbo"},
                  4,
                  "boardctl: 'Turbo' is not a number nor an option of 0x10070030\n"},
        ErrorCase{"get answers FAILED",
                  {"get", "Failing"},
                  5,
                  "boardctl: get of 0x0B080052 Failing answered FAILED (result 0)\n"},
        ErrorCase{"get answers NOT_HANDLED",
                  {"get", "Not Handled"},
                  5,
                  "boardctl: get of 0x0B080054 Not Handled answered NOT_HANDLED (result -1)\n"},
        ErrorCase{
            "get answers BUFFER_TOO_SMALL", {"get", "Block"}, 5, "answered BUFFER_TOO_SMALL (result 64)\n"},
        ErrorCase{"set answers UNSUPPORTED",
                  {"set", "Unsupported", "1", "--store"},
                  5,
                  "boardctl: set of 0x0B080053 Unsupported answered UNSUPPORTED (result 2)\n"},
        ErrorCase{"set of a reading", {"set", "CPU Fan", "1", "--apply"}, 5, "answered UNSUPPORTED"},
        ErrorCase{"unknown command",
                  {"frob"},
                  2,
                  "boardctl: unknown command 'frob' (commands: list, describe, get, set; see --help)\n"},
        ErrorCase{"no command", {}, 2, "A subcommand is required"},
        ErrorCase{"get without item", {"get"}, 2, "item is required"},
        ErrorCase{"unknown option flag", {"list", "--bogus"}, 2, "--bogus"},
        ErrorCase{"board profile unreadable",
                  {"--board", "/nonexistent/board.json", "list"},
                  3,
                  "boardctl: the simulated board did not configure: profile /nonexistent/board.json is not a "
                  "readable board profile\n"},
        ErrorCase{"state folder missing",
                  {"--state", "/nonexistent/state", "list"},
                  3,
                  "boardctl: the simulated board did not configure: state folder /nonexistent/state does not "
                  "exist\n"}));

// The path appears twice: once from boardctl and once at the start of the loader's own message,
// which is passed on unchanged. Nothing may reach stdout when loading fails.
TEST(BoardctlLoadTest, MissingProviderFolderShowsDlerror)
{
    const RunResult r = RunBoardctl({"--lib-dir", "/nonexistent/providers", "--module", FAKE_PLUGIN, "list"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "boardctl: cannot load /nonexistent/providers/libHwacc.so: "
                     "/nonexistent/providers/libHwacc.so: cannot "
                     "open shared object file: No such file or directory\n");
    EXPECT_EQ(r.out, "");
}

TEST(BoardctlLoadTest, ItemhubOfTheCallerMustHaveTheHostSide)
{
    const RunResult r = RunBoardctl({"--lib-dir", BAREHUB_DIR, "--module", FAKE_PLUGIN, "list"});
    EXPECT_EQ(r.code, 3);
    // The folder macro is joined to the neighbouring texts by the compiler, so it must be defined
    // as a string literal.
    EXPECT_EQ(r.err, "boardctl: " BAREHUB_DIR "/libItemhub.so lacks Itemhub_Count\n");
}

// The providers are good here, so the failure must name the plug-in.
TEST(BoardctlLoadTest, MissingModuleShowsDlerror)
{
    const RunResult r =
        RunBoardctl({"--lib-dir", FAKE_BOARD_DIR, "--module", "/nonexistent/libplugin.so", "list"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(
        r.err,
        "boardctl: cannot load /nonexistent/libplugin.so: /nonexistent/libplugin.so: cannot open shared "
        "object file: No such file or directory\n");
}

// Neither a provider folder nor a plug-in is given, and help must still exit with 0. It also has
// to tell the user what a set without flags does.
TEST(BoardctlHelpTest, HelpExitsZeroAndDocumentsSetBits)
{
    const RunResult r = RunBoardctl({"set", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--store"), std::string::npos);
    EXPECT_NE(r.out.find("nothing is stored or applied"), std::string::npos) << r.out;
}

// The simulated board and the product plug-in, when this tree has them.
TEST(BoardctlProductTest, ListsTheProductItemsOnTheSimulatedBoard)
{
    const fs::path sim = fs::path(BUILD_DIR) / "sim" / "libHwacc.so";
    const fs::path plugin = fs::path(BUILD_DIR) / "lib" / "libboardctl32.so";
    if (!fs::exists(sim) || !fs::exists(plugin))
        GTEST_SKIP() << "no simulated board or product plug-in built";
    // No folders are passed, so this run depends on boardctl's default paths, which the skip above
    // checks in the build tree.
    const RunResult r = RunBoardctl({"list"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = SqueezedLines(r.out);
    ASSERT_GT(lines.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // item's value is left open.
    EXPECT_EQ(lines[1].rfind("0x000600A0 - HIDDEN", 0), 0u) << lines[1];
    EXPECT_TRUE(Contains(lines, "0x00060001 Item flag HIDDEN 64")) << r.out;

    const RunResult json = RunBoardctl({"--json", "list"});
    ASSERT_EQ(json.code, 0) << json.err;
    // Every row of the table is one item of the JSON list.
    EXPECT_EQ(nlohmann::json::parse(json.out)["count"], lines.size() - 1);
}

// Mixes the fake plug-in with the default providers, so it needs just the provider library, not
// the product plug-in. The reading must equal the one the fake board gives.
TEST(BoardctlProductTest, FakePluginOnTheSimulatedBoard)
{
    if (!fs::exists(fs::path(BUILD_DIR) / "sim" / "libHwacc.so"))
        GTEST_SKIP() << "no simulated board built";
    const RunResult r = RunBoardctl({"--module", FAKE_PLUGIN, "get", "CPU Fan"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x06040013 CPU Fan: 1200 rpm\n");
}

} // namespace
