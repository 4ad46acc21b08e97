// The journal of originals: every stored or applied change can be listed
// (changes) and undone (restore), the firmware getting back what it held;
// the original is kept before the change, from every process.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads the journal straight from the state folder, so the tests check what is on disk and not
// what boardctl says about it. A missing or malformed file makes json::parse throw, which fails
// the test.
json Journal(const std::string &state)
{
    std::ifstream in(fs::path(state) / "boardctl-journal.json");
    return json::parse(in);
}

// The value of a documented field of a firmware variable, as stored.
json StoredField(const std::string &state, const std::string &variable, const std::string &field)
{
    const RunResult r = RunBoardctl({"--state", state, "--json", "firmware", variable});
    EXPECT_EQ(r.code, 0) << r.err;
    const json answer = json::parse(r.out);
    for (const json &v : answer["variables"]) {
        for (const json &f : v["fields"]) {
            if (f["label"] == field)
                return f["value"];
        }
    }
    return nullptr;
}

// Takes two items through their whole life in the journal: changed, listed, restored one by name
// and the other by a bare restore, until nothing is left. Each command is a process of its own, so
// only the state folder carries anything from one step to the next.
TEST(BoardctlJournalTest, ChangesListsAndRestorePutsBackWhatWasStored)
{
    const TempFolder dir;
    const std::string state = (dir.Path() / "state").string();
    const json cStatesBefore = StoredField(state, "CpuSetup", "CPU C states");
    const json speedStepBefore = StoredField(state, "CpuSetup", "Intel(R) SpeedStep(tm)");
    ASSERT_EQ(RunBoardctl({"--state", state, "set", "CPU C states", "0", "--store"}).code, 0);
    ASSERT_EQ(
        RunBoardctl({"--state", state, "set", "Intel(R) SpeedStep(tm)", "0", "--store", "--apply"}).code, 0);
    // A second change keeps the first original.
    ASSERT_EQ(RunBoardctl({"--state", state, "set", "CPU C states", "1", "--store"}).code, 0);
    // Ends on 0, so that the item still differs from its original 1 when the changes are listed.
    ASSERT_EQ(RunBoardctl({"--state", state, "set", "CPU C states", "0", "--store"}).code, 0);

    const RunResult changes = RunBoardctl({"--state", state, "changes"});
    ASSERT_EQ(changes.code, 0) << changes.err;
    // CPU C states was stored three times (0, 1, 0) yet has one row, whose original is the 1 from
    // before the first store. The last column tells how each was set, and restore later repeats
    // the same operations.
    EXPECT_EQ(SqueezedLines(changes.out),
              (std::vector<std::string>{"ID NAME ORIGINAL NOW SET WITH",
                                        "0x0B070061 CPU C states 1 0 [default] store",
                                        "0x0B070060 Intel(R) SpeedStep(tm) 1 0 [default] store+apply"}));

    const RunResult one = RunBoardctl({"--state", state, "restore", "CPU C states"});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, "0x0B070061 CPU C states: restored 1 (store): OK\n");
    EXPECT_EQ(StoredField(state, "CpuSetup", "CPU C states"), cStatesBefore);
    // Of the two entries only the restored item's is gone; the other must stay, or its change
    // could no longer be undone.
    EXPECT_EQ(Journal(state)["entries"].size(), 1u);

    // With no name, restore takes whatever the journal still holds. That is SpeedStep alone, so
    // index 0 is its entry, and it is both stored and applied again, in that order.
    const RunResult rest = RunBoardctl({"--state", state, "--json", "restore"});
    ASSERT_EQ(rest.code, 0) << rest.err;
    EXPECT_EQ(json::parse(rest.out)["restored"][0]["operation"], json::parse(R"(["store", "apply"])"));
    EXPECT_EQ(StoredField(state, "CpuSetup", "Intel(R) SpeedStep(tm)"), speedStepBefore);

    const RunResult none = RunBoardctl({"--state", state, "--json", "changes"});
    ASSERT_EQ(none.code, 0) << none.err;
    // A missing key would give null, which is not equal to an empty array, so the list must be
    // present and empty.
    EXPECT_EQ(json::parse(none.out)["changes"], json::array());
    EXPECT_EQ(Journal(state)["entries"], json::array());
}

// Starts one process per item on the same state folder. Each has to add its entry to the same
// journal file, so a process that wrote back an outdated copy would drop another's entry.
TEST(BoardctlJournalTest, EveryProcesssOriginalIsKept)
{
    const TempFolder dir;
    const std::string state = (dir.Path() / "state").string();
    const std::vector<std::string> items = {"Hot Plug 1", "Hot Plug 2", "Hot Plug 3",  "Hot Plug 4",
                                            "Hot Plug 5", "Hot Plug 6", "CPU C states"};
    std::vector<std::thread> runs;
    for (const std::string &item : items)
        runs.emplace_back([&, item] {
            const RunResult r = RunBoardctl({"--state", state, "set", item, "1", "--store"});
            EXPECT_EQ(r.code, 0) << item << ": " << r.err;
        });
    for (auto &run : runs)
        run.join();
    std::vector<std::string> kept;
    const json journal = Journal(state);
    for (const json &entry : journal["entries"])
        kept.push_back(entry["name"]);
    // Entries stand in whatever order the processes got to the journal, so both lists are sorted
    // first. Comparing them whole catches a lost entry as well as a doubled one.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> expected = items;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept, expected) << journal.dump();
}

// Without the original the change could not be undone: it is not made.
TEST(BoardctlJournalTest, AnItemWhoseValueCannotBeReadIsNotChanged)
{
    const TempFolder dir;
    const std::string state = (dir.Path() / "state").string();
    const RunResult r = RunFake({"--trace", "--state", state, "set", "Failing", "1", "--store"});
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("without its original the change could not be undone, so it is not made"),
              std::string::npos)
        << r.err;
    // The exit code and message alone would not show that the refusal came before the change; the
    // missing trace line for this item's id does.
    EXPECT_EQ(r.err.find("fake: set 0B080052"), std::string::npos) << r.err;
}

TEST(BoardctlJournalTest, TheSimulatedBoardWithoutAStateFolderHasNoJournal)
{
    for (const char *command : {"changes", "restore"}) {
        const RunResult r = RunBoardctl({command});
        EXPECT_EQ(r.code, 6) << command << r.err;
        EXPECT_NE(r.err.find("keeps nothing without --state"), std::string::npos) << r.err;
    }
    // Here there is a state folder but nothing was changed in it, so the answer is another one:
    // exit 4 for the item, not 6 for the missing folder.
    const TempFolder dir;
    const RunResult r = RunBoardctl({"--state", (dir.Path() / "state").string(), "restore", "CPU C states"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("has no original in the journal"), std::string::npos) << r.err;
}

} // namespace
} // namespace boardctl_test
