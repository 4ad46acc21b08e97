// An update run (validation, then update) of the loaded library over a
// board with a state folder, killed with SIGKILL at seeded random points as
// a power cut would stop it. Afterwards the flash file holds the old or the
// new image, the CMOS file CMOS as it stood at that point, with the
// flash-in-progress marker set when the kill fell inside the flash steps;
// the next romflash run says so, and an update then clears it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "include/romwriter.h"

#include "sim/core/board.h"
#include "sim/core/file_reading.h"
#include "sim/devices/cmos/cmos.h"
#include "capsule/capsule_format.h"
#include "include/simboard_control.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSeed = 20261224;

Bytes FileBytes(const fs::path &path)
{
    const std::string bytes = sim::ReadRegularFile(path, uint64_t{1} << 30);
    return Bytes(bytes.begin(), bytes.end());
}

struct Library {
    UpdxCheckBiosImage check = nullptr;
    UpdxUpdateBiosFirmware update = nullptr;
    uint32_t *callerId = nullptr;
};

// Loaded in the child that runs it: the library's state is made once per load.
Library Load()
{
    void *handle = dlopen(ROMWRITER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error(dlerror());
    Library l;
    l.check = reinterpret_cast<UpdxCheckBiosImage>(dlsym(handle, "UPDX_check_bios_image"));
    l.update = reinterpret_cast<UpdxUpdateBiosFirmware>(dlsym(handle, "UPDX_update_bios_firmware"));
    l.callerId = static_cast<uint32_t *>(dlsym(handle, "UPDX_caller_id"));
    if (l.check == nullptr || l.update == nullptr || l.callerId == nullptr)
        throw std::runtime_error("not an update library");
    return l;
}

// What the folder holds at one step of the run, as the measuring run saw it.
struct Held {
    uint8_t marker = 0;
    bool newFlash = false;
    bool operator==(const Held &) const = default;
};

class InterruptedUpdate {
public:
    explicit InterruptedUpdate(const fs::path &scratch) : scratch_(scratch), state_(scratch / "state")
    {
        fs::create_directories(scratch_);
        EXPECT_EQ(SimBoard_Configure(nullptr, nullptr), 1u) << SimBoard_LastError();
        old_.resize(capsule::kImageSize);
        SimBoard_ReadFlash(old_.data(), uint32_t(old_.size()));
        Bytes image = old_;
        image[0x1590000 + 0x1234] ^= 0x5A; // region 2
        image[0x1700000 + 0x40] ^= 0x01;   // region 1
        capsule_ = capsule::MakeCapsule(image);
        std::ofstream(scratch_ / "changed.cap", std::ios::binary)
            .write(reinterpret_cast<const char *>(capsule_.data()), std::streamsize(capsule_.size()));
    }

    const fs::path &State() const { return state_; }
    const Bytes &Old() const { return old_; }
    fs::path CapsulePath() const { return scratch_ / "changed.cap"; }

    // The folder as before the run: the installed flash and CMOS stored.
    void Prepare() const
    {
        const fs::path initial = scratch_ / "initial";
        if (!fs::exists(initial)) {
            sim::StateStore store;
            store.Attach(initial);
            store.Set("flash", old_);
            store.Set("cmos", Bytes(sim::Cmos::kSize, 0));
        }
        fs::remove_all(state_);
        fs::copy(initial, state_);
    }

    // Runs validation and update in a child; hook is called after every step.
    // The child's wait status.
    int RunInChild(const std::function<void(uint64_t step)> &hook) const
    {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            int code = 1;
            try {
                const Library l = Load();
                if (SimBoard_Configure(nullptr, state_.c_str()) != 1)
                    throw std::runtime_error(SimBoard_LastError());
                uint64_t steps = 0;
                sim::Board::Instance().SetStepHook([&] { hook(++steps); });
                Bytes capsule = capsule_;
                *l.callerId = UPDX_CALLER_KIND_D;
                if (l.check(capsule.data(), 0, 0) == UPDX_RESULT_SUCCESS &&
                    l.update(capsule.data(), 0, 0) == UPDX_RESULT_SUCCESS && SimBoard_KeepState() == 1)
                    code = 0;
                sim::Board::Instance().SetStepHook(nullptr);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "child: %s\n", error.what());
            }
            std::fflush(nullptr);
            _exit(code);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    // What the folder holds now.
    Held Now() const
    {
        const Bytes cmos = FileBytes(state_ / "cmos.state");
        EXPECT_EQ(cmos.size(), sim::Cmos::kSize);
        const Bytes flash = FileBytes(state_ / "flash.state");
        EXPECT_TRUE(flash == old_ || flash == new_) << "the flash file holds a mix";
        return Held{cmos.size() > sim::Cmos::kFlashMarkerIndex ? cmos[sim::Cmos::kFlashMarkerIndex]
                                                               : uint8_t(0xEE),
                    flash == new_ && flash != old_};
    }

    // One whole run, recording what the folder holds after every step (a
    // file's inode changes when a store renames over it).
    std::vector<Held> Measure()
    {
        Prepare();
        const fs::path timeline = scratch_ / "timeline";
        const auto inode = [](const fs::path &path) {
            struct stat status {};
            return ::stat(path.c_str(), &status) == 0 ? status.st_ino : ino_t(0);
        };
        const fs::path cmosFile = state_ / "cmos.state", flashFile = state_ / "flash.state";
        // Two bytes a step: the marker, and whether the flash file is new. The
        // child flushes the stream before it ends.
        FILE *out = std::fopen(timeline.c_str(), "wb");
        const int status = RunInChild([&, cmos = inode(cmosFile), flash = inode(flashFile),
                                       held = Held{}](uint64_t) mutable {
            if (const ino_t now = inode(cmosFile); now != cmos) {
                cmos = now;
                held.marker = uint8_t(sim::ReadRegularFile(cmosFile, 4096).at(sim::Cmos::kFlashMarkerIndex));
            }
            if (const ino_t now = inode(flashFile); now != flash) {
                flash = now;
                held.newFlash = true;
            }
            std::fputc(held.marker, out);
            std::fputc(held.newFlash ? 1 : 0, out);
        });
        std::fclose(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the whole run failed: " << status;
        new_ = FileBytes(flashFile);
        EXPECT_FALSE(new_ == old_) << "the update changed the flash";
        const Bytes bytes = FileBytes(timeline);
        std::vector<Held> steps;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            steps.push_back(Held{bytes[i], bytes[i + 1] != 0});
        return steps;
    }

private:
    fs::path scratch_, state_;
    Bytes old_, new_, capsule_;
};

std::string RunRomflash(const std::vector<std::string> &args, int &code)
{
    std::string command = ROMFLASH_EXE;
    for (const std::string &arg : args)
        command += " '" + arg + "'";
    command += " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, got);
    const int status = pclose(pipe);
    code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

constexpr const char *kMarkerNote =
    "romflash: note: the flash-in-progress marker is set (CMOS byte 0x6E holds 0x5A)";

TEST(InterruptedUpdateTest, AKilledRunLeavesOldOrNewFilesAndTheNextRomflashRunSeesTheMarker)
{
    const fs::path scratch = fs::temp_directory_path() / ("interrupted-update-" + std::to_string(getpid()));
    InterruptedUpdate run(scratch);
    const std::vector<Held> timeline = run.Measure();
    ASSERT_GT(timeline.size(), 1000u);
    // The marker is 0 (the board's CMOS starts all zero), and the 0x5A
    // values in the steps come from the validation's and the update's flash steps.
    const auto marked =
        std::find_if(timeline.begin(), timeline.end(), [](const Held &h) { return h.marker == 0x5A; });
    const auto flashed =
        std::find_if(timeline.begin(), timeline.end(), [](const Held &h) { return h.newFlash; });
    ASSERT_NE(marked, timeline.end()) << "the marker was stored while the flash steps ran";
    ASSERT_NE(flashed, timeline.end()) << "the new flash was stored";
    EXPECT_EQ(timeline.back(), (Held{0, true}));

    // Points anywhere in the run, and points around the store of the flash.
    std::mt19937_64 random(kSeed);
    std::vector<uint64_t> steps;
    std::uniform_int_distribution<uint64_t> anywhere(1, timeline.size());
    const uint64_t flashStep = uint64_t(flashed - timeline.begin()) + 1;
    std::uniform_int_distribution<uint64_t> nearFlash(flashStep - std::min<uint64_t>(flashStep - 1, 120),
                                                      std::min<uint64_t>(flashStep + 40, timeline.size()));
    // Between the store of the new flash and the clearing of the marker.
    const auto cleared = std::find_if(flashed, timeline.end(), [](const Held &h) { return h.marker == 0; });
    std::uniform_int_distribution<uint64_t> newButMarked(flashStep, uint64_t(cleared - timeline.begin()));
    for (int i = 0; i < 8; ++i)
        steps.push_back(anywhere(random));
    for (int i = 0; i < 4; ++i)
        steps.push_back(nearFlash(random));
    for (int i = 0; i < 2; ++i)
        steps.push_back(newButMarked(random));

    bool tried[2] = {false, false}; // romflash run after a kill without, with the marker set
    for (const uint64_t step : steps) {
        SCOPED_TRACE("seed " + std::to_string(kSeed) + ": killed after step " + std::to_string(step) +
                     " of " + std::to_string(timeline.size()));
        run.Prepare();
        const int status = run.RunInChild([step](uint64_t now) {
            if (now == step)
                raise(SIGKILL);
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        const Held expected = timeline[size_t(step - 1)];
        EXPECT_EQ(run.Now(), expected)
            << "marker " << int(run.Now().marker) << " new flash " << run.Now().newFlash;

        // A board built on the folder sees the same, and clears what the killed writer left.
        ASSERT_EQ(SimBoard_Configure(nullptr, run.State().c_str()), 1u) << SimBoard_LastError();
        EXPECT_EQ(sim::Board::Instance().Get<sim::Cmos>().Byte(sim::Cmos::kFlashMarkerIndex),
                  expected.marker);
        Bytes flash(capsule::kImageSize);
        SimBoard_ReadFlash(flash.data(), uint32_t(flash.size()));
        EXPECT_EQ(flash == run.Old(), !expected.newFlash);
        ASSERT_EQ(SimBoard_Configure(nullptr, nullptr), 1u);
        // The next romflash run, once with the marker set and once without.
        if (!tried[expected.marker == 0x5A]) {
            tried[expected.marker == 0x5A] = true;
            int code = -1;
            const std::string out = RunRomflash(
                {"--state", run.State().string(), "board-image", (scratch / "after.bin").string()}, code);
            EXPECT_EQ(code, 0) << out;
            EXPECT_EQ(out.find(kMarkerNote) != std::string::npos, expected.marker == 0x5A) << out;
        }
        for (const auto &entry : fs::directory_iterator(run.State())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.ends_with(".state") || name == sim::StateStore::kLockFileName)
                << name << " left behind";
        }
    }
    EXPECT_TRUE(tried[true]) << "no kill fell inside the flash steps; choose another seed";

    // Updating again finishes what was interrupted and clears the marker.
    int code = -1;
    std::string out = RunRomflash(
        {"--state", run.State().string(), "update", run.CapsulePath().string(), "--no-progress"}, code);
    EXPECT_EQ(code, 0) << out;
    out =
        RunRomflash({"--state", run.State().string(), "board-image", (scratch / "after.bin").string()}, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find(kMarkerNote), std::string::npos) << out;
    EXPECT_EQ(run.Now(), (Held{0, true}));
    fs::remove_all(scratch);
}

} // namespace
