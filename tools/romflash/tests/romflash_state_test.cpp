// romflash and the simulated board's state folder: an update whose flash
// or CMOS cannot be kept, or a state file of the wrong size, ends in exit 6
// naming the folder or file and why, never in "Update done".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/romflash/tests/romflash_runner.h"

namespace {

namespace fs = std::filesystem;
using romflash_test::ReadBytes;
using romflash_test::RunRomflash;
using romflash_test::TempFolder;

// A capsule of the board's own image with one byte of region 2 changed.
std::string ChangedCapsule(const TempFolder &dir)
{
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
    const auto image = RunRomflash({"board-image", dir.File("board.bin")});
    EXPECT_EQ(image.code, 0) << image.err;
    std::vector<uint8_t> bytes = ReadBytes(dir.File("board.bin"));
    // The offset is 0x1591234, inside region 2. XOR with a value other than zero always changes
    // the byte, so the region differs from the board's image and the update has something to write
    // there. at() throws if the image is too short.
    bytes.at(0x1590000 + 0x1234) ^= 0x5A;
    romflash_test::WriteBytes(dir.File("changed.bin"), bytes);
    const auto capsule = RunRomflash({"make-capsule", dir.File("changed.bin"), dir.File("changed.cap")});
    EXPECT_EQ(capsule.code, 0) << capsule.err;
    return dir.File("changed.cap");
}

// One way to make a state folder that cannot be kept. make sets it up inside scratch and returns
// the path to pass to --state; reason is a part of the message expected on standard error.
struct UnkeptFolder {
    const char *name;
    fs::path (*make)(const fs::path &scratch);
    const char *reason;
};

// The lambdas capture nothing, so they convert to the plain function pointer in make.
const UnkeptFolder kUnkeptFolders[] = {
    {"folder under a regular file",
     [](const fs::path &scratch) {
         // The stream closes at once, leaving a regular file where the path needs a folder;
         // creating "state" below it fails with "Not a directory".
         std::ofstream(scratch / "plain") << "x";
         return scratch / "plain" / "state";
     },
     "cannot create the folder: Not a directory"},
    {"dangling symbolic link",
     [](const fs::path &scratch) {
         // The link itself exists but its target is never created.
         fs::create_symlink(scratch / "nowhere", scratch / "link");
         return scratch / "link";
     },
     "which does not exist"},
};

TEST(RomflashStateTest, AnUpdateThatIsNotKeptEndsWithExitSixNamingTheFolderAndTheReason)
{
    const TempFolder dir;
    const std::string capsule = ChangedCapsule(dir);
    for (const UnkeptFolder &c : kUnkeptFolders) {
        SCOPED_TRACE(c.name);
        // Called once for each case, outside the loop over json: a second create_symlink with the
        // same name would throw.
        const std::string state = c.make(dir.Path()).string();
        for (const bool json : {false, true}) {
            std::vector<std::string> args = {"--state", state, "update", capsule, "--no-progress"};
            if (json)
                args.push_back("--json");
            const auto r = RunRomflash(args);
            EXPECT_EQ(r.code, 6) << r.out << r.err;
            // With --json the message still has to appear on standard error, in addition to the
            // code in the JSON on standard output.
            EXPECT_NE(r.err.find("romflash: state folder " + state + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("Update done"), std::string::npos) << r.out;
            if (json) {
                EXPECT_NE(r.out.find("\"code\": 6"), std::string::npos) << r.out;
            }
        }
    }
}

TEST(RomflashStateTest, AStateFileOfTheWrongSizeIsRefusedNamingIt)
{
    const TempFolder dir;
    const std::string capsule = ChangedCapsule(dir);
    for (const size_t size : {size_t{5}, size_t{1000}}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const fs::path state = dir.Path() / ("state" + std::to_string(size));
        fs::create_directories(state);
        std::ofstream(state / "cmos.state", std::ios::binary) << std::string(size, '\0');
        const auto r = RunRomflash({"--state", state.string(), "update", capsule, "--no-progress"});
        EXPECT_EQ(r.code, 6) << r.out << r.err;
        EXPECT_NE(r.err.find((state / "cmos.state").string()), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("profile:"), std::string::npos) << "a state file, not the profile: " << r.err;
        EXPECT_EQ(fs::file_size(state / "cmos.state"), size) << "left as it was";
        EXPECT_FALSE(fs::exists(state / "flash.state")) << "nothing was flashed";
    }
}

} // namespace
