// Items that exchange a data block: set builds the block from KEY=VALUE
// words in units and the fake plug-in traces every word it received; get
// shows the parts of the block the item wrote.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

using nlohmann::json;

// One set command that must succeed, with the exact trace the fake item should leave.
struct BlockSetCase {
    const char *what;
    std::vector<std::string> args;     // after "set"
    std::vector<std::string> received; // trace lines of the item, in order
};

// GoogleTest finds this overload by argument type and shows the description for a case instead of
// its raw bytes.
void PrintTo(const BlockSetCase &c, std::ostream *os)
{
    *os << c.what;
}

// The item's own trace lines, without the plug-in's load lines.
std::vector<std::string> ItemLines(const std::string &err)
{
    // Only lines beginning with "fake: " are kept, less the register and load ones, so other
    // messages on standard error do not disturb the comparison.
    std::vector<std::string> lines;
    for (const std::string &line : Lines(err)) {
        if (line.starts_with("fake: ") && !line.starts_with("fake: register") &&
            !line.starts_with("fake: load"))
            lines.push_back(line);
    }
    return lines;
}

class BoardctlBlockSetTest : public ::testing::TestWithParam<BlockSetCase> {};

TEST_P(BoardctlBlockSetTest, TheWordsReachTheItemAsItsBlock)
{
    const BlockSetCase &c = GetParam();
    // --trace is a global option and goes before the command; it produces the lines ItemLines
    // picks out.
    std::vector<std::string> args{"--trace", "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunFake(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // The whole list is compared, so an extra word, a missing one or a changed order fails as well
    // as a wrong value.
    EXPECT_EQ(ItemLines(r.err), c.received) << r.err;
    EXPECT_NE(r.out.find(": OK"), std::string::npos) << r.out;
}

// In the trace, pair 0 is the offset, 1 the target and 2 the mode. 1.2 V is 1200 - 250 = 950 and
// -20 mV is -20 + 999 = 979, while an offset of 0 is 999. MODE shows that keys may be in upper
// case. A switch command without a mode traces 255 for it, and a source given by name arrives as
// its id.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BoardctlBlockSetTest,
    ::testing::Values(
        // Offset -999..999 mV is index offset + 999; target from 250 mV.
        BlockSetCase{"voltage parts in units, in the order given",
                     {"Global Core SVID Voltage", "target=1.2V", "offset=-20mV", "MODE=1"},
                     {"fake: voltage pair 1 950", "fake: voltage pair 0 979", "fake: voltage pair 2 1"}},
        BlockSetCase{
            "one voltage part", {"Global Core SVID Voltage", "offset=0"}, {"fake: voltage pair 0 999"}},
        BlockSetCase{"switch off in PWM mode, the 18 bytes the item reports",
                     {"CPU Fan Low Speed Control Switch", "switch=off", "mode=PWM"},
                     {"fake: switch 0 mode 1 block 18"}},
        BlockSetCase{"switch on, the pins left alone",
                     {"CPU Fan Low Speed Control Switch", "switch=on"},
                     {"fake: switch 1 mode 255 block 18"}},
        BlockSetCase{"fed temperatures in degrees",
                     {"SIO Fan Source", "1=45C", "fan2=40", "4=39.0\u00B0C"},
                     {"fake: feed fan 1 temperature 45", "fake: feed fan 2 temperature 40",
                      "fake: feed fan 4 temperature 39"}},
        BlockSetCase{"sources by name and by id",
                     {"BREEZE Multi Source Switch", "fan=3", "source=cpu temperature", "source=0x0406002C"},
                     {"fake: fan 3 source 06030011", "fake: fan 3 source 0406002C"}}));

// One command line that must be refused. Unlike in BlockSetCase, args holds the command itself,
// because get is tested here too.
struct BlockRefusal {
    const char *what;
    std::vector<std::string> args;
    int code;
    const char *says;
};

void PrintTo(const BlockRefusal &c, std::ostream *os)
{
    *os << c.what;
}

class BoardctlBlockRefusalTest : public ::testing::TestWithParam<BlockRefusal> {};

// Nothing reaches the item when the words do not make a block.
TEST_P(BoardctlBlockRefusalTest, SaysWhyAndSendsNothing)
{
    const BlockRefusal &c = GetParam();
    // Tracing stays on so that a word that did reach the item would show up in the check for an
    // empty list below.
    std::vector<std::string> args{"--trace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunFake(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(ItemLines(r.err), std::vector<std::string>{}) << r.err;
}

// Many cases sit just past a limit: 1000 mV after 999, mode 2 after 1, fan 256 after 255, sixteen
// sources after fifteen. 0xFFFFFFFF marks the end of a source list, so it cannot be sent as a
// source. Exit code 4 is for words that do not fit the item; code 2 is for --raw on a block and
// for a second value to a plain item.
INSTANTIATE_TEST_SUITE_P(
    Words, BoardctlBlockRefusalTest,
    ::testing::Values(
        BlockRefusal{"offset beyond the range",
                     {"set", "Global Core SVID Voltage", "offset=1000mV"},
                     4,
                     "offset: '1000mV' is out of range"},
        BlockRefusal{"unknown part",
                     {"set", "Global Core SVID Voltage", "ratio=3"},
                     4,
                     "no part is named 'ratio' (keys: offset, target, mode)"},
        BlockRefusal{"a part twice",
                     {"set", "Global Core SVID Voltage", "mode=1", "mode=0"},
                     4,
                     "mode is given twice"},
        BlockRefusal{"mode past its count",
                     {"set", "Global Core SVID Voltage", "mode=2"},
                     4,
                     "mode: '2' is not one of 0..1"},
        BlockRefusal{"a word without =", {"set", "Global Core SVID Voltage", "-50mV"}, 4, "is not key=value"},
        BlockRefusal{"switch missing",
                     {"set", "CPU Fan Low Speed Control Switch", "mode=dc"},
                     4,
                     "switch=on or switch=off is required"},
        BlockRefusal{"temperature past a byte", {"set", "SIO Fan Source", "1=300C"}, 4, "fan 1:"},
        BlockRefusal{"fan past a byte", {"set", "SIO Fan Source", "256=40"}, 4, "is not a fan number 0..255"},
        BlockRefusal{"source that names no item",
                     {"set", "BREEZE Multi Source Switch", "fan=2", "source=Nothing"},
                     4,
                     "source: 'Nothing' is neither an item id nor an item's name"},
        BlockRefusal{"sixteen sources",
                     {"set", "BREEZE Multi Source Switch", "fan=2", "source=1", "source=2", "source=3",
                      "source=4", "source=5", "source=6", "source=7", "source=8", "source=9", "source=10",
                      "source=11", "source=12", "source=13", "source=14", "source=15", "source=16"},
                     4,
                     "at most 15 sources, not 16"},
        BlockRefusal{"the terminator as a source",
                     {"set", "BREEZE Multi Source Switch", "fan=2", "source=0xFFFFFFFF"},
                     4,
                     "it is not a source"},
        BlockRefusal{"raw words for a block",
                     {"set", "Global Core SVID Voltage", "offset=1", "--raw"},
                     2,
                     "--raw does not apply"},
        BlockRefusal{"two values for a plain item", {"set", "LED", "on", "off"}, 2, "takes one value, not 2"},
        BlockRefusal{"get of a list without its fan",
                     {"get", "BREEZE Multi Source Switch"},
                     4,
                     "takes one word: fan=N"},
        BlockRefusal{"get words for a plain item", {"get", "LED", "fan=1"}, 4, "takes no KEY=VALUE words"}));

// Reads blocks back as text and compares every output line, the heading included.
TEST(BoardctlBlockGetTest, PartsOfTheBlockInText)
{
    struct GetCase {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    // The two fan cases differ in what the fake holds. Fan 2 has two sources, and the second
    // prints its id alone, without a name. Fan 16 has none, so "(empty)" stands in place of the
    // whole table, its column heading too.
    const GetCase cases[] = {
        {{"get", "Global Core SVID Voltage"},
         {"0x030D0012 Global Core SVID Voltage:", "PART VALUE", " offset -50 mV", " target 250 mV",
          " mode 0"}},
        {{"get", "does pmic exist"},
         {"0x030E0019 does pmic exist:", "PART VALUE", " pmic 0x48 absent", " pmic 0x49 present",
          " pmic 0x4A absent", " pmic 0x4B present"}},
        {{"get", "BREEZE Multi Source Switch", "fan=2"},
         {"0x040D002B BREEZE Multi Source Switch (fan=2):", "PART VALUE",
          " source 1 0x06030011 CPU Temperature", " source 2 0x0406002C"}},
        {{"get", "BREEZE Multi Source Switch", "fan=16"},
         {"0x040D002B BREEZE Multi Source Switch (fan=16):", " (empty)"}},
    };
    // Each case has the item's name as its second word, which is why args[1] can label a failure.
    for (const GetCase &c : cases) {
        const RunResult r = RunFake(c.args);
        ASSERT_EQ(r.code, 0) << c.args[1] << r.err;
        EXPECT_EQ(SqueezedLines(r.out), c.lines) << r.out;
    }
}

// JSON gives a part both as the raw word and as a value in units, so a script needs no knowledge
// of the encoding.
TEST(BoardctlBlockGetTest, JsonPartsCarryRawWordsAndValuesInUnits)
{
    const RunResult r = RunFake({"--json", "get", "Global Core SVID Voltage"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json answer = json::parse(r.out);
    const json &block = answer["get"]["block"];
    EXPECT_EQ(block["length"], 88);
    // An assertion, because the lines below index into the parts and would be meaningless with
    // fewer.
    ASSERT_EQ(block["parts"].size(), 3u) << r.out;
    EXPECT_EQ(block["parts"][0]["key"], "offset");
    // The raw index and the value must agree: 949 - 999 = -50 mV, the offset the text output
    // shows.
    EXPECT_EQ(block["parts"][0]["raw"], 949);
    EXPECT_EQ(block["parts"][0]["value"]["number"], -50.0);
    EXPECT_EQ(block["parts"][0]["value"]["unit"], "mV");
    EXPECT_EQ(block["parts"][2]["text"], "0");

    const RunResult set = RunFake({"--json", "set", "SIO Fan Source", "1=45C"});
    ASSERT_EQ(set.code, 0) << set.err;
    // A set reports the words it sent: fan 1, 45 degrees, then 4294967295, which is 0xFFFFFFFF and
    // ends the list.
    EXPECT_EQ(json::parse(set.out)["set"]["block"]["words"], json::parse("[1, 45, 4294967295]")) << set.out;
}

} // namespace
} // namespace boardctl_test
