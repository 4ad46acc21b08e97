// boardctl firmware: the simulated firmware's variables, stored through the
// product plug-in and read back as a user would inspect them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

using nlohmann::json;

// Each test here asks this first and skips when the board lacks the listing function, so such a
// board gives a skip and not a failure.
bool BoardListsVariables()
{
    return BoardHas("SimBoard_ForEachVariable");
}

TEST(BoardctlFirmwareTest, TextAndJsonShowTheSameVariables)
{
    if (!BoardListsVariables())
        GTEST_SKIP() << "this simulated board does not list its variables";
    const RunResult text = RunBoardctl({"firmware"});
    ASSERT_EQ(text.code, 0) << text.err;
    const RunResult j = RunBoardctl({"--json", "firmware"});
    ASSERT_EQ(j.code, 0) << j.err;
    const json list = json::parse(j.out);
    ASSERT_EQ(list["count"], list["variables"].size());
    for (const json &variable : list["variables"]) {
        const std::string name = variable["name"];
        const std::string guid = variable["guid"];
        EXPECT_EQ(guid.size(), 36u) << name;
        // The data is hexadecimal text with two digits a byte, so a variable of size 4 must carry
        // 8 characters.
        EXPECT_EQ(variable["data"].get<std::string>().size(), 2 * variable["size"].get<size_t>()) << name;
        // The text form has a heading line for it.
        EXPECT_NE(text.out.find(name + "  {" + guid + "}  " + std::to_string(variable["size"].get<size_t>()) +
                                " bytes"),
                  std::string::npos)
            << name << "\n"
            << text.out;
    }
}

// A setting stored through the product plug-in, as the firmware keeps it.
TEST(BoardctlFirmwareTest, ShowsWhatTheFirmwareStored)
{
    if (!BoardListsVariables())
        GTEST_SKIP() << "this simulated board does not list its variables";
    const TempFolder dir;
    // The four runs below share one state folder: what "set --store" writes in the second run is
    // what the later ones read back.
    const std::string state = (dir.Path() / "state").string();
    // The filter is given in lower case and still has to find CpuSetup, so letter case does not
    // count.
    const RunResult before = RunBoardctl({"--state", state, "--json", "firmware", "cpusetup"});
    ASSERT_EQ(before.code, 0) << before.err;
    const RunResult set = RunBoardctl({"--state", state, "set", "Intel(R) SpeedStep(tm)", "0", "--store"});
    ASSERT_EQ(set.code, 0) << set.err;
    const RunResult after = RunBoardctl({"--state", state, "--json", "firmware", "cpusetup"});
    ASSERT_EQ(after.code, 0) << after.err;

    const json was = json::parse(before.out)["variables"], is = json::parse(after.out)["variables"];
    // Exactly one match is required before is[0] is used below.
    ASSERT_EQ(is.size(), 1u) << after.out;
    EXPECT_EQ(is[0]["name"], "CpuSetup");
    EXPECT_EQ(is[0]["guid"], "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32");
    const json &field = is[0]["fields"][0];
    EXPECT_EQ(field["label"], "Intel(R) SpeedStep(tm)");
    EXPECT_EQ(field["offset"], 10);
    EXPECT_EQ(field["size"], 1);
    EXPECT_EQ(field["value"], 0);
    EXPECT_EQ(was[0]["fields"][0]["value"], 1) << "the built-in firmware's value";
    // Only that byte changed.
    std::string expected = was[0]["data"];
    // Byte offset 10 starts at character 2 * 10 = 20 of the hexadecimal text, and one byte is two
    // characters. Comparing the whole string afterwards also catches a store that touched a
    // neighbouring byte.
    expected.replace(20, 2, "00");
    EXPECT_EQ(is[0]["data"], expected);

    const RunResult text = RunBoardctl({"--state", state, "firmware", "CpuSetup"});
    ASSERT_EQ(text.code, 0) << text.err;
    const std::vector<std::string> lines = SqueezedLines(text.out);
    ASSERT_GE(lines.size(), 3u) << text.out;
    // Squeezing leaves one space where the raw heading has two, as the search in the first test
    // shows.
    EXPECT_EQ(lines[0], "CpuSetup {B08F97FF-E6E8-4193-A997-5E9E9B0ADB32} " +
                            std::to_string(is[0]["size"].get<int>()) + " bytes");
    EXPECT_EQ(lines[1], " FIELD OFFSET SIZE VALUE");
    // The same offset that JSON gives as 10 is 0x000A here, and the value appears in hexadecimal
    // and then in decimal.
    EXPECT_EQ(lines[2], " Intel(R) SpeedStep(tm) 0x000A 1 0x00 (0)");
}

TEST(BoardctlFirmwareTest, FilterThatMatchesNothing)
{
    if (!BoardListsVariables())
        GTEST_SKIP() << "this simulated board does not list its variables";
    const RunResult r = RunBoardctl({"firmware", "NoSuchVariable"});
    // A filter without a match is an error with its own exit code, not an empty list with code 0.
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "boardctl: no firmware variable's name contains 'NoSuchVariable'\n");
}

} // namespace
} // namespace boardctl_test
