// The verified update: the installed flash backed up before the write, the
// flash read back after it and every written region compared; a write the
// firmware never made ends in exit 8 naming the backup and leaves the
// flash-in-progress marker set. Signals that come while the library works
// wait for it, and the run then ends as interrupted after completion.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>

#include <string>
#include <vector>

#include "tools/romflash/tests/romflash_runner.h"

namespace {

using romflash_test::ReadBytes;
using romflash_test::RunRomflash;
using romflash_test::TempFolder;
using Json = nlohmann::json;

constexpr size_t kRegion2 = 0x1590000;
constexpr const char *kMarkerNote = "the flash-in-progress marker is set";

// A state folder with the board's image, and a capsule of it with one byte
// of region 2 (in the block at 0x1591000) changed.
class VerifiedUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunRomflash(On({"board-image", dir_.File("board.bin")})).code, 0);
        installed_ = ReadBytes(dir_.File("board.bin"));
        std::vector<uint8_t> changed = installed_;
        changed.at(kRegion2 + 0x1234) ^= 0x5A;
        romflash_test::WriteBytes(dir_.File("changed.bin"), changed);
        ASSERT_EQ(RunRomflash({"make-capsule", dir_.File("changed.bin"), dir_.File("changed.cap")}).code, 0);
    }
    std::vector<std::string> On(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"--state", State()});
        return args;
    }
    std::string State() const { return dir_.File("state"); }
    std::string Capsule() const { return dir_.File("changed.cap"); }
    const TempFolder &Dir() const { return dir_; }
    const std::vector<uint8_t> &Installed() const { return installed_; }

private:
    TempFolder dir_;
    std::vector<uint8_t> installed_;
};

TEST_F(VerifiedUpdate, BacksTheInstalledFlashUpAndReadsEveryWrittenRegionBack)
{
    const auto run = RunRomflash(On({"update", Capsule(), "--json"}));
    ASSERT_EQ(run.code, 0) << run.err << run.out;
    const Json report = Json::parse(run.out);
    const std::string backup = State() + "/romflash-backup.bin";
    EXPECT_EQ(report["backup"]["file"], backup);
    EXPECT_EQ(ReadBytes(backup), Installed()) << "the flash as it was before the update";
    EXPECT_EQ(report["verification"]["verified"], true);
    EXPECT_EQ(report["verification"]["mismatches"].size(), 0u);
    // The counts say what they count: blocks written, and at most that many for the check.
    EXPECT_EQ(report["update"]["blockCount"], report["flash"]["written"]);
    EXPECT_GT(report["update"]["blockCount"].get<int>(), 368);
    EXPECT_EQ(report["check"]["blockCount"], 4052);

    // Text, and a backup where --backup says: the flash as the first update left it.
    const std::vector<uint8_t> afterFirst = ReadBytes(State() + "/flash.state");
    const auto text = RunRomflash(On({"update", Capsule(), "--backup", Dir().File("mine.bin"), "--no-progress"}));
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(ReadBytes(Dir().File("mine.bin")), afterFirst);
    EXPECT_NE(text.out.find("backup: the installed flash is in " + Dir().File("mine.bin")), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("verified: every region written reads back as it was to be written"), std::string::npos)
        << text.out;
}

TEST_F(VerifiedUpdate, AWriteTheFirmwareNeverMadeEndsInExitEightNamingTheBackup)
{
    const std::string profile =
        Dir().Write("drop.json", R"({"extends": "default", "flashService": {"dropWriteAt": "0x1591000"}})");
    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args = On({"update", Capsule(), "--board", profile, "--no-progress"});
        if (json)
            args.push_back("--json");
        const auto run = RunRomflash(args);
        ASSERT_EQ(run.code, 8) << run.err << run.out;
        const std::string backup = State() + "/romflash-backup.bin";
        EXPECT_NE(run.err.find("NOT VERIFIED"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(backup), std::string::npos) << run.err;
        if (json) {
            const Json report = Json::parse(run.out);
            EXPECT_EQ(report["ok"], false);
            ASSERT_EQ(report["verification"]["mismatches"].size(), 1u) << report["verification"];
            const Json &mismatch = report["verification"]["mismatches"][0];
            EXPECT_EQ(mismatch["region"], 2);
            EXPECT_EQ(mismatch["firstOffset"], "0x01591000");
        } else {
            EXPECT_NE(run.out.find("region 2 (main 2): "), std::string::npos) << run.out;
        }
        // The flash is not what was written: the next run says the update did not finish.
        const auto next = RunRomflash(On({"check", Capsule()}));
        EXPECT_NE(next.err.find(kMarkerNote), std::string::npos) << next.err;
    }
}

// A signal while the library works waits for it: a validation run
// interrupted right after its first CMOS write still clears the marker,
// and an update still writes and verifies; both then end with exit 9.
TEST_F(VerifiedUpdate, ASignalHeldOffUntilTheWorkIsDoneEndsWithExitNine)
{
    struct SignalCase {
        const char *command;
        int signal;
        bool json;
    };
    const SignalCase cases[] = {
        {"check", SIGTERM, false}, {"check", SIGINT, true}, {"update", SIGTERM, true}, {"update", SIGHUP, false}};
    int serial = 0;
    for (const SignalCase &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.signal));
        // A fresh folder: the board says it created it at the validation run's first CMOS write.
        const std::string state = Dir().File("fresh" + std::to_string(serial++));
        std::vector<std::string> args = {c.command, Capsule(), "--state", state, "--no-progress"};
        if (c.json)
            args.push_back("--json");
        const auto run = romflash_test::RunSignalledAfter(args, "created state folder", c.signal, true);
        const bool update = std::string(c.command) == "update";
        // The validation run's last steps after its first CMOS write are quick: a signal that
        // comes after them ends the run as it would anyway. Either way the marker is clear.
        if (!update && run.code == 128 + c.signal) {
            EXPECT_EQ(RunRomflash({"check", Capsule(), "--state", state}).err.find(kMarkerNote), std::string::npos);
            continue;
        }
        EXPECT_EQ(run.code, 9) << run.err << run.out;
        EXPECT_NE(run.err.find("cannot be interrupted"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("was completed"), std::string::npos) << run.err;
        if (c.json) {
            const Json report = Json::parse(run.out);
            EXPECT_EQ(report["interrupted"], c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP");
            if (update) {
                EXPECT_EQ(report["ok"], true);
                EXPECT_EQ(report["verification"]["verified"], true);
            }
        } else if (update) {
            EXPECT_NE(run.out.find("Update done: "), std::string::npos) << run.out;
        }
        const auto next = RunRomflash({"check", Capsule(), "--state", state});
        EXPECT_EQ(next.code, 0) << next.err;
        EXPECT_EQ(next.err.find(kMarkerNote), std::string::npos) << next.err;
    }
}

TEST(RomflashCallerKinds, ACallerKindThatLeavesTheFlashToTheFirmwareSaysSo)
{
    const TempFolder dir;
    ASSERT_EQ(RunRomflash({"board-image", dir.File("board.bin")}).code, 0);
    ASSERT_EQ(RunRomflash({"make-capsule", dir.File("board.bin"), dir.File("board.cap")}).code, 0);
    const auto text = RunRomflash({"update", dir.File("board.cap"), "--caller-id", "0x0101", "--no-progress"});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("leaves the flash to the firmware"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("skipped"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("equals the installed flash"), std::string::npos) << text.out;
    const auto json = RunRomflash({"update", dir.File("board.cap"), "--caller-id", "0x0101", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const Json report = Json::parse(json.out);
    for (const Json &region : report["flash"]["regions"])
        EXPECT_EQ(region["action"], "left to the firmware") << region;
}

} // namespace
