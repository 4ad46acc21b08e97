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

// Reads the journal file straight from the state folder rather than through boardctl, so a test
// sees what is really on disk. A missing or broken file makes json::parse throw, which fails the
// test; call it only after a run that leaves a journal.
json Journal(const std::string &state)
{
    std::ifstream in(fs::path(state) / "boardctl-journal.json");
    return json::parse(in);
}

// The value of a documented field of a firmware variable, as stored.
json StoredField(const std::string &state, const std::string &variable, const std::string &field)
{
    // Asks a fresh boardctl run, so the value comes from the state folder and not from anything
    // this test holds.
    const RunResult r = RunBoardctl({"--state", state, "--json", "firmware", variable});
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so need a
    // void function.
    EXPECT_EQ(r.code, 0) << r.err;
    const json answer = json::parse(r.out);
    for (const json &v : answer["variables"]) {
        for (const json &f : v["fields"]) {
            if (f["label"] == field)
                return f["value"];
        }
    }
    // A label that matches no field gives JSON null. Two nulls compare equal, so a before/after
    // comparison means something only if the label is spelled exactly as the firmware answer has
    // it.
    return nullptr;
}

TEST(BoardctlJournalTest, ChangesListsAndRestorePutsBackWhatWasStored)
{
    const TempFolder dir;
    const std::string state = (dir.Path() / "state").string();
    // Both values are taken before the first set; they are what the restores further down are
    // measured against.
    const json cStatesBefore = StoredField(state, "CpuSetup", "CPU C states");
    const json speedStepBefore = StoredField(state, "CpuSetup", "Intel(R) SpeedStep(tm)");
    ASSERT_EQ(RunBoardctl({"--state", state, "set", "CPU C states", "0", "--store"}).code, 0);
    ASSERT_EQ(
        RunBoardctl({"--state", state, "set", "Intel(R) SpeedStep(tm)", "0", "--store", "--apply"}).code, 0);
    // A second change keeps the first original.
    ASSERT_EQ(RunBoardctl({"--state", state, "set", "CPU C states", "1", "--store"}).code, 0);
    // The three stores take the item from 1 to 0, back to 1 and to 0 again. The list must still
    // hold one row for it, original 1 and now 0, not one row per change.
    ASSERT_EQ(RunBoardctl({"--state", state, "set", "CPU C states", "0", "--store"}).code, 0);

    const RunResult changes = RunBoardctl({"--state", state, "changes"});
    ASSERT_EQ(changes.code, 0) << changes.err;
    // The vector fixes the row order too: 0x0B070061 stands before 0x0B070060, so rows follow the
    // order of the first change and not the id.
    EXPECT_EQ(SqueezedLines(changes.out),
              (std::vector<std::string>{"ID NAME ORIGINAL NOW SET WITH",
                                        "0x0B070061 CPU C states 1 0 [default] store",
                                        "0x0B070060 Intel(R) SpeedStep(tm) 1 0 [default] store+apply"}));

    const RunResult one = RunBoardctl({"--state", state, "restore", "CPU C states"});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, "0x0B070061 CPU C states: restored 1 (store): OK\n");
    EXPECT_EQ(StoredField(state, "CpuSetup", "CPU C states"), cStatesBefore);
    // Restoring by name takes out that one entry; the SpeedStep entry has to survive for the next
    // step.
    EXPECT_EQ(Journal(state)["entries"].size(), 1u);

    // With no item named, restore works through all that is left, here a single entry, hence index
    // 0 below. JSON gives the operation as an array where the text list joins it as store+apply.
    const RunResult rest = RunBoardctl({"--state", state, "--json", "restore"});
    ASSERT_EQ(rest.code, 0) << rest.err;
    EXPECT_EQ(json::parse(rest.out)["restored"][0]["operation"], json::parse(R"(["store", "apply"])"));
    EXPECT_EQ(StoredField(state, "CpuSetup", "Intel(R) SpeedStep(tm)"), speedStepBefore);

    const RunResult none = RunBoardctl({"--state", state, "--json", "changes"});
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(json::parse(none.out)["changes"], json::array());
    // After the last restore the file stays, with an empty entries array; were it deleted, Journal
    // would throw here.
    EXPECT_EQ(Journal(state)["entries"], json::array());
}

TEST(BoardctlJournalTest, EveryProcesssOriginalIsKept)
{
    const TempFolder dir;
    const std::string state = (dir.Path() / "state").string();
    const std::vector<std::string> items = {"Hot Plug 1", "Hot Plug 2", "Hot Plug 3",  "Hot Plug 4",
                                            "Hot Plug 5", "Hot Plug 6", "CPU C states"};
    std::vector<std::thread> runs;
    // All seven runs share one state folder and may overlap, so an update that overwrote another
    // run's entry would show as a missing name. Each thread has its own copy of item; state is
    // captured by reference and outlives the threads because they are joined below.
    for (const std::string &item : items)
        runs.emplace_back([&, item] {
            const RunResult r = RunBoardctl({"--state", state, "set", item, "1", "--store"});
            EXPECT_EQ(r.code, 0) << item << ": " << r.err;
        });
    // The journal is complete only once every run has ended. A std::thread destroyed while still
    // joinable also terminates the program, so nothing may return from the test before this loop.
    for (auto &run : runs)
        run.join();
    std::vector<std::string> kept;
    // Kept in a named variable because the loop walks a part of it; a temporary could be destroyed
    // before the first pass.
    const json journal = Journal(state);
    for (const json &entry : journal["entries"])
        kept.push_back(entry["name"]);
    // Which run writes first is left to chance, so both lists are sorted. Comparing them whole
    // catches a duplicate entry as well as a lost one.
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
    // The absence of this line counts only because --trace is on: a set that reaches the fake
    // board is printed as "fake: set" with the id without 0x.
    EXPECT_EQ(r.err.find("fake: set 0B080052"), std::string::npos) << r.err;
}

// A journal from another build or board profile: an entry whose item is not
// registered, and one whose set fails, stay and are named; the others are
// restored all the same; --forget drops entries without setting anything.
TEST(BoardctlJournalTest, RestoreGoesOnPastEntriesItCannotRestore)
{
    const TempFolder dir;
    const fs::path state = dir.Path() / "state";
    fs::create_directories(state);
    {
        // The stream is a temporary, closed and flushed at the end of this statement, before any
        // run reads the file. The entry that can be restored comes last, so restore must get past
        // both failures to reach it.
        std::ofstream(state / "boardctl-journal.json") << R"({"entries": [
            {"id": "0x0B08FFFF", "name": "Gone", "original": 1, "operation": ["store"]},
            {"id": "0x0B080052", "name": "Failing", "original": 0, "operation": ["store"]},
            {"id": "0x11070031", "name": "LED", "original": 0, "operation": ["store", "apply"]}]})";
    }
    const auto ids = [&] {
        std::vector<std::string> kept;
        const json journal = Journal(state.string());
        for (const json &entry : journal["entries"])
            kept.push_back(entry["id"]);
        return kept;
    };
    // One run shows both outcomes: successes go to stdout, failures to stderr, and the exit code
    // is 9 although LED was restored. In the trace, store plus apply arrives as operation 3, and
    // the original 0 is printed as "off".
    const RunResult all = RunFake({"--trace", "--state", state.string(), "restore"});
    EXPECT_EQ(all.code, 9) << all.err;
    EXPECT_EQ(all.out, "0x11070031 LED: restored off (store+apply): OK\n");
    EXPECT_TRUE(Contains(Lines(all.err), "fake: set 11070031 value 0 operation 3")) << all.err;
    EXPECT_NE(all.err.find("0x0B08FFFF Gone: not restored: this plug-in registers no item 0x0B08FFFF"),
              std::string::npos)
        << all.err;
    EXPECT_NE(all.err.find("0x0B080052 Failing: not restored: the set of 0 answered FAILED (result 0)"),
              std::string::npos)
        << all.err;
    EXPECT_NE(all.err.find("2 of 3 journal entries not restored"), std::string::npos) << all.err;
    EXPECT_EQ(ids(), (std::vector<std::string>{"0x0B08FFFF", "0x0B080052"}));

    // The entry of an item not registered is named by its id or its name.
    for (const char *key : {"0x0B08FFFF", "gone"}) {
        const RunResult one = RunFake({"--json", "--state", state.string(), "restore", key});
        EXPECT_EQ(one.code, 9) << key << one.err;
        const json answer = json::parse(one.out);
        // With --json the failure is reported in the answer on stdout, under "failed". The key
        // "gone" finds the entry "Gone", so names match regardless of case.
        EXPECT_EQ(answer["restored"], json::array());
        EXPECT_EQ(answer["failed"][0]["id"], "0x0B08FFFF") << one.out;
    }

    const RunResult forget =
        RunFake({"--trace", "--state", state.string(), "restore", "--forget", "0x0B08FFFF", "Failing"});
    EXPECT_EQ(forget.code, 0) << forget.err;
    EXPECT_EQ(forget.err.find("fake: set"), std::string::npos) << forget.err;
    EXPECT_NE(forget.out.find("0x0B080052 Failing: forgotten"), std::string::npos) << forget.out;
    EXPECT_EQ(ids(), std::vector<std::string>{});
    // A bare restore means every entry, but --forget must be told which ones: without an item it
    // ends with 2, even on a journal that is already empty.
    EXPECT_EQ(RunFake({"--state", state.string(), "restore", "--forget"}).code, 2);
}

// A journal that cannot be read says what is wrong with it and how to get
// past it; no change is made without a journal that keeps its original.
TEST(BoardctlJournalTest, AnUnreadableJournalSaysWhatIsWrongAndHowToRecover)
{
    // A null text and an empty one are different cases: null makes a folder in the journal's
    // place, "" makes a file of 0 bytes. The byte positions follow from the texts: the truncated
    // one ends after 27 bytes, and the x is byte 13 of 14.
    const struct {
        const char *what;
        const char *text; // null: a folder
        const char *says;
    } cases[] = {
        {"a folder", nullptr, "boardctl-journal.json: it is a folder, not a file"},
        {"empty", "", "boardctl-journal.json: it is empty (0 bytes), not a journal"},
        {"truncated", R"({"entries": [{"id": "0x0B07)", "boardctl-journal.json: it is truncated at byte 27"},
        {"not JSON", "{\"entries\": x}", "it is not JSON: the text breaks off at byte 13 of 14"},
        {"not a journal", "[1, 2]", "it is JSON but not a journal of boardctl"},
    };
    for (const auto &c : cases) {
        const TempFolder dir;
        const fs::path state = dir.Path() / "state";
        // Read while there is no journal yet, so the value is that of an untouched board. Each
        // case has its own folder and cannot inherit a journal from the one before.
        const json before = StoredField(state.string(), "CpuSetup", "CPU C states");
        fs::create_directories(state);
        if (c.text == nullptr)
            fs::create_directories(state / "boardctl-journal.json");
        else
            std::ofstream(state / "boardctl-journal.json") << c.text;
        const RunResult r = RunBoardctl({"--state", state.string(), "set", "CPU C states", "0", "--store"});
        EXPECT_EQ(r.code, 6) << c.what << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("move it away (or put back a copy) and boardctl starts a new journal"),
                  std::string::npos)
            << c.what << ": " << r.err;
        // The journal is still unreadable here, so this also shows that reading a variable does
        // not depend on it.
        EXPECT_EQ(StoredField(state.string(), "CpuSetup", "CPU C states"), before) << c.what;
    }
}

// The journal's path in JSON is the path as JSON text, which a script can
// use as it is: a line break is JSON's own \n, not an escape of ours.
TEST(BoardctlJournalTest, ChangesGivesTheJournalPathAsJsonText)
{
    const TempFolder dir;
    const fs::path state = dir.Path() / "st\nate";
    const RunResult r = RunBoardctl({"--state", state.string(), "--json", "changes"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Parsing turns JSON's \n back into a real line break, so the result must equal the path
    // exactly. The state folder was never created, and changes still succeeds and names the file.
    EXPECT_EQ(json::parse(r.out)["journal"], (state / "boardctl-journal.json").string());
    // The search is for the four characters \x0A, not for a line break.
    EXPECT_EQ(r.out.find("\\x0A"), std::string::npos) << r.out;
}

TEST(BoardctlJournalTest, TheSimulatedBoardWithoutAStateFolderHasNoJournal)
{
    for (const char *command : {"changes", "restore"}) {
        const RunResult r = RunBoardctl({command});
        EXPECT_EQ(r.code, 6) << command << r.err;
        EXPECT_NE(r.err.find("keeps nothing without --state"), std::string::npos) << r.err;
    }
    const TempFolder dir;
    // With a state folder given but nothing recorded, the answer is about the item and ends with
    // 4, distinct from the 6 for having no place to keep a journal.
    const RunResult r = RunBoardctl({"--state", (dir.Path() / "state").string(), "restore", "CPU C states"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("has no original in the journal"), std::string::npos) << r.err;
}

} // namespace
} // namespace boardctl_test
