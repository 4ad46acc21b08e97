// romflash over the simulated board, as a new user goes: the board's image,
// a capsule built from it, a region changed, checked and updated, and the
// report and the board's image showing exactly that region rewritten;
// backups under and without a secure-flash policy; refusals that end in a
// non-zero exit with the code, its meaning and the library's text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tools/romflash/tests/romflash_runner.h"

namespace {

using romflash_test::ReadBytes;
using romflash_test::RunRomflash;
using romflash_test::TempFolder;
using romflash_test::WriteBytes;
using Json = nlohmann::json;

constexpr size_t kImageSize = 0x1800000;
constexpr size_t kCapsuleSize = 0x1801000;
constexpr const char *kNoPolicyProfile = R"({"extends": "default", "secureFlash": {"policy": false}})";

// A board's image and capsules from it, with a state folder so that one
// run's flash is the next run's.
class RomflashBoard : public testing::Test {
protected:
    std::vector<std::string> On(std::vector<std::string> args) const
    {
        args.push_back("--state");
        args.push_back(dir_.File("state"));
        if (!profile_.empty()) {
            args.push_back("--board");
            args.push_back(profile_);
        }
        return args;
    }
    void UseProfile(const std::string &json) { profile_ = dir_.Write("profile.json", json); }
    std::vector<uint8_t> BoardImage() const
    {
        const auto run = RunRomflash(On({"board-image", dir_.File("board.bin")}));
        EXPECT_EQ(run.code, 0) << run.err;
        return ReadBytes(dir_.File("board.bin"));
    }
    std::string CapsuleOf(const std::vector<uint8_t> &image, const std::string &name) const
    {
        WriteBytes(dir_.File(name + ".bin"), image);
        const auto run = RunRomflash({"make-capsule", dir_.File(name + ".bin"), dir_.File(name + ".cap")});
        EXPECT_EQ(run.code, 0) << run.err;
        return dir_.File(name + ".cap");
    }
    const TempFolder &Dir() const { return dir_; }

private:
    TempFolder dir_;
    std::string profile_;
};

const Json &Region(const Json &report, int number)
{
    for (const Json &r : report["flash"]["regions"]) {
        if (r["region"] == number)
            return r;
    }
    static const Json none;
    return none;
}

TEST_F(RomflashBoard, UpdateOfOneChangedRegionRewritesExactlyThatRegion)
{
    std::vector<uint8_t> image = BoardImage();
    ASSERT_EQ(image.size(), kImageSize);
    image[0x1590000 + 0x1234] ^= 0x5A; // region 2
    const std::string capsule = CapsuleOf(image, "changed");
    EXPECT_EQ(ReadBytes(capsule).size(), kCapsuleSize);

    const auto check = RunRomflash(On({"check", capsule}));
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_NE(check.out.find("check: 0x00000000 success; \"Image validation sucessfully completed. \""),
              std::string::npos)
        << check.out;

    const auto update = RunRomflash(On({"update", capsule, "--json"}));
    ASSERT_EQ(update.code, 0) << update.err << update.out;
    const Json report = Json::parse(update.out);
    EXPECT_EQ(report["update"]["result"], "0x00000000");
    EXPECT_EQ(report["update"]["message"], "BIOS update successfully completed. ");
    EXPECT_EQ(report["ok"], true);
    EXPECT_EQ(Region(report, 2)["action"], "erased and written");
    EXPECT_EQ(Region(report, 2)["written"], 368);
    for (int skipped : {1, 3, 4, 5, 7, 8, 9})
        EXPECT_EQ(Region(report, skipped)["action"], "skipped") << "region " << skipped;
    // The NVRAM regions are always erased and rewritten.
    EXPECT_EQ(Region(report, 6)["written"], 96);
    EXPECT_EQ(Region(report, 6)["erased"], 192);

    // The image's "SICF" record is merged into the installed area, which is
    // written as merged blocks whenever the image brings one.
    EXPECT_EQ(Region(report, 10)["written"], 4);
    std::vector<uint8_t> after = BoardImage();
    constexpr size_t kSicfArea = 0x864000;
    std::copy(image.begin() + kSicfArea, image.begin() + kSicfArea + 0x4000, after.begin() + kSicfArea);
    EXPECT_TRUE(after == image) << "the board holds the new image";
}

TEST_F(RomflashBoard, UpdateTextReportNamesEveryRegionAndAVerdict)
{
    const std::string capsule = CapsuleOf(BoardImage(), "same");
    const auto update = RunRomflash(On({"update", capsule}));
    ASSERT_EQ(update.code, 0) << update.err << update.out;
    EXPECT_NE(update.out.find("check: 0x00000000 success"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("update: 0x00000000 success; \"BIOS update successfully completed. \""),
              std::string::npos)
        << update.out;
    for (const char *row : {"top megabyte", "0x01700000", "0x00830000,0x00800000", "BSA_ block", "SICF"})
        EXPECT_NE(update.out.find(row), std::string::npos) << row;
    EXPECT_NE(update.out.find("Update done:"), std::string::npos) << update.out;
}

TEST_F(RomflashBoard, TamperedCapsuleIsRefusedAndNothingIsWritten)
{
    const std::vector<uint8_t> image = BoardImage();
    const std::string capsule = CapsuleOf(image, "good");
    std::vector<uint8_t> bytes = ReadBytes(capsule);
    bytes[0x1000 + 0x1590000] ^= 1;
    WriteBytes(Dir().File("tampered.cap"), bytes);
    const auto update = RunRomflash(On({"update", Dir().File("tampered.cap")}));
    EXPECT_EQ(update.code, 4);
    EXPECT_NE(update.out.find("0x80001002"), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("Security verification failed."), std::string::npos) << update.out;
    EXPECT_NE(update.out.find("Update not started"), std::string::npos) << update.out;
    EXPECT_TRUE(BoardImage() == image);
}

TEST_F(RomflashBoard, BackupIsRefusedUnderThePolicyAndWorksWithoutIt)
{
    const auto refused = RunRomflash(On({"backup", Dir().File("backup.bin")}));
    EXPECT_EQ(refused.code, 4);
    EXPECT_NE(refused.out.find("BIOS backup is not supported due to security policy."), std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find("0x80001004"), std::string::npos);

    UseProfile(kNoPolicyProfile);
    const auto backup = RunRomflash(On({"backup", Dir().File("backup.bin"), "--json"}));
    ASSERT_EQ(backup.code, 0) << backup.err << backup.out;
    EXPECT_EQ(Json::parse(backup.out)["backup"]["message"], "Image read successfully completed.");
    EXPECT_TRUE(ReadBytes(Dir().File("backup.bin")) == BoardImage());

    // Without a policy every validation is refused.
    const std::string capsule = CapsuleOf(BoardImage(), "image");
    const auto check = RunRomflash(On({"check", capsule}));
    EXPECT_EQ(check.code, 4);
    EXPECT_NE(check.out.find("0x80001002"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("Image integrity check failed."), std::string::npos) << check.out;
}

struct UsageCase {
    std::vector<std::string> args;
    int code;
    const char *says;
};

TEST(Romflash, UsageAndFileErrorsEndWithTheirCodes)
{
    const TempFolder dir;
    const std::string small = dir.Write("small.bin", "not an image");
    const UsageCase cases[] = {
        {{"check"}, 2, "CAPSULE"},
        {{"check", small, "--caller-id", "banana"}, 2, "not a 32-bit number"},
        {{"flash", small}, 2, ""},
        {{"make-capsule", small, dir.File("out.cap")}, 5, "a flash image has"},
        {{"check", dir.File("missing.cap")}, 5, "cannot read"},
        {{"backup", dir.File("b.bin"), "--lib-dir", dir.File("nowhere")}, 3, "cannot load"},
    };
    for (const UsageCase &c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const auto run = RunRomflash(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST(Romflash, CallerKindThatLeavesTheFlashToTheFirmwareWritesNothing)
{
    TempFolder dir;
    const std::vector<std::string> state = {"--state", dir.File("state")};
    auto withState = [&](std::vector<std::string> args) {
        args.insert(args.end(), state.begin(), state.end());
        return args;
    };
    ASSERT_EQ(RunRomflash(withState({"board-image", dir.File("board.bin")})).code, 0);
    ASSERT_EQ(RunRomflash({"make-capsule", dir.File("board.bin"), dir.File("board.cap")}).code, 0);
    const auto update = RunRomflash(withState({"update", dir.File("board.cap"), "--caller-id", "0x0200", "--json"}));
    ASSERT_EQ(update.code, 0) << update.err << update.out;
    const Json report = Json::parse(update.out);
    EXPECT_EQ(report["flash"]["written"], 0);
    EXPECT_EQ(report["flash"]["begun"], false);
    EXPECT_EQ(report["update"]["message"], "Image integrity check failed.");
}

} // namespace
