// boardctl watch: samples of the readings, as tables or JSON Lines.
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

using nlohmann::json;

// Asks for three samples without a pause and expects exactly three lines, each a complete JSON
// object that can be parsed without its neighbours.
TEST(BoardctlWatchTest, JsonLinesOneObjectPerSampleOfTheMonitorItems)
{
    const RunResult r = RunFake({"--json", "watch", "--count", "3", "--interval", "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const json sample = json::parse(lines[i]);
        // Samples count from 1, while the lines are indexed from 0.
        EXPECT_EQ(sample["sample"], i + 1);
        std::vector<std::string> ids;
        for (const json &item : sample["items"])
            ids.push_back(item["id"]);
        // The monitor items that are not hidden, in registration order.
        EXPECT_EQ(ids, (std::vector<std::string>{"0x06010010", "0x06030011", "0x06040013", "0x06020014"}));
        // Index 2 is 0x06040013, the CPU fan, as the id list just checked shows.
        EXPECT_EQ(sample["items"][2]["get"]["value"]["number"], 1200.0);
    }
}

// The ramp in the profile covers 60000 rpm in 60000 ms, so the interval of 0.05 s, which is 50 ms,
// has to add 50 rpm from one sample to the next.
TEST(BoardctlWatchTest, OnTheSimulatedBoardTheReadingsMoveWithTheInterval)
{
    // The fan's count climbs 1 rpm per ms of the board's clock.
    const TempFolder dir;
    const std::string profile = R"({ "extends": "default", "superIo": { "sensors": [ { "kind": "fan",
        "register": "0x3C", "value": { "ramp": { "from": 1000, "to": 61000, "durationMs": 60000 } } } ] } })";
    const RunResult r = RunBoardctl({"--board", dir.Write("ramp.json", profile).string(), "--json", "watch",
                                     "0x06040013", "--count", "3", "--interval", "0.05"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<double> speeds;
    for (const std::string &line : Lines(r.out))
        speeds.push_back(json::parse(line)["items"][0]["get"]["value"]["number"]);
    ASSERT_EQ(speeds.size(), 3u) << r.out;
    // Compares differences, because the first reading depends on how far the board's clock has
    // already run. They can be exact, since the ramp follows that clock and not the time the test
    // really takes.
    EXPECT_EQ(speeds[1] - speeds[0], 50) << "one interval of the board's clock between samples";
    EXPECT_EQ(speeds[2] - speeds[1], 50);
}

TEST(BoardctlWatchTest, NamedAndHiddenItems)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> ids;
    };
    // The --all case has one id more than the default list: the hidden 0x06030015. Named items may
    // lie outside even that list, as LED does. They come in the order given, and "cpu fan" finds
    // "CPU Fan" whatever the case.
    const Case cases[] = {
        {{"watch", "--all"}, {"0x06010010", "0x06030011", "0x06040013", "0x06020014", "0x06030015"}},
        {{"watch", "LED", "cpu fan"}, {"0x11070031", "0x06040013"}},
        {{"watch", "Item flag"}, {"0x00060001"}},
    };
    for (const Case &c : cases) {
        // Puts --json before the command and --count after it, so options are accepted on both
        // sides.
        std::vector<std::string> args{"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--count", "1"});
        const RunResult r = RunFake(args);
        ASSERT_EQ(r.code, 0) << c.args.back() << r.err;
        const json sample = json::parse(r.out);
        std::vector<std::string> ids;
        for (const json &item : sample["items"])
            ids.push_back(item["id"]);
        EXPECT_EQ(ids, c.ids) << c.args.back();
    }
}

// An item that cannot be read shows FAILED in its row and does not end the watch: the fan beside
// it is still read, the second sample follows and the exit code is 0.
TEST(BoardctlWatchTest, TextSamplesFollowEachOtherOffATerminal)
{
    const RunResult r = RunFake({"watch", "--count", "2", "--interval", "0.01", "CPU Fan", "Failing"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> expected{
        "sample 1, every 0.01 s",
        "ID NAME VALUE",
        "0x06040013 CPU Fan 1200 rpm",
        "0x0B080052 Failing FAILED",
        "",
        "sample 2, every 0.01 s",
        "ID NAME VALUE",
        "0x06040013 CPU Fan 1200 rpm",
        "0x0B080052 Failing FAILED",
    };
    EXPECT_EQ(SqueezedLines(r.out), expected);
    // No escape byte at all: the output goes to a file here, where cursor movements would only be
    // clutter.
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
}

TEST(BoardctlWatchTest, OnATerminalEachSampleRedrawsTheLast)
{
    const RunResult r = RunOnTerminal(
        {"--module", FAKE_PLUGIN, "watch", "--count", "3", "--interval", "0", "CPU Fan", "LED"});
    ASSERT_EQ(r.code, 0) << r.out;
    // Heading and two rows under the table's header: four lines up, then
    // clear to the end of the screen, before samples 2 and 3.
    const std::string redraw = "\x1B[4A\x1B[J";
    // Three samples need two redraws. The second search starts one past the first match, so that
    // it cannot find the same one again.
    const size_t first = r.out.find(redraw);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(redraw, first + 1), std::string::npos) << r.out;
    // The new sample must begin right where the redraw ends, 7 bytes after its start: four for the
    // cursor movement and three for the clearing.
    EXPECT_EQ(r.out.find("sample 2"), r.out.find(redraw) + redraw.size()) << r.out;
    // The hint about Ctrl-C belongs to the terminal; the headings written to a file have none.
    EXPECT_NE(r.out.find("sample 3, every 0 s (Ctrl-C ends)"), std::string::npos) << r.out;
}

// Ctrl-C ends a watch between samples: what was sampled is out, exit 0.
TEST(BoardctlWatchTest, InterruptEndsTheWatchCleanly)
{
    // The interrupt comes during the 60 s pause after the first sample.
    const RunResult r = RunInterruptedAfterFirstLine(
        {"--module", FAKE_PLUGIN, "--json", "watch", "--interval", "60", "CPU Fan"});
    // ExitCode returns 128 plus the signal for a killed child, so a watch that did not handle
    // SIGINT would give 130 here.
    ASSERT_LT(r.code, 128) << "ended by signal " << r.code - 128;
    EXPECT_EQ(r.code, 0);
    // The whole output must parse as one object, so neither a second sample nor a broken-off one
    // follows the first.
    EXPECT_EQ(json::parse(r.out)["sample"], 1);
}

// Every signal that ends a watch between samples has its documented code:
// Ctrl-C 0 (the way to end a watch without --count), a hang-up 129, a
// polite kill 143; the samples taken are out whole.
TEST(BoardctlWatchTest, EachSignalEndsTheWatchWithItsCode)
{
    const struct {
        int signal;
        int code;
    } cases[] = {{SIGINT, 0}, {SIGHUP, 129}, {SIGTERM, 143}};
    for (const auto &c : cases) {
        const RunResult r = RunInterruptedAfterFirstLine(
            {"--module", FAKE_PLUGIN, "--json", "watch", "--interval", "60", "CPU Fan"}, c.signal);
        // An exit with the code, not a death by the signal (which a shell
        // would show as the same number).
        EXPECT_EQ(r.signal, 0) << "ended by signal " << c.signal;
        EXPECT_EQ(r.code, c.code) << "signal " << c.signal;
        EXPECT_EQ(json::parse(r.out)["sample"], 1) << "signal " << c.signal;
    }
}

// A block item shows its parts in every form of watch, as get and list show
// them, not the failure of a get without a block.
TEST(BoardctlWatchTest, BlockItemsShowTheirPartsInEveryForm)
{
    const std::vector<std::string> items{"Global Core SVID Voltage", "does pmic exist"};
    std::vector<std::string> args = items;
    args.insert(args.begin(), "watch");
    args.insert(args.end(), {"--count", "1", "--interval", "0"});
    const RunResult text = RunFake(args);
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("offset -50 mV, target 250 mV, mode 0"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("BUFFER_TOO_SMALL"), std::string::npos) << text.out;

    std::vector<std::string> csvArgs = args;
    csvArgs.push_back("--csv");
    const RunResult csv = RunFake(csvArgs);
    ASSERT_EQ(csv.code, 0) << csv.err;
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 2u) << csv.out;
    EXPECT_NE(lines[1].find(",\"offset -50 mV, target 250 mV, mode 0\","), std::string::npos) << lines[1];
    EXPECT_EQ(lines[1].find(",255"), std::string::npos) << lines[1];

    std::vector<std::string> jsonArgs = args;
    jsonArgs.insert(jsonArgs.begin(), "--json");
    const RunResult machine = RunFake(jsonArgs);
    ASSERT_EQ(machine.code, 0) << machine.err;
    const json sample = json::parse(machine.out);
    for (const json &item : sample["items"]) {
        EXPECT_EQ(item["get"]["result_name"], "OK") << item.dump();
        EXPECT_FALSE(item["get"]["block"]["parts"].empty()) << item.dump();
    }
    // The same parts as get gives.
    const RunResult get = RunFake({"--json", "get", items[0]});
    ASSERT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(sample["items"][0]["get"]["block"], json::parse(get.out)["get"]["block"]);
}

// For logging: a header naming each item with its unit, then one row per
// sample with its time and each value as a number in that unit.
TEST(BoardctlWatchTest, CsvHeaderAndOneRowPerSample)
{
    // The doubled backslash makes the third name contain the visible characters \x1B, not an
    // escape byte. The header below has to show it in the same form.
    const RunResult r =
        RunFake({"watch", "CPU Fan", "Vcore", "Evil\\x1B[2J", "--csv", "--count", "3", "--interval", "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    // An item with a unit has it in parentheses after the name; the last one has none, so its
    // column ends with the name.
    EXPECT_EQ(lines[0], "time,sample,0x06040013 CPU Fan (rpm),0x06020014 Vcore (mV),0x0B080056 Evil\\x1B[2J");
    // The match must cover the whole line, so an extra column or a unit behind a number fails. The
    // one group captures the sample number.
    const std::regex row(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,(\d+),1200,1234\.5,3)");
    for (size_t i = 1; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, row)) << lines[i];
        EXPECT_EQ(match[1], std::to_string(i));
    }
    // Each option asks for a different output format, so giving both is a usage error with exit 2.
    EXPECT_EQ(RunFake({"--json", "watch", "--csv", "--count", "1"}).code, 2);
}

TEST(BoardctlWatchTest, JsonLinesCarryTheTime)
{
    const RunResult r = RunFake({"watch", "CPU Fan", "--json", "--count", "2", "--interval", "0"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string &line : Lines(r.out)) {
        const json sample = json::parse(line);
        // The time has the same form as in the CSV rows: UTC with milliseconds, such as
        // 2000-01-02T03:04:05.678Z.
        EXPECT_TRUE(std::regex_match(sample["time"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
            << line;
    }
}

// Exit 4 stands for an item that is not found, exit 2 for an argument that is not accepted. Most
// of the bad arguments come without a valid --count, so they have to be refused before sampling
// starts, or the watch would go on without end.
TEST(BoardctlWatchTest, Errors)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *message;
    };
    // The usual number parsers accept nan and inf, so these need a refusal of their own beside
    // plain text such as abc. 86401 is the first whole number above the upper limit of 86400,
    // which is one day.
    const Case cases[] = {
        {{"watch", "Nothing", "--count", "1"}, 4, "boardctl: no item has the id or name 'Nothing'\n"},
        {{"watch", "--interval", "-1"}, 2, "--interval"},
        {{"watch", "--count", "x"}, 2, "'x' is not a whole number of samples"},
        {{"watch", "--count", "0"}, 2, "the count must be at least 1"},
        {{"watch", "--interval", "nan"}, 2, "'nan' is not a number of seconds"},
        {{"watch", "--interval", "inf"}, 2, "'inf' is not a number of seconds"},
        {{"watch", "--interval", "abc"}, 2, "'abc' is not a number of seconds"},
        {{"watch", "--interval", "86401"}, 2, "'86401' seconds is outside 0..86400"},
    };
    for (const Case &c : cases) {
        const RunResult r = RunFake(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[1] << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[1] << r.err;
    }
    // The product's readings are all hidden until its sensors exist.
    const RunResult none = RunBoardctl({"watch", "--count", "1", "--module", LINUX_KERNEL32});
    // Nothing to sample has its own code, 3, apart from the 4 for a name that matches no item.
    EXPECT_EQ(none.code, 3) << none.err;
}

} // namespace
} // namespace boardctl_test
