// romflash at the edges of what the system allows: a file-size limit, a
// state folder dated after 2038, the longest file name, outputs that would
// overwrite the simulated board's own files, and empty paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/romflash/tests/romflash_runner.h"

namespace {

namespace fs = std::filesystem;
using romflash_test::ReadBytes;
using romflash_test::RunRomflash;
using romflash_test::RunRomflashWith;
using romflash_test::TempFolder;

constexpr uint64_t kFlashBytes = 0x1800000;

// A state folder after one update, and the capsule that made it.
class StateFolder : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RunRomflash(On({"board-image", dir_.File("board.bin")})).code, 0);
        ASSERT_EQ(RunRomflash({"make-capsule", dir_.File("board.bin"), dir_.File("board.cap")}).code, 0);
    }
    std::vector<std::string> On(std::vector<std::string> args) const
    {
        args.insert(args.end(), {"--state", State()});
        return args;
    }
    std::string State() const { return dir_.File("state"); }
    std::string Capsule() const { return dir_.File("board.cap"); }
    const TempFolder &Dir() const { return dir_; }

private:
    TempFolder dir_;
};

TEST_F(StateFolder, ALimitBelowTheFlashEndsInExitSixNamingIt)
{
    for (const char *command : {"check", "update"}) {
        SCOPED_TRACE(command);
        for (const bool json : {false, true}) {
            std::vector<std::string> args = On({command, Capsule(), "--no-progress"});
            if (json)
                args.push_back("--json");
            const auto run = RunRomflashWith(args, romflash_test::FileSizeLimit(kFlashBytes / 2));
            EXPECT_EQ(run.code, 6) << run.err;
            EXPECT_NE(run.err.find("file-size limit of this process is " + std::to_string(kFlashBytes / 2) +
                                   " bytes (ulimit -f)"),
                      std::string::npos)
                << run.err;
            if (json) {
                EXPECT_NE(run.out.find("\"code\": 6"), std::string::npos) << run.out;
            }
        }
    }
    // A file romflash writes itself past the limit: exit 5, the limit named, the file left as it was.
    const auto image = RunRomflashWith({"board-image", Dir().File("big.bin")},
                                       romflash_test::FileSizeLimit(kFlashBytes + (8u << 20)));
    EXPECT_EQ(image.code, 0) << image.err;
    const auto small = RunRomflashWith({"board-image", Dir().File("small.bin")},
                                       romflash_test::FileSizeLimit(kFlashBytes / 2));
    EXPECT_EQ(small.code, 5) << small.err;
    EXPECT_NE(small.err.find("File too large; the file was left as it was (the file-size limit of this process is " +
                             std::to_string(kFlashBytes / 2) + " bytes: ulimit -f)"),
              std::string::npos)
        << small.err;
    EXPECT_FALSE(fs::exists(Dir().File("small.bin")));
}

TEST_F(StateFolder, BothToolsWorkUnderALimitAFewMebibytesAboveTheStateFiles)
{
    const auto limit = romflash_test::FileSizeLimit(kFlashBytes + (4u << 20));
    const auto update = RunRomflashWith(On({"update", Capsule(), "--no-progress"}), limit);
    EXPECT_EQ(update.code, 0) << update.err;
    const auto check = RunRomflashWith({"--state", State(), "check", Capsule()}, limit);
    EXPECT_EQ(check.code, 0) << check.err;
#ifdef BOARDCTL_EXE
    const auto set = romflash_test::RunProgramWith(
        BOARDCTL_EXE, {"--state", State(), "set", "Intel(R) SpeedStep(tm)", "0", "--store"}, limit);
    EXPECT_EQ(set.code, 0) << set.err;
    const auto list = romflash_test::RunProgramWith(BOARDCTL_EXE, {"--state", State(), "list"}, limit);
    EXPECT_EQ(list.code, 0) << list.err;
#endif
}

TEST_F(StateFolder, FilesDatedAfter2038AreUsedAsAnyOther)
{
    ASSERT_EQ(RunRomflash(On({"check", Capsule()})).code, 0);
    // 2040-01-01: past the 32-bit time_t.
    const timespec times[2] = {{2208988800, 0}, {2208988800, 0}};
    for (const auto &entry : fs::directory_iterator(State()))
        ASSERT_EQ(utimensat(AT_FDCWD, entry.path().c_str(), times, 0), 0) << entry.path();
    ASSERT_EQ(utimensat(AT_FDCWD, State().c_str(), times, 0), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, Capsule().c_str(), times, 0), 0);
    for (const char *command : {"check", "update"}) {
        SCOPED_TRACE(command);
        const auto run = RunRomflash(On({command, Capsule(), "--no-progress"}));
        EXPECT_EQ(run.code, 0) << run.err;
    }
}

TEST_F(StateFolder, AnOutputThatIsOneOfTheBoardsFilesIsRefused)
{
    ASSERT_EQ(RunRomflash(On({"check", Capsule()})).code, 0);
    const std::vector<uint8_t> cmos = ReadBytes(State() + "/cmos.state");
    struct OutputCase {
        std::vector<std::string> args;
    };
    const OutputCase cases[] = {
        {On({"board-image", State() + "/cmos.state"})},
        {On({"board-image", State() + "/./flash.state"})},
        {On({"make-capsule", Dir().File("board.bin"), State() + "/cmos.state"})},
        {On({"backup", State() + "/.simboard-lock"})},
        {On({"update", Capsule(), "--backup", State() + "/cmos.state"})},
    };
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const auto run = RunRomflash(c.args);
        EXPECT_EQ(run.code, 5) << run.err;
        EXPECT_NE(run.err.find("is a file of the state folder"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(State() + "/cmos.state"), cmos);
    }
    EXPECT_EQ(RunRomflash(On({"check", Capsule()})).code, 0) << "the folder still serves";
    // Another file in the folder is the user's to write.
    EXPECT_EQ(RunRomflash(On({"board-image", State() + "/mine.bin"})).code, 0);
}

TEST(RomflashNames, AnOutputWithTheLongestNameTheFileSystemTakesIsWritten)
{
    const TempFolder dir;
    const std::string longest = dir.File(std::string(255, 'n'));
    const auto image = RunRomflash({"board-image", longest});
    ASSERT_EQ(image.code, 0) << image.err;
    const std::string capsule = dir.File(std::string(251, 'c') + ".cap");
    const auto made = RunRomflash({"make-capsule", longest, capsule});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(fs::file_size(capsule), kFlashBytes + 0x1000);
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().extension(), entry.path() == capsule ? ".cap" : "") << "no temporary file left";
}

TEST(RomflashNames, AnEmptyPathIsNamedAsSuch)
{
    const struct {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"check", ""}, "CAPSULE: must not be empty"},
        {{"board-image", ""}, "FILE: must not be empty"},
        {{"make-capsule", "", "x.cap"}, "IMAGE: must not be empty"},
        {{"update", "x.cap", "--backup", ""}, "--backup: must not be empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        const auto run = RunRomflash(c.args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
