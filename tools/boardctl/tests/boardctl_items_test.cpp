// boardctl's item commands as a user meets them: list, describe, get and
// set over the fake plug-in on the simulated board, text and JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

using nlohmann::json;

// Pins the whole table, so a new item in the fake plug-in, a changed order or a changed value
// format shows up here. Items whose get fails keep their row with the answer's name as the value,
// and the command still ends with 0.
TEST(BoardctlListTest, ShowsTheShownItemsInRegistrationOrder)
{
    const TempFolder dir;
    const RunResult r = RunFake({"--board", dir.Write("hot.json", TemperatureProfile(655)).string(), "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Runs of spaces are squeezed to one before the comparison, so column widths may change
    // without touching this list. A dash stands for an item without flags.
    const std::vector<std::string> expected{
        "ID GROUP NAME FLAGS VALUE",
        "0x06010010 monitor CPU Frequency MONITOR 4800.000 MHz",
        "0x06030011 monitor CPU Temperature MONITOR|DIRECT 65.5 \u00B0C",
        "0x06040013 monitor CPU Fan MONITOR 1200 rpm",
        "0x06020014 monitor Vcore MONITOR 1234.5 mV",
        "0x03020020 overclocking Vcore Offset - 0 mV [default]",
        "0x03010011 overclocking BCLK Frequency DIRECT 100.000 MHz [default]",
        "0x03020019 overclocking Memory Controller Voltage DIRECT 1116.00 mV [default]",
        "0x06040022 monitor Pump Speed - 800 rpm",
        "0x10070030 boot Fan Mode - Auto [default]",
        "0x10080032 boot Boot Mode - S\\xFBr",
        "0x11070031 watchdog LED - on",
        "0x0B080050 power Dup - 1",
        "0x0B080051 power dup - 2",
        "0x0B080056 power Evil\\x1B[2J - 3",
        "0x0B080052 power Failing - FAILED",
        "0x0B080053 power Unsupported - UNSUPPORTED",
        "0x0B080054 power Not Handled - NOT_HANDLED",
        "0x0B080055 power Block - BUFFER_TOO_SMALL",
        "0x030D0012 overclocking Global Core SVID Voltage DIRECT offset -50 mV, target 250 mV, mode 0",
        "0x040D001D fan CPU Fan Low Speed Control Switch DIRECT UNSUPPORTED",
        "0x04060022 fan SIO Fan Source DIRECT UNSUPPORTED",
        "0x040D002B fan BREEZE Multi Source Switch DIRECT (per fan: get ITEM fan=N)",
    };
    EXPECT_EQ(SqueezedLines(r.out), expected);
    // Columns line up: every value starts where the header's VALUE does.
    const std::vector<std::string> lines = Lines(r.out);
    EXPECT_EQ(lines[3].substr(lines[0].find("VALUE")), "1200 rpm");
}

// Looks up single rows and the total, as the shown items are pinned by the test above.
TEST(BoardctlListTest, AllAddsTheHiddenItems)
{
    const RunResult r = RunFake({"list", "--all"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = SqueezedLines(r.out);
    // The hidden item comes first because it is registered first: --all keeps the registration
    // order and does not append the hidden items at the end.
    EXPECT_EQ(lines.at(1), "0x00060001 module Item flag HIDDEN 64");
    EXPECT_TRUE(Contains(lines, "0x06030015 monitor Temp\\xE9rature HIDDEN|MONITOR 42.0 \u00B0C")) << r.out;
    // This item has no name, so after squeezing its flags follow the group directly. The bit
    // without a name is written as a hexadecimal word beside HIDDEN.
    EXPECT_TRUE(Contains(lines, "0x13FF0040 led HIDDEN|0x00000010 7")) << r.out;
    // 27 lines are the header and 26 items: the 22 of the plain list and 4 hidden ones.
    EXPECT_EQ(lines.size(), 27u) << r.out;
}

// An ESC byte in an item's name could drive the user's terminal, so each command that prints names
// has to escape it.
TEST(BoardctlListTest, TextNeverCarriesControlBytes)
{
    for (const char *command : {"list", "describe", "get"}) {
        // list takes no item and gets --all to include everything; the other two are given the id
        // of the item whose name holds the ESC byte.
        std::vector<std::string> args{command};
        if (std::string(command) == "list")
            args.push_back("--all");
        else
            args.push_back("0x0B080056");
        const RunResult r = RunFake(args);
        ASSERT_EQ(r.code, 0) << command << r.err;
        EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << command;
        // The byte has to appear in its escaped form. Without this check, dropping it silently
        // would pass as well.
        EXPECT_NE(r.out.find("Evil\\x1B[2J"), std::string::npos) << command << r.out;
    }
}

// Names are bytes: JSON carries the escaped text, the same as the text
// output, so non-UTF-8 names cannot break it and nothing is lost; an item
// without a name has null.
TEST(BoardctlJsonTest, NamesEscapedLosslesslyOrNull)
{
    const RunResult r = RunFake({"--json", "list", "--all"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The parser rejects strings that are not valid UTF-8, so a raw \xE9 byte from a name would
    // already fail here.
    const json list = json::parse(r.out);
    // Keyed by id, since a name may be missing, as with 0x13FF0040 below.
    std::map<std::string, json> byId;
    for (const json &item : list["items"])
        byId[item["id"]] = item;
    EXPECT_EQ(byId["0x06030015"]["name"], "Temp\\xE9rature");
    EXPECT_EQ(byId["0x0B080056"]["name"], "Evil\\x1B[2J");
    // A raw string passes its backslashes on to the JSON parser, which halves them. "S\\xFBr"
    // becomes S\xFBr, and the four in "Back\\\\slash" become two: a backslash in a name is itself
    // doubled, which keeps the escaping reversible.
    EXPECT_EQ(byId["0x10080032"]["options"], json::parse(R"(["Normal", "S\\xFBr", "Back\\\\slash"])"));
    EXPECT_EQ(byId["0x10080032"]["get"]["value"]["option"], "S\\xFBr");
    const json &unnamed = byId["0x13FF0040"];
    EXPECT_TRUE(unnamed["name"].is_null()) << unnamed;
    EXPECT_TRUE(unnamed["descriptor"]["name"].is_null()) << unnamed;
    // Flag bits without a name show as a hexadecimal word.
    EXPECT_EQ(unnamed["flags"], json::parse(R"(["HIDDEN", "0x00000010"])"));
    // The descriptor keeps the flag word as a number. 0x40000010 is HIDDEN, 0x40000000, and the
    // nameless bit 0x10 that the list of names above shows separately.
    EXPECT_EQ(unnamed["descriptor"]["flags"], 0x40000010u);

    // Feeds the escaped text back in as the key: what the tool prints for a name can be copied to
    // find the same item.
    const RunResult describe = RunFake({"--json", "describe", "Temp\\xE9rature"});
    ASSERT_EQ(describe.code, 0) << describe.err;
    EXPECT_EQ(json::parse(describe.out)["descriptor"]["name"], "Temp\\xE9rature");
}

// Output that varied, through an address or an unordered container for instance, would break
// comparing two listings. Both the default plug-in and the fake one are run twice.
TEST(BoardctlJsonTest, ListIsTheSameBytesOnEveryRun)
{
    const RunResult first = RunBoardctl({"--json", "list", "--all"});
    const RunResult second = RunBoardctl({"--json", "list", "--all"});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    const RunResult fakeFirst = RunFake({"--json", "list", "--all"});
    const RunResult fakeSecond = RunFake({"--json", "list", "--all"});
    ASSERT_EQ(fakeFirst.code, 0) << fakeFirst.err;
    EXPECT_EQ(fakeFirst.out, fakeSecond.out);
}

// Follows single items from the descriptor's raw words to the decoded number, unit and text.
TEST(BoardctlJsonTest, ValuesCarryRawNumberAndUnit)
{
    const RunResult r = RunFake({"--json", "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json list = json::parse(r.out);
    std::map<std::string, json> byName;
    for (const json &item : list["items"])
        byName[item["name"]] = item;
    // byName has one entry per distinct name, so equality with the count means that no two shown
    // items share a spelling. Dup and dup differ in case and are two keys.
    EXPECT_EQ(list["count"], byName.size());
    EXPECT_EQ(list["items"].size(), 22u) << "the items the text list shows";

    const json &bclk = byName["BCLK Frequency"];
    EXPECT_EQ(bclk["kind"], "range");
    EXPECT_EQ(bclk["flags"], json::parse(R"(["DIRECT"])"));
    EXPECT_EQ(bclk["unit"], "MHz");
    // The scale code is the top byte of the minimum word, a signed power of ten. 0xFF009C40 splits
    // into 0xFF, which is -1, and 0x009C40, which is 40000; a tenth of that is 4000 units of 0.01
    // MHz, or 40 MHz.
    EXPECT_EQ(bclk["scale"], -1);
    EXPECT_EQ(bclk["range"]["minimum"]["number"], 40.0);
    EXPECT_EQ(bclk["range"]["maximum"]["number"], 538.0);
    EXPECT_EQ(bclk["range"]["step"]["text"], "0.010 MHz");
    // Both ends count: from 40 to 538 MHz there are 49800 steps of 0.010 MHz, so 49801 values.
    EXPECT_EQ(bclk["range"]["count"], 49801);
    // raw is an index into the range and not a frequency: 40 MHz plus 6000 steps of 0.010 MHz is
    // 100 MHz.
    EXPECT_EQ(bclk["get"]["value"], json::parse(R"({"raw": 6000, "number": 100.0, "unit": "MHz",
                                                    "text": "100.000 MHz"})"));
    // The result is a set of bits. 1 is OK and 0x20 marks the default, so 0x21 is named OK+DEFAULT
    // and the default field is true.
    EXPECT_EQ(bclk["get"]["result"], 0x21);
    EXPECT_EQ(bclk["get"]["result_name"], "OK+DEFAULT");
    EXPECT_EQ(bclk["get"]["default"], true);
    // The descriptor shows the word undecoded, beside the decoded minimum above.
    EXPECT_EQ(bclk["descriptor"]["minimum"], 0xFF009C40u);

    const json &offset = byName["Vcore Offset"];
    EXPECT_EQ(offset["id"], "0x03020020");
    EXPECT_EQ(offset["range"]["minimum"]["number"], -500.0);
    EXPECT_EQ(offset["range"]["count"], 201);
    // The low 24 bits are signed: 0xFFFE0C is 500 below 0x1000000, so it reads as -500. The top
    // byte is 0, which means no scaling.
    EXPECT_EQ(offset["descriptor"]["minimum"], 0x00FFFE0Cu);
    EXPECT_EQ(offset["descriptor"]["step"], 5);
    EXPECT_EQ(offset["descriptor"]["count"], 201);
    EXPECT_EQ(offset["get"]["value"]["number"], 0.0);
    // Index 100 at 5 mV a step is 500 mV above the minimum of -500, which gives 0.
    EXPECT_EQ(offset["get"]["value"]["raw"], 100);
    EXPECT_EQ(offset["get"]["value"]["text"], "0 mV");

    const json &regulator = byName["Memory Controller Voltage"];
    // The minimum is 1006 mV and a step is 10 mV, so this value is the one at index 11.
    EXPECT_EQ(regulator["get"]["value"]["number"], 1116.0);
    EXPECT_EQ(regulator["range"]["step"]["number"], 10.0);

    const json &modes = byName["Fan Mode"];
    EXPECT_EQ(modes["kind"], "options");
    // An empty slot stays in the array as null. Were it left out, Auto would move to place 1 and
    // no longer match its raw value 2.
    EXPECT_EQ(modes["options"], json::parse(R"(["Manual", null, "Auto"])"));
    EXPECT_EQ(modes["descriptor"]["options"], modes["options"]);
    // The whole object is compared, so an extra field would fail. An option has no number or unit,
    // and both are present as null.
    EXPECT_EQ(modes["get"]["value"], json::parse(R"({"raw": 2, "number": null, "unit": null,
                                                     "text": "Auto", "option": "Auto"})"));

    EXPECT_EQ(byName["LED"]["get"]["value"]["on"], true);
    EXPECT_EQ(byName["CPU Fan"]["get"]["value"]["number"], 1200.0);
    EXPECT_EQ(byName["CPU Fan"]["get"]["value"]["unit"], "rpm");

    const json &failing = byName["Failing"];
    EXPECT_EQ(failing["get"]["result"], 0);
    EXPECT_EQ(failing["get"]["result_name"], "FAILED");
    // A failed get has no value key at all, so a reader has to look at the result before the
    // value.
    EXPECT_FALSE(failing["get"].contains("value"));
    EXPECT_EQ(byName["Not Handled"]["get"]["result"], -1);
}

// The ten words are the rows from id to upperLimit. name and options are pointers in the
// descriptor, and the table shows what they point to, because an address could differ from run to
// run. The key is given in lower case, while the heading keeps the item's own spelling.
TEST(BoardctlDescribeTest, DecodesAllTenWordsWithoutAddresses)
{
    const RunResult r = RunFake({"describe", "fan mode"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = SqueezedLines(r.out);
    const std::vector<std::string> expected{
        "0x10070030 Fan Mode",
        "WORD RAW MEANING",
        "id 0x10070030 group 0x10, type 0x07, number 0x0030",
        "name text \"Fan Mode\"",
        "flags 0x00000000 -",
        "defaultValue 0x00000002 Auto",
        "minimum 0x00000000 raw 0, scale code 0 (x1)",
        "step 0x00000000 0",
        "count 0x00000003 3",
        "options table 3 entries",
        " [0] Manual",
        " [1] null",
        " [2] Auto",
        "lowerLimit 0x00000000 0",
        "upperLimit 0x00000000 0",
        "kind option list of 3: one of Manual, Auto",
    };
    EXPECT_EQ(lines, expected);
}

// Decodes ranges with positive, negative and no scaling, then an item without a name.
TEST(BoardctlDescribeTest, RangesInTheirUnit)
{
    struct Case {
        const char *key;
        const char *idLine; // the unit follows the id's fields
        const char *minimumLine;
        const char *kindLine;
    };
    // The scale code is the top byte of the minimum word and the rest is the number. For the pump,
    // 0x02000005 is 5 with code 2, so 500 rpm, and 20 values at 100 rpm end at 500 + 19 * 100 =
    // 2400. For the memory controller, 0xFE0188F8 is 100600 with code -2, so 1006.00 mV, and 101
    // values at 10 mV end at 2006.
    const Case cases[] = {
        {"0x03020020", "id 0x03020020 group 0x03, type 0x02, number 0x0020 (mV)",
         "minimum 0x00FFFE0C raw -500, scale code 0 (x1)", "kind range of 201: -500..500 mV, step 5 mV"},
        {"BCLK Frequency", "id 0x03010011 group 0x03, type 0x01, number 0x0011 (MHz)",
         "minimum 0xFF009C40 raw 40000, scale code -1 (x0.1)",
         "kind range of 49801: 40.000..538.000 MHz, step 0.010 MHz"},
        {"pump speed", "id 0x06040022 group 0x06, type 0x04, number 0x0022 (rpm)",
         "minimum 0x02000005 raw 5, scale code 2 (x100)", "kind range of 20: 500..2400 rpm, step 100 rpm"},
        {"Memory Controller Voltage", "id 0x03020019 group 0x03, type 0x02, number 0x0019 (mV)",
         "minimum 0xFE0188F8 raw 100600, scale code -2 (x0.01)",
         "kind range of 101: 1006.00..2006.00 mV, step 10.00 mV"},
    };
    for (const Case &c : cases) {
        const RunResult r = RunFake({"describe", c.key});
        ASSERT_EQ(r.code, 0) << c.key << r.err;
        const std::vector<std::string> lines = SqueezedLines(r.out);
        EXPECT_TRUE(Contains(lines, c.idLine)) << c.key << "\n" << r.out;
        EXPECT_TRUE(Contains(lines, c.minimumLine)) << c.key << "\n" << r.out;
        EXPECT_TRUE(Contains(lines, c.kindLine)) << c.key << "\n" << r.out;
        // A range has no option table. The null pointer is printed as a zero word, which is the
        // same on every run, unlike an address.
        EXPECT_TRUE(Contains(lines, "options 0x00000000 null")) << c.key << "\n" << r.out;
    }
    const RunResult unnamed = RunFake({"describe", "0x13FF0040"});
    const std::vector<std::string> lines = SqueezedLines(unnamed.out);
    // Without a name the heading is the id alone, with no blank or placeholder behind it.
    EXPECT_EQ(lines.at(0), "0x13FF0040");
    EXPECT_TRUE(Contains(lines, "name 0x00000000 null")) << unnamed.out;
    EXPECT_TRUE(Contains(lines, "flags 0x40000010 HIDDEN|0x00000010")) << unnamed.out;
}

// The item record without a get: describe reads no value.
TEST(BoardctlDescribeTest, JsonIsTheItemRecord)
{
    const RunResult r = RunFake({"--json", "describe", "LED"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json item = json::parse(r.out);
    EXPECT_EQ(item["id"], "0x11070031");
    EXPECT_EQ(item["kind"], "switch");
    // The fields are cut from the id 0x11070031: the top byte 0x11 is the group, the next byte
    // 0x07 the type, and the low 16 bits 0x0031 the number.
    EXPECT_EQ(item["group"], 0x11);
    EXPECT_EQ(item["type"], 0x07);
    EXPECT_EQ(item["number"], 0x31);
    EXPECT_EQ(item["descriptor"].size(), 10u);
    EXPECT_FALSE(item.contains("get"));
}

TEST(BoardctlGetTest, ByIdDecimalIdOrName)
{
    // Four spellings of one item. 100925459 is 0x06040013 in decimal. Names are matched without
    // regard to case, and a group before a slash narrows the name to that group.
    for (const char *key : {"0x06040013", "100925459", "cpu FAN", "monitor/cpu fan"}) {
        const RunResult r = RunFake({"get", key});
        EXPECT_EQ(r.code, 0) << key << r.err;
        EXPECT_EQ(r.out, "0x06040013 CPU Fan: 1200 rpm\n") << key;
    }
    // The JSON of a get is the item's record itself, not an array holding one item, so the fields
    // are read from the top level.
    const RunResult machine = RunFake({"--json", "get", "bclk frequency"});
    ASSERT_EQ(machine.code, 0) << machine.err;
    const json item = json::parse(machine.out);
    EXPECT_EQ(item["id"], "0x03010011");
    EXPECT_EQ(item["flags"], json::parse(R"(["DIRECT"])"));
    EXPECT_EQ(item["get"]["value"]["raw"], 6000);
    EXPECT_EQ(item["get"]["value"]["text"], "100.000 MHz");
}

// Gives the same options before and after the command and expects identical output on both
// streams.
TEST(BoardctlGetTest, GlobalOptionsMayFollowTheCommand)
{
    const RunResult before = RunFake({"--json", "--trace", "get", "CPU Fan"});
    const RunResult after = RunFake({"get", "CPU Fan", "--json", "--trace"});
    ASSERT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.err, before.err);
    EXPECT_EQ(after.out, before.out);
    // Equal texts alone would not show that --json had any effect; reading the raw value out of
    // the parsed output does.
    EXPECT_EQ(json::parse(after.out)["get"]["value"]["raw"], 1200);
}

// What reached the item: the value word and operation bits its set callback
// traced.
struct SetCase {
    const char *what;
    std::vector<std::string> args;
    // A whole line of the trace. The id is in hexadecimal without 0x, the value in decimal, and
    // the operation is a sum of bits: 1 for --store, 2 for --apply, 3 for both and 0 for neither.
    const char *traced; // the fake plug-in's line
    // The answer up to its OK, ending in a newline that the test takes off before comparing.
    const char *out;
};

// Lets GoogleTest name the row by its description when it fails.
void PrintTo(const SetCase &c, std::ostream *os)
{
    *os << c.what;
}

class BoardctlSetTest : public ::testing::TestWithParam<SetCase> {};

// Checks both ends of the conversion: the word that reached the item's callback, seen through
// --trace, and the value as the tool words it for the user.
TEST_P(BoardctlSetTest, ValueInTheUnitReachesTheItem)
{
    const SetCase &c = GetParam();
    std::vector<std::string> args{"--trace", "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunFake(args);
    // A value the item does not answer back (the fake's items keep theirs)
    // did not take: its own exit code.
    const bool tookNot = r.out.find("; changed on the way") != std::string::npos ||
                         r.out.find("; not kept") != std::string::npos;
    // Either code is accepted as long as it agrees with the printed outcome. What these rows are
    // about is the value sent, not whether the fake item keeps it.
    ASSERT_EQ(r.code, tookNot ? 8 : 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(Contains(Lines(r.err), c.traced)) << c.what << "\n" << r.err;
    // The answer, then what the item answers when read again.
    const std::string answer = std::string(c.out).substr(0, std::string(c.out).size() - 1) + "; ";
    // Compares the beginning alone, which leaves the words about the read-back open. They are the
    // subject of BoardctlReadBackTest.
    EXPECT_EQ(r.out.substr(0, answer.size()), answer) << c.what;
}

// Ranges send an index: (102.5 - 40) / 0.01 is 6250, (250 + 500) / 5 is 150 and (1496 - 1006) / 10
// is 49. With --raw the given number is the index itself, so 0x10 is 16 and is shown as 40 + 16 *
// 0.01 = 40.160 MHz. An item without range or options takes the number as it is: 0x2A is 42.
INSTANTIATE_TEST_SUITE_P(
    Values, BoardctlSetTest,
    ::testing::Values(SetCase{"MHz with a fraction",
                              {"BCLK Frequency", "102.5MHz", "--store"},
                              "fake: set 03010011 value 6250 operation 1",
                              "0x03010011 BCLK Frequency: set 102.500 MHz (store): OK\n"},
                      SetCase{"kHz",
                              {"BCLK Frequency", "102500kHz", "--store", "--apply"},
                              "fake: set 03010011 value 6250 operation 3",
                              "0x03010011 BCLK Frequency: set 102.500 MHz (store+apply): OK\n"},
                      SetCase{"the shown unit without a suffix",
                              {"BCLK Frequency", "40", "--apply"},
                              "fake: set 03010011 value 0 operation 2",
                              "0x03010011 BCLK Frequency: set 40.000 MHz (apply): OK\n"},
                      SetCase{"negative millivolts",
                              {"Vcore Offset", "-500mV", "--store"},
                              "fake: set 03020020 value 0 operation 1",
                              "0x03020020 Vcore Offset: set -500 mV (store): OK\n"},
                      SetCase{"volts",
                              {"Vcore Offset", "0.25V", "--store"},
                              "fake: set 03020020 value 150 operation 1",
                              "0x03020020 Vcore Offset: set 250 mV (store): OK\n"},
                      SetCase{"hundredths of a millivolt behind the scale code",
                              {"Memory Controller Voltage", "1.496V", "--store"},
                              "fake: set 03020019 value 49 operation 1",
                              "0x03020019 Memory Controller Voltage: set 1496.00 mV (store): OK\n"},
                      SetCase{"switch off",
                              {"LED", "OFF", "--store"},
                              "fake: set 11070031 value 0 operation 1",
                              "0x11070031 LED: set off (store): OK\n"},
                      SetCase{"switch by id to 0, applied only",
                              {"0x11070031", "0", "--apply"},
                              "fake: set 11070031 value 0 operation 2",
                              "0x11070031 LED: set off (apply): OK\n"},
                      SetCase{"option by name, any case",
                              {"fan mode", "MANUAL", "--store"},
                              "fake: set 10070030 value 0 operation 1",
                              "0x10070030 Fan Mode: set Manual (store): OK\n"},
                      SetCase{"option by name, stored and applied",
                              {"fan mode", "MANUAL", "--store", "--apply"},
                              "fake: set 10070030 value 0 operation 3",
                              "0x10070030 Fan Mode: set Manual (store+apply): OK\n"},
                      SetCase{"option by its escaped name",
                              {"Boot Mode", "s\\xFBr", "--store"},
                              "fake: set 10080032 value 1 operation 1",
                              "0x10080032 Boot Mode: set S\\xFBr (store): OK\n"},
                      SetCase{"raw index of a range",
                              {"BCLK Frequency", "0x10", "--raw", "--store"},
                              "fake: set 03010011 value 16 operation 1",
                              "0x03010011 BCLK Frequency: set 40.160 MHz (store): OK\n"},
                      SetCase{"raw index of an option",
                              {"Fan Mode", "2", "--raw", "--store"},
                              "fake: set 10070030 value 2 operation 1",
                              "0x10070030 Fan Mode: set Auto (store): OK\n"},
                      SetCase{"plain value in hexadecimal",
                              {"0x0B080050", "0x2A", "--store"},
                              "fake: set 0B080050 value 42 operation 1",
                              "0x0B080050 Dup: set 42 (store): OK\n"}));

TEST(BoardctlSetNoBitsTest, NeitherFlagSaysNothingIsKeptAndSendsNoBits)
{
    const RunResult r = RunFake({"--trace", "set", "LED", "off"});
    // The item still answers on after being set to off, but since nothing was asked to be kept
    // this is no failure and the code is 0, not 8.
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> err = Lines(r.err);
    EXPECT_TRUE(
        Contains(err, "boardctl: neither --store nor --apply given: nothing will be stored or applied"))
        << r.err;
    // The set is still sent to the item, with no operation bit: leaving out both flags does not
    // turn it into a dry run inside the tool.
    EXPECT_TRUE(Contains(err, "fake: set 11070031 value 0 operation 0")) << r.err;
    EXPECT_EQ(
        r.out,
        "0x11070031 LED: set off (no store, no apply): OK; nothing stored or applied; the item answers on\n");
}

struct ReadBackCase {
    const char *what;
    std::vector<std::string> args; // after "set", with a fresh state folder
    // The word in the JSON field readback.outcome. The test also derives the exit code from it: 8
    // for "changed" and "not kept", 0 for the others.
    const char *outcome;
    const char *says; // a part of the answer's line
    // Compared in both directions: a warning that is missing fails, and so does one given for an
    // ordinary store.
    bool warned;      // said on standard error as well
};

// Names a failing read-back row by its description.
void PrintTo(const ReadBackCase &c, std::ostream *os)
{
    *os << c.what;
}

// These rows go through RunBoardctl without the fake plug-in, as they need items that are backed
// by firmware variables.
class BoardctlReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

// After a set the item is read again: the answer says what happened, from
// the item and, on the simulated board, from the firmware variables.
TEST_P(BoardctlReadBackTest, SetSaysWhatHappened)
{
    const ReadBackCase &c = GetParam();
    const TempFolder dir;
    // The path has to stay the second word, because the JSON run below replaces args[1]. The
    // folder itself does not exist yet, so the run starts from the board's defaults.
    std::vector<std::string> args{"--state", (dir.Path() / "state").string(), "set"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = RunBoardctl(args);
    // A value that did not take as sent has its own exit code.
    const int code = std::string(c.outcome) == "changed" || std::string(c.outcome) == "not kept" ? 8 : 0;
    ASSERT_EQ(r.code, code) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Both sides are truth values, so the text must be on stderr exactly when the row says warned.
    EXPECT_EQ(r.err.find(c.says) != std::string::npos, c.warned) << r.err;

    args.push_back("--json");
    // The second run needs a folder of its own. With the first one it would find the value already
    // stored, and a row expecting "1 -> 0" would fail.
    const TempFolder again;
    args[1] = (again.Path() / "state").string();
    const RunResult j = RunBoardctl(args);
    ASSERT_EQ(j.code, code) << j.err;
    const json answer = json::parse(j.out);
    EXPECT_EQ(answer["set"]["readback"]["outcome"], c.outcome) << j.out;
    // The JSON carries the same sentence as the text output, so one expected text serves both
    // runs.
    EXPECT_NE(answer["set"]["readback"]["text"].get<std::string>().find(c.says), std::string::npos) << j.out;
}

// 256 is 0x100, and a one-byte field keeps its low byte, which is 0, hence "now holds 0" and exit
// code 8. The C states setting starts at 1 in a fresh folder, so storing 0 reports 1 -> 0 and
// storing 1 reports "already stored". A stored value may wait for the next start while the item
// still answers the old one; that counts as stored, with code 0.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, BoardctlReadBackTest,
    ::testing::Values(
        ReadBackCase{"a value masked by a one-byte field",
                     {"CPU C states", "256", "--store"},
                     "changed",
                     "changed on the way: 256 does not fit CpuSetup.CPU C states (1 byte), which now holds 0",
                     true},
        ReadBackCase{
            "a stored value",
            {"CPU C states", "0", "--store"},
            "stored",
            "stored for the next start (CpuSetup.CPU C states 1 -> 0); the item answers 0 [default] now",
            false},
        ReadBackCase{"stored for the next start, the item answering the old value",
                     {"Set Turbo Profile", "2", "--store"},
                     "stored",
                     "Turbo profile 0 -> 2",
                     false},
        ReadBackCase{"the stored value again",
                     {"CPU C states", "1", "--store"},
                     "stored",
                     "already stored; the item answers 1",
                     false},
        ReadBackCase{"neither bit",
                     {"CPU C states", "0"},
                     "nothing",
                     "nothing stored or applied; the item answers",
                     false}));

// A store the firmware did not keep (the graphics regulator voltage is
// applied to the regulator, never stored): the set answered OK but did not
// take, so exit 8, in text and JSON.
TEST(BoardctlReadBackTest, AStoreNotKeptEndsWithItsOwnCode)
{
    // One folder serves both runs here, unlike in the test above: the store leaves no variable
    // changed, so the second run meets the same state as the first.
    const TempFolder dir;
    const std::string state = (dir.Path() / "state").string();
    const RunResult r = RunBoardctl({"--state", state, "set", "CPU Graphics Voltage", "1000", "--store"});
    EXPECT_EQ(r.code, 8) << r.err;
    // The warning gives the value the item answers, 970 mV, beside the 1000 that was asked for,
    // and it is on stderr, where it is seen even when the output is redirected.
    EXPECT_NE(
        r.err.find("0x03020061 CPU Graphics Voltage: not kept: no firmware variable changed, and the item "
                   "answers 970 mV"),
        std::string::npos)
        << r.err;
    const RunResult j =
        RunBoardctl({"--state", state, "--json", "set", "CPU Graphics Voltage", "1000", "--store"});
    EXPECT_EQ(j.code, 8) << j.err;
    EXPECT_EQ(json::parse(j.out)["set"]["readback"]["outcome"], "not kept") << j.out;
}

// Without --state the simulated board keeps nothing between runs: a store
// says so, and the next run indeed shows the old value.
TEST(BoardctlReadBackTest, AStoreWithoutAStateFolderSaysItLastsThisRunOnly)
{
    const RunResult r = RunBoardctl({"set", "CPU C states", "0", "--store"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("stored for this run only (the simulated board keeps nothing between runs without "
                         "--state) (CpuSetup.CPU C states 1 -> 0)"),
              std::string::npos)
        << r.out;
    // The wording used with a state folder must not appear, as it would promise a value that is
    // gone when the run ends.
    EXPECT_EQ(r.out.find("for the next start"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("note: without --state the simulated board keeps nothing between runs"),
              std::string::npos)
        << r.err;
    // A second run of the tool reads 1 again, although the first one reported 1 -> 0.
    EXPECT_EQ(RunBoardctl({"get", "CPU C states"}).out, "0x0B070061 CPU C states: 1\n");
}

// The typed 100.01 has to be the value reported: index 6001, as (100.01 - 40) / 0.01.
TEST(BoardctlSetJsonTest, ReportsTheValueAndOperations)
{
    const RunResult r = RunFake({"--json", "set", "BCLK Frequency", "100.01", "--store"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Copies the member out of the parsed document. A reference would dangle, because the document
    // is a temporary that ends with this statement.
    const json set = json::parse(r.out)["set"];
    EXPECT_EQ(set["result"], 1);
    EXPECT_EQ(set["value"]["raw"], 6001);
    // An exact comparison of doubles: the tool has to print the number so that it reads back as
    // the double nearest to 100.01, with no error left over from adding up steps.
    EXPECT_EQ(set["value"]["number"], 100.01);
    EXPECT_EQ(set["value"]["text"], "100.010 MHz");
    EXPECT_EQ(set["operation"], json::parse(R"(["store"])"));
}

// A plug-in writes its debug output in pieces that need not match lines. The tool has to join and
// split them, so the test checks fixed positions and not mere presence.
TEST(BoardctlTraceTest, ModuleTextsBecomeLinesInOrder)
{
    const RunResult r = RunFake({"--trace", "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> err = Lines(r.err);
    // Guards the indexing below, which goes up to err[22].
    ASSERT_GE(err.size(), 23u) << r.err;
    EXPECT_EQ(err[0], "fake: loading plug-in"); // one line written in two texts
    EXPECT_EQ(err[1], "fake: register item 00060001");
    // The order is that of registration, so the fan, fourth to register, is at index 4 behind the
    // loading line.
    EXPECT_EQ(err[4], "fake: register item 06040013");
    EXPECT_EQ(err[21], "fake: register item 0B080055");
    EXPECT_EQ(err[22], "fake: loaded \\x1B[0m"); // escaped like any plug-in text
    // Neither a carriage return nor an ESC byte may reach the terminal. The ESC is shown as \x1B
    // in the line checked above.
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
}

// The provider folder is swapped for one whose kernel32 library offers no debug output. Tracing is
// an extra, so its absence costs a line on stderr and leaves both the answer and the exit code as
// they are.
TEST(BoardctlTraceTest, ProvidersWithoutADebugSinkSaySoAndGoOn)
{
    const RunResult r = RunFake({"--lib-dir", NOSINK_DIR, "--trace", "get", "CPU Fan"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x06040013 CPU Fan: 1200 rpm\n");
    EXPECT_TRUE(Contains(Lines(r.err), "boardctl: trace not available: " NOSINK_DIR
                                       "/libkernel32.so has no debug output for a host"))
        << r.err;
}

// Checks an order of steps inside the tool: the board has to hold the profile before the plug-in
// is loaded. A plug-in loaded earlier would have read its temperature from a board without the
// 65.5 of this file.
TEST(BoardctlBoardTest, ProfileReachesTheBoardBeforeThePluginLoads)
{
    const TempFolder dir;
    // The plug-in reads the temperature in its constructor.
    const RunResult r = RunFake(
        {"--board", dir.Write("hot.json", TemperatureProfile(655)).string(), "get", "CPU Temperature"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0x06030011 CPU Temperature: 65.5 \u00B0C\n");
}

// Runs the plug-in that is used when no --module is given, and pins a few rows, since its full
// list is long.
TEST(BoardctlProductTest, TheProductPluginOnTheDefaultBoard)
{
    const RunResult r = RunBoardctl({"list", "--all"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = SqueezedLines(r.out);
    // Guards lines[1] below, which is the first row after the header.
    ASSERT_GT(lines.size(), 1u);
    // Compares the beginning of the row, so the value is left open. HIDDEN directly behind the
    // group shows an item without a name.
    EXPECT_EQ(lines[1].rfind("0x000600A0 module HIDDEN", 0), 0u) << lines[1];
    EXPECT_TRUE(Contains(lines, "0x00060001 module Item flag HIDDEN 64")) << r.out;

    const RunResult machine = RunBoardctl({"--json", "list", "--all"});
    ASSERT_EQ(machine.code, 0) << machine.err;
    // Every row of the table is one item of the JSON list.
    EXPECT_EQ(json::parse(machine.out)["count"], lines.size() - 1);
}

// Names that name two items ("CPU Fan": the fan's setting and the reading)
// are told apart by their group: list shows the qualified names, each names
// one item, and every command takes them.
TEST(BoardctlProductTest, QualifiedNamesNameOneItemEach)
{
    const RunResult names = RunBoardctl({"list", "--all", "--names"});
    ASSERT_EQ(names.code, 0) << names.err;
    // Names are matched without regard to case, so two that differ in case alone would still be
    // ambiguous as keys. Lowering them first makes such a pair count as a duplicate.
    std::vector<std::string> lower;
    for (std::string line : Lines(names.out)) {
        // tolower needs a value in the range of unsigned char. A plain char may be negative for
        // bytes above 0x7F, which the parameter type of the lambda rules out.
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        lower.push_back(line);
    }
    std::sort(lower.begin(), lower.end());
    // After sorting, equal names stand side by side, so adjacent_find returning the end means that
    // each listed name occurs once.
    EXPECT_EQ(std::adjacent_find(lower.begin(), lower.end()), lower.end()) << names.out;
    // An empty or very short list would have no duplicates either, so the size is checked as well.
    EXPECT_GT(lower.size(), 100u);
    const RunResult machine = RunBoardctl({"--json", "list", "--all", "--names"});
    ASSERT_EQ(machine.code, 0) << machine.err;
    EXPECT_EQ(json::parse(machine.out)["names"].size(), lower.size());

    // Names that two items share, each with a qualified form and the id it has to lead to. The
    // forms vary their case on purpose in both parts, group and name.
    const struct {
        const char *name, *qualified, *id;
    } twice[] = {{"CPU Fan", "monitor/CPU Fan", "0x06040013"},
                 {"Memory Controller Voltage", "overclocking/memory controller voltage", "0x03020019"},
                 {"CPU System Agent Voltage", "MONITOR/CPU System Agent Voltage", "0x06020091"}};
    for (const auto &c : twice) {
        // The bare name is refused with code 4 and does not fall back to one of the two items.
        EXPECT_EQ(RunBoardctl({"get", c.name}).code, 4) << c.name;
        const RunResult qualified = RunBoardctl({"--json", "describe", c.qualified});
        ASSERT_EQ(qualified.code, 0) << qualified.err;
        EXPECT_EQ(json::parse(qualified.out)["id"], c.id) << c.qualified;
    }
    // list shows the bare name with the group in a column of its own. The reading of 1450 rpm
    // belongs to the default board; the fake plug-in's fan shows 1200.
    EXPECT_TRUE(
        Contains(SqueezedLines(RunBoardctl({"list"}).out), "0x06040013 monitor CPU Fan MONITOR 1450 rpm"));
}

} // namespace
} // namespace boardctl_test
