// boardctl firmware: the simulated firmware's variables, stored through the
// product plug-in and read back as a user would inspect them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "boardctl_runner.h"

namespace boardctl_test {
namespace {

using nlohmann::json;

// Loads the board into the test process just to see whether it exports the listing function.
// RTLD_LOCAL keeps its symbols out of the tests' global scope, and boardctl runs as a separate
// process with its own copy.
bool BoardListsVariables()
{
    void *board = dlopen(SIMBOARD_LIB, RTLD_NOW | RTLD_LOCAL);
    return board != nullptr && dlsym(board, "SimBoard_ForEachVariable") != nullptr;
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
    // Asserted before the loop so that the reported count and the entries compared agree.
    ASSERT_EQ(list["count"], list["variables"].size());
    for (const json &variable : list["variables"]) {
        const std::string name = variable["name"];
        const std::string guid = variable["guid"];
        // 32 hex digits and 4 hyphens; the braces belong to the text form only.
        EXPECT_EQ(guid.size(), 36u) << name;
        // The data is hex text with two characters per byte, so a 3-byte variable has 6.
        EXPECT_EQ(variable["data"].get<std::string>().size(), 2 * variable["size"].get<size_t>()) << name;
        // The text form has a heading line for it.
        EXPECT_NE(text.out.find(name + "  {" + guid + "}  " + std::to_string(variable["size"].get<size_t>()) +
                                " bytes"),
                  std::string::npos)
            << name << "\n"
            << text.out;
    }
}

TEST(BoardctlFirmwareTest, FilterThatMatchesNothing)
{
    if (!BoardListsVariables())
        GTEST_SKIP() << "this simulated board does not list its variables";
    // An empty match is an error with exit code 4, and stderr must hold this one line and nothing
    // else.
    const RunResult r = RunBoardctl({"firmware", "NoSuchVariable"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "boardctl: no firmware variable's name contains 'NoSuchVariable'\n");
}

} // namespace
} // namespace boardctl_test
