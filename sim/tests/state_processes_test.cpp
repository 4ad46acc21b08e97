// The state folder shared by processes: changes made at once by several
// processes are all kept, a process killed at any step of a store leaves
// each file with its old or its new contents, and a store that cannot be
// kept says where and why.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/core/file_reading.h"
#include "sim/core/utf16.h"
#include "sim/devices/cmos/cmos.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/variables/variable_store.h"
#include "include/simboard_control.h"
#include "sim/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

constexpr const char *kCpuSetupGuid = "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32";

// Runs body in a child; the child ends with 0, or 1 after printing what
// went wrong.
[[noreturn]] void RunChild(const std::function<void()> &body)
{
    // Failures travel to the parent as the exit status, since a gtest failure recorded in a forked
    // child stays in the child's memory.
    try {
        body();
        // _exit runs no exit handlers or destructors, which keeps the child from cleaning up the
        // parent's objects or going on with the test program. It also skips stdio's flush, hence
        // the explicit one.
        std::fflush(nullptr);
        ::_exit(0);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "child: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "child: unknown failure\n");
    }
    std::fflush(nullptr);
    ::_exit(1);
}

int Wait(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// count children: each runs prepare(i), then waits until all are prepared,
// then runs change(i). Returns their wait statuses.
std::vector<int> AtOnce(int count, const std::function<void(int)> &prepare,
                        const std::function<void(int)> &change)
{
    // Children report on ready with one byte each; go carries no data, and its closing is the
    // start signal.
    int ready[2], go[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        // The child must give up its copy of go's write end, or its read below would never see end
        // of file.
        if (child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            RunChild([&] {
                prepare(i);
                char byte = 1;
                if (::write(ready[1], &byte, 1) != 1) {
                    throw std::runtime_error("ready pipe");
                }
                while (::read(go[0], &byte, 1) > 0) {
                }
                change(i);
            });
        }
        children.push_back(child);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char byte = 0;
    for (int i = 0; i < count && ::read(ready[0], &byte, 1) == 1; ++i) {
    }
    ::close(go[1]); // every child reads end of file: go
    ::close(ready[0]);
    std::vector<int> statuses;
    // Waited for in fork order, so statuses[i] belongs to child i whatever order they end in.
    for (pid_t child : children) {
        statuses.push_back(Wait(child));
    }
    return statuses;
}

// Runs body in a child that is killed with SIGKILL right after the step-th
// step (counted by arm) and returns the child's wait status.
int KilledAfterStep(std::uint64_t step, const std::function<void(std::function<void()>)> &arm,
                    const std::function<void()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        RunChild([&] {
            // Counted in the child's own memory. The variable outlives body, so the hook may hold
            // a reference to it. If body takes fewer than step steps, nothing is raised and the
            // child ends with 0.
            std::uint64_t taken = 0;
            arm([&taken, step] {
                if (++taken == step) {
                    ::raise(SIGKILL);
                }
            });
            body();
        });
    }
    return Wait(child);
}

std::vector<std::uint64_t> SeededSteps(std::uint32_t seed, std::uint64_t total, int count)
{
    std::mt19937_64 random(seed);
    // Both bounds are included: 1 kills after the first step, total after the last. total must be
    // at least 1, and the same step can come up twice.
    std::uniform_int_distribution<std::uint64_t> pick(1, total);
    std::vector<std::uint64_t> steps;
    for (int i = 0; i < count; ++i) {
        steps.push_back(pick(random));
    }
    return steps;
}

std::vector<std::string> FilesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One kind of state that processes change at once, each its own part.
struct ConcurrentCase {
    const char *name;
    // Plain function pointers, so the lambdas below capture nothing: board and part are all they
    // work from. change runs in a child, holds later in the parent.
    void (*change)(sim::Board &board, int part);
    bool (*holds)(sim::Board &board, int part);
};

std::uint32_t FlashOffset(int part)
{
    // One whole block for each part, so that no process erases another's bytes.
    return 0x200000 + static_cast<std::uint32_t>(part) * sim::FlashChip::kBlockSize;
}

Bytes FlashPattern(int part)
{
    // Part 3 gives sixteen bytes of 0x13; the parts differ, so one process's bytes cannot pass for
    // another's.
    return Bytes(16, static_cast<std::uint8_t>(0x10 + part));
}

const ConcurrentCase kConcurrentCases[] = {
    {"CmosBytes",
     [](sim::Board &board, int part) {
         board.Get<sim::Cmos>().SetByte(static_cast<std::uint8_t>(0x40 + part),
                                        static_cast<std::uint8_t>(0xA0 + part));
     },
     [](sim::Board &board, int part) {
         return board.Get<sim::Cmos>().Byte(static_cast<std::uint8_t>(0x40 + part)) == 0xA0 + part;
     }},
    {"VariableFields",
     [](sim::Board &board, int part) {
         // All parts write into the same variable, each a single byte of its own: part 3 puts 0x33
         // at offset 203. A process that stored the whole variable as it had loaded it would undo
         // the others.
         if (!board.Get<sim::VariableStore>().WriteField(
                 sim::Utf16FromUtf8("CpuSetup"), sim::Guid::Of(kCpuSetupGuid),
                 static_cast<std::uint32_t>(200 + part), 1, static_cast<std::uint64_t>(0x30 + part))) {
             throw std::runtime_error("field refused");
         }
     },
     [](sim::Board &board, int part) {
         return board.Get<sim::VariableStore>().ReadField(
                    sim::Utf16FromUtf8("CpuSetup"), sim::Guid::Of(kCpuSetupGuid),
                    static_cast<std::uint32_t>(200 + part), 1) == static_cast<std::uint64_t>(0x30 + part);
     }},
    {"FlashBlocks",
     [](sim::Board &board, int part) {
         auto &chip = board.Get<sim::FlashChip>();
         const Bytes pattern = FlashPattern(part);
         // Erased first because programming NOR flash only clears bits. Persist below must come
         // before the child ends, as _exit runs no destructor that could save the change.
         if (!chip.Erase(FlashOffset(part), sim::FlashChip::kBlockSize) ||
             !chip.Write(FlashOffset(part), pattern, false)) {
             throw std::runtime_error("flash refused");
         }
         chip.Persist();
     },
     [](sim::Board &board, int part) {
         const auto bytes = board.Get<sim::FlashChip>().Bytes(FlashOffset(part), 16);
         return Bytes(bytes.begin(), bytes.end()) == FlashPattern(part);
     }},
};

class ConcurrentChangeTest : public BoardTest, public ::testing::WithParamInterface<ConcurrentCase> {};

// Eight children load the same empty folder, then change it together, so each starts from a view
// that lacks the other seven changes. The parent then configures its own board from the folder,
// which shows what reached the disk and not what a child had in memory.
TEST_P(ConcurrentChangeTest, EveryProcessesChangeIsKept)
{
    constexpr int kProcesses = 8;
    TempFolder folder;
    // Each process loads the folder before any of them changes it.
    const auto statuses = AtOnce(
        kProcesses, [&](int) { TheBoard().Configure(sim::DefaultProfile(), folder.Path()); },
        [&](int part) { GetParam().change(TheBoard(), part); });
    for (int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    for (int part = 0; part < kProcesses; ++part) {
        EXPECT_TRUE(GetParam().holds(TheBoard(), part)) << "the change of process " << part << " was lost";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConcurrentChangeTest, ::testing::ValuesIn(kConcurrentCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// The stores of one run, in order, and what each key holds before and after.
struct StoreRun {
    // Before and after share no byte value, so a half-written mixture equals neither. The big
    // value is 3 << 20 = 3145728 bytes.
    Bytes bigBefore = Bytes(std::size_t{3} << 20, 0x11), bigAfter = Bytes(std::size_t{3} << 20, 0x33);
    Bytes smallBefore = Bytes(128, 0x22), smallAfter = Bytes(128, 0x44);
    Bytes fresh = Bytes(10, 0x55);
    static constexpr int kOperations = 4;

    void Prepare(const fs::path &folder) const
    {
        fs::remove_all(folder);
        sim::StateStore store;
        store.Attach(folder);
        store.Set("big", bigBefore);
        store.Set("small", smallBefore);
    }
    // Runs the operations; done[j] is the step count once operation j returned.
    void Run(sim::StateStore &store, std::vector<std::uint64_t> *done, const std::uint64_t *steps) const
    {
        const std::function<void()> operations[kOperations] = {
            [&] { store.Set("big", bigAfter); },
            [&] { store.Set("small", smallAfter); },
            [&] { store.Set("fresh", fresh); },
            [&] { store.Erase("small"); },
        };
        for (const auto &operation : operations) {
            operation();
            if (done) {
                done->push_back(*steps);
            }
        }
    }
    // What the folder holds once the first `finished` operations are done.
    std::vector<std::optional<Bytes>> After(int finished) const
    {
        // In the order big, small, fresh. After 3 operations that is bigAfter, smallAfter and
        // fresh; after 4 small is empty, as the last operation erases it.
        return {finished >= 1 ? bigAfter : bigBefore,
                finished >= 4   ? std::optional<Bytes>()
                : finished >= 2 ? smallAfter
                                : smallBefore,
                finished >= 3 ? std::optional<Bytes>(fresh) : std::nullopt};
    }
};

// A whole run first counts the steps, which gives the step number at which each operation ended.
// The run is then repeated 24 times from the same start, each time killed after a seeded step, and
// a new store on the folder must hold what the finished operations left, or that plus the one
// under way.
TEST(StateKillTest, AStoreKilledAtAnyStepLeavesEachFileOldOrNew)
{
    TempFolder folder;
    const fs::path state = folder.Path() / "state";
    const StoreRun run;
    // The steps of a whole run, counted once.
    std::vector<std::uint64_t> done;
    {
        run.Prepare(state);
        sim::StateStore store;
        store.Attach(state);
        std::uint64_t steps = 0;
        store.SetStepHook([&steps] { ++steps; });
        run.Run(store, &done, &steps);
    }
    ASSERT_EQ(done.size(), std::size_t{StoreRun::kOperations});
    for (std::uint64_t step : SeededSteps(20261224, done.back(), 24)) {
        SCOPED_TRACE("killed after step " + std::to_string(step) + " of " + std::to_string(done.back()));
        run.Prepare(state);
        // Attached only in the child, after the fork; the parent's object stays without a folder,
        // and the hook is set on the child's copy.
        sim::StateStore store;
        const int status = KilledAfterStep(
            step, [&](std::function<void()> hook) { store.SetStepHook(std::move(hook)); },
            [&] {
                store.Attach(state);
                run.Run(store, nullptr, nullptr);
            });
        // A child that ran to its end would prove nothing, so only death by SIGKILL counts.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        sim::StateStore next;
        next.Attach(state);
        const std::vector<std::optional<Bytes>> held = {next.Get("big"), next.Get("small"),
                                                        next.Get("fresh")};
        // With done = {10, 20, 30, 40}, step 20 gives 2 finished and step 25 also 2. Equality
        // counts because the kill comes after the step has been taken.
        int finished = 0;
        while (finished < StoreRun::kOperations && done[static_cast<std::size_t>(finished)] <= step) {
            ++finished;
        }
        // The operation under way when the process died may or may not have taken effect.
        EXPECT_TRUE(held == run.After(finished) ||
                    held == run.After(std::min(finished + 1, StoreRun::kOperations)))
            << finished << " operations had finished";
        // next.Attach has already run, so a temporary file of the killed writer must be gone by
        // now.
        for (const std::string &name : FilesIn(state)) {
            EXPECT_TRUE(name.ends_with(sim::StateStore::kFileSuffix) ||
                        name == sim::StateStore::kLockFileName)
                << name << " left behind";
        }
    }
}

// A folder that cannot keep a value, made by make; the child runs as a
// user that cannot write where root could, under a file-size limit, ...
struct UnkeptCase {
    // limit runs in the child alone, so that the dropped user id and the file-size limit never
    // touch the test program; make runs before the fork, with the rights of the parent.
    const char *name;
    fs::path (*make)(const fs::path &scratch); // the state folder
    void (*limit)();                           // in the child, before the store
    const char *reason;
};

void NoLimit()
{
}

void DropPrivileges()
{
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. A run that is not root is left as it is.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        throw std::runtime_error("cannot drop privileges");
    }
}

const UnkeptCase kUnkeptCases[] = {
    {"ReadOnlyFolder",
     [](const fs::path &scratch) {
         // 0555 lets the folder be entered but not written. The scratch folder is opened to 0755
         // so that the unprivileged child can get as far as this one.
         fs::create_directories(scratch / "ro");
         ::chmod((scratch / "ro").c_str(), 0555);
         ::chmod(scratch.c_str(), 0755);
         return scratch / "ro";
     },
     DropPrivileges, "Permission denied"},
    {"FullFileSystem", [](const fs::path &scratch) { return scratch / "full"; },
     [] {
         // A file-size limit fails the write as a full disk does.
         ::signal(SIGXFSZ, SIG_IGN);
         // The 64 KiB value of the test passes 4096 bytes partway. By default SIGXFSZ would then
         // end the child; with the signal ignored, write fails with EFBIG and the store can report
         // it.
         const rlimit limit{4096, 4096};
         ::setrlimit(RLIMIT_FSIZE, &limit);
     },
     "File too large"},
    {"FolderUnderAFile",
     [](const fs::path &scratch) {
         std::ofstream(scratch / "plain") << "x";
         return scratch / "plain" / "state";
     },
     NoLimit, "cannot create the folder: Not a directory"},
    {"DanglingLink",
     [](const fs::path &scratch) {
         fs::create_symlink(scratch / "nowhere", scratch / "link");
         return scratch / "link";
     },
     NoLimit, "which does not exist"},
};

class UnkeptStoreTest : public ::testing::TestWithParam<UnkeptCase> {};

TEST_P(UnkeptStoreTest, ThrowsNamingTheFolderTheFileAndTheReason)
{
    TempFolder folder;
    const fs::path state = GetParam().make(folder.Path());
    const pid_t child = ::fork();
    if (child == 0) {
        RunChild([&] {
            GetParam().limit();
            sim::StateStore store;
            // Outside the try: Attach has to accept each of these folders, and an exception from
            // it ends the child with 1. The refusal must come from Set.
            store.Attach(state);
            try {
                store.Set("nvram", Bytes(64 << 10, 0x5A));
            } catch (const sim::StateError &error) {
                const std::string expected = "state folder " + state.string() + ": nvram.state not kept: ";
                const std::string text = error.what();
                // The message must begin with the folder and the file; the reason may stand
                // anywhere in it.
                if (text.find(expected) != 0 || text.find(GetParam().reason) == std::string::npos) {
                    throw std::runtime_error("wrong message: " + text);
                }
                if (store.Get("nvram")) {
                    throw std::runtime_error("the store holds the value it did not keep");
                }
                return;
            }
            throw std::runtime_error("the store answered as if kept");
        });
    }
    const int status = Wait(child);
    ::chmod((folder.Path() / "ro").c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "see the child's message";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnkeptStoreTest, ::testing::ValuesIn(kUnkeptCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// A state file whose size does not fit what it holds.
struct WrongSizeCase {
    const char *name;
    const char *file;
    std::size_t size;
};

// %2F is an encoded slash, so the last name belongs to a key of three parts joined by slashes.
const WrongSizeCase kWrongSizeCases[] = {
    {"CmosShort", "cmos.state", 5},
    {"CmosLong", "cmos.state", 1000},
    {"VariableTooShortForItsFields", "variable%2FB08F97FF-E6E8-4193-A997-5E9E9B0ADB32%2FCpuSetup.state", 3},
};

class WrongSizeStateTest : public BoardTest, public ::testing::WithParamInterface<WrongSizeCase> {};

TEST_P(WrongSizeStateTest, IsRefusedNamingTheFile)
{
    TempFolder folder;
    const fs::path file = folder.Path() / GetParam().file;
    std::ofstream(file, std::ios::binary) << std::string(GetParam().size, '\x01');
    EXPECT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 0u);
    EXPECT_THAT(SimBoard_LastError(),
                HasSubstr("\"" + file.string() + "\" holds " + std::to_string(GetParam().size) + " bytes"));
    EXPECT_EQ(fs::file_size(file), GetParam().size) << "left as it was";
}

INSTANTIATE_TEST_SUITE_P(Kinds, WrongSizeStateTest, ::testing::ValuesIn(kWrongSizeCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

} // namespace
