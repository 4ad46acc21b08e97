// boardctl and the simulated board's state folder: stores from processes
// running at once are all kept; a store that cannot be kept, and a state
// file of the wrong size, end in exit 6 naming the folder or file and why.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

namespace fs = std::filesystem;

// The value is used twice: as the argument of set, and as the text expected after the item's name
// in the answer of get.
struct Setting {
    const char *item;
    const char *value;
};

// Six items of one variable and two of another, each changed from its default.
constexpr Setting kSettings[] = {
    {"Hot Plug 1", "1"},
    {"Hot Plug 2", "1"},
    {"Hot Plug 3", "1"},
    {"Hot Plug 4", "1"},
    {"Hot Plug 5", "1"},
    {"Hot Plug 6", "1"},
    {"Intel(R) SpeedStep(tm)", "0"},
    {"CPU C states", "0"},
};

// Runs one storing process per setting at the same time, then reads each item back in a new
// process. Items of the same variable are the hard case: a process writing the variable back from
// an outdated copy would undo its neighbours' stores.
TEST(BoardctlStateTest, StoresFromProcessesRunningAtOnceAreAllKept)
{
    const TempFolder dir;
    const std::string state = (dir.Path() / "state").string();
    // Sized before the threads start, so each writes an element of its own and the vector never
    // moves under them.
    std::vector<RunResult> results(std::size(kSettings));
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
        runs.emplace_back([&, i] {
            results[i] =
                RunBoardctl({"--state", state, "set", kSettings[i].item, kSettings[i].value, "--store"});
        });
    }
    for (auto &run : runs)
        run.join();
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
        EXPECT_EQ(results[i].code, 0) << kSettings[i].item << ": " << results[i].err;
        const RunResult get = RunBoardctl({"--state", state, "get", kSettings[i].item});
        ASSERT_EQ(get.code, 0) << get.err;
        // Looks for text such as "Hot Plug 1: 1". As the values differ from the defaults, a lost
        // store cannot pass for a kept one.
        EXPECT_NE(get.out.find(std::string(kSettings[i].item) + ": " + kSettings[i].value), std::string::npos)
            << "the store of " << kSettings[i].item << " was lost: " << get.out;
    }
}

// make prepares the scratch folder and returns the path to give as the state folder; reason is the
// part of the error message that must then appear. The lambdas capture nothing, so they convert to
// plain function pointers.
struct UnkeptFolder {
    const char *name;
    fs::path (*make)(const fs::path &scratch);
    const char *reason;
};

const UnkeptFolder kUnkeptFolders[] = {
    {"folder under a regular file",
     [](const fs::path &scratch) {
         // A regular file in the middle of the path stops folder creation for every user, even
         // root, whom permission bits would not stop.
         std::ofstream(scratch / "plain") << "x";
         return scratch / "plain" / "state";
     },
     "cannot create the folder: Not a directory"},
    {"dangling symbolic link",
     [](const fs::path &scratch) {
         fs::create_symlink(scratch / "nowhere", scratch / "link");
         return scratch / "link";
     },
     "which does not exist"},
};

TEST(BoardctlStateTest, AStoreThatIsNotKeptEndsWithExitSixNamingTheFolderAndTheReason)
{
    for (const UnkeptFolder &c : kUnkeptFolders) {
        SCOPED_TRACE(c.name);
        const TempFolder dir;
        const std::string state = c.make(dir.Path()).string();
        const RunResult r = RunBoardctl({"--state", state, "set", "Hot Plug 1", "1", "--store"});
        EXPECT_EQ(r.code, 6) << r.out << r.err;
        EXPECT_NE(r.err.find("boardctl: state folder " + state + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // A failed store must not also print a success line that a script could take for the
        // result.
        EXPECT_EQ(r.out.find("OK"), std::string::npos) << "no success reported: " << r.out;
    }
}

// In a child with a mount namespace of its own: a small file system,
// filled up, holds the state folder; the child runs boardctl there and
// writes its exit code and standard error to answer. Skipped where mounting
// is not allowed.
TEST(BoardctlStateTest, AStoreOnAFullFileSystemEndsWithExitSix)
{
    const TempFolder dir;
    const fs::path mountPoint = dir.Path() / "small", state = mountPoint / "state";
    const fs::path answer = dir.Path() / "answer";
    fs::create_directories(mountPoint);
    const pid_t child = fork();
    if (child == 0) {
        // The order matters: first a mount namespace of the child's own, then every mount in it
        // made private so that nothing spreads back to the host, and only then the small file
        // system. Exit code 77 tells the parent to skip.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(77);
        // Made while there is still room, so that what runs out of space is the store itself.
        fs::create_directories(state);
        {
            std::ofstream filler(mountPoint / "filler", std::ios::binary);
            const std::string block(4096, 'x');
            // Flushing after each block brings the failed write out here instead of leaving it in
            // the stream's buffer. The loop ends at the first block that does not fit.
            while (filler.write(block.data(), block.size()) && filler.flush()) {
            }
        }
        // Its output is caught in a temporary folder outside the small file system, so the error
        // text itself still finds room.
        const RunResult r = RunBoardctl({"--state", state.string(), "set", "Hot Plug 1", "1", "--store"});
        std::ofstream(answer) << r.code << "\n" << r.out << r.err;
        // Leaves without returning from the test body. A return would run dir's destructor,
        // deleting the answer before the parent reads it, and a second copy of the test program
        // would carry on.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::ifstream in(answer);
    int code = -1;
    in >> code;
    // Takes up where the number ended, so text holds the child's standard output and error for the
    // checks below.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, 6) << text;
    EXPECT_NE(text.find("boardctl: state folder " + state.string() + ": "), std::string::npos) << text;
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    EXPECT_EQ(text.find("OK"), std::string::npos) << "no success reported: " << text;
}

struct WrongSizeFile {
    const char *file;
    size_t size;
};

// In the last name %2F is the percent-encoded slash, which lets a key containing slashes be a
// single file name instead of nested folders.
constexpr WrongSizeFile kWrongSizeFiles[] = {
    {"cmos.state", 5},
    {"cmos.state", 1000},
    {"variable%2F4570B7F1-ADE8-4943-8DC3-406472842384%2FPchSetup.state", 3},
};

TEST(BoardctlStateTest, AStateFileOfTheWrongSizeIsRefusedNamingIt)
{
    for (const WrongSizeFile &c : kWrongSizeFiles) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.size) + " bytes");
        const TempFolder dir;
        const fs::path file = dir.Path() / c.file;
        // The temporary folder itself serves as the state folder, so the file is already there
        // when boardctl first looks.
        std::ofstream(file, std::ios::binary) << std::string(c.size, '\0');
        const RunResult r =
            RunBoardctl({"--state", dir.Path().string(), "set", "Hot Plug 1", "1", "--store"});
        EXPECT_EQ(r.code, 6) << r.out << r.err;
        EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
        // A refusal must not repair or overwrite the file: whatever it held is still there for the
        // user to look at.
        EXPECT_EQ(fs::file_size(file), c.size) << "left as it was";
    }
}

} // namespace
} // namespace boardctl_test
