/*
 * Checks that a StateStore keeps its values as files in a folder, and that an interrupted write, a
 * dead run's leftovers or an unusable folder are not mistaken for values. The usual path is to
 * attach a store to a TempFolder, set or erase keys, then look through a second store or at the
 * files themselves to see what reached the disk. Later tests go through SimBoard_Configure, which
 * attaches the board's own store and reports a failure as 0 with a text in SimBoard_LastError.
 * Where another process is needed, a forked child supplies a pid or reports by its exit code.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/core/file_reading.h"
#include "include/simboard_control.h"
#include "sim/tests/temp_folder.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace state_store_test {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Directory iteration has no defined order, so the names are sorted to let callers compare them
// with an ordered list.
std::vector<std::string> FilesIn(const std::filesystem::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
Bytes FileBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StateStoreTest, ValuesSurviveIntoASecondStoreOnTheSameFolder)
{
    TempFolder folder;
    // The slash cannot stand in a file name and the percent sign is the encoding's own escape
    // character, so this key only survives if both are escaped.
    const std::string odd = "Setup/{EC87D643-EBA4-4BB5} %.";
    {
        // The scope ends the first store before the second attaches, so what the second returns
        // has come from the folder.
        sim::StateStore first;
        first.Attach(folder.Path());
        first.Set("flash", Bytes{0xFF, 0x00, 0x5A});
        first.Set(odd, Bytes{1});
        first.Set("gone", Bytes{2});
        first.Set("flash", Bytes{0xFF, 0x00});
        first.Erase("gone");
    }
    sim::StateStore second;
    second.Attach(folder.Path());
    // The keys come back sorted by byte: 'S' (0x53) stands before 'f' (0x66).
    EXPECT_THAT(second.Keys(), ElementsAre(odd, "flash"));
    // The shorter second value replaced the three bytes whole; a write over the old file without
    // truncation would leave 0x5A at the end.
    EXPECT_EQ(second.Get("flash"), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(second.Get(odd), Bytes{1});
    EXPECT_FALSE(second.Get("gone"));
    for (const auto &name : FilesIn(folder.Path())) {
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_TRUE(name.ends_with(sim::StateStore::kFileSuffix) || name == sim::StateStore::kLockFileName)
            << name;
    }
}

TEST(StateStoreTest, InterruptedWriteLeavesThePreviousContents)
{
    TempFolder folder;
    const Bytes before(4096, 0x11), after(4096, 0x22);
    {
        sim::StateStore store;
        store.Attach(folder.Path());
        store.Set("nvram", before);
        // 1000 is less than the 4096 bytes of the value, so the write ends part way through.
        store.InterruptNextWriteAfter(1000);
        EXPECT_THROW(store.Set("nvram", after), sim::StateWriteInterrupted);
        // The throwing Set must leave the store's own view at the old value too, not just the
        // file.
        EXPECT_EQ(store.Get("nvram"), before);
        // The file under the key's name was never touched.
        EXPECT_EQ(FileBytes(store.PathOf("nvram")), before);
    }
    sim::StateStore next;
    next.Attach(folder.Path());
    EXPECT_EQ(next.Get("nvram"), before);
    EXPECT_THAT(FilesIn(folder.Path()), ElementsAre(sim::StateStore::kLockFileName, "nvram.state"))
        << "the partial temporary file is gone";
}

TEST(StateStoreTest, WithoutAFolderNothingIsWritten)
{
    sim::StateStore store;
    store.Attach(std::nullopt);
    store.Set("k", Bytes{1});
    EXPECT_EQ(store.Get("k"), Bytes{1});
    EXPECT_FALSE(store.Folder());
}

TEST(StateStoreTest, KeyEncodingRoundTrips)
{
    // "%41" already looks like an escape: if its percent sign were not encoded, decoding would
    // turn the key into "A". The others cover a control byte, a byte above ASCII and the empty
    // key.
    for (const std::string key : {"plain", "with space", "%41", "Setup\x01\xFF", ""}) {
        EXPECT_EQ(sim::DecodeStateKey(sim::EncodeStateKey(key)), key);
    }
    // An escape cut short and one with a digit that is not hexadecimal give no key at all.
    EXPECT_FALSE(sim::DecodeStateKey("bad%4"));
    EXPECT_FALSE(sim::DecodeStateKey("bad%G1"));
}

TEST(StateStoreTest, AttachRemovesOnlyOurOwnStaleTemporaryFiles)
{
    TempFolder folder;
    // The stream is a temporary, so the file is closed at the end of the statement and nobody
    // holds a lock on it.
    const auto make = [&](const std::string &name) { std::ofstream(folder.Path() / name) << "partial"; };
    const std::string ours = sim::StateStore::kTemporaryPrefix;
    // Gives a pid that was real and now belongs to no process. The wait matters: an exited child
    // that was not waited for remains as a zombie, and its pid still counts as in use.
    pid_t exited = ::fork();
    if (exited == 0) {
        ::_exit(0);
    }
    ::waitpid(exited, nullptr, 0);

    make(".tmp-foreign");                                  // another tool's
    make(".tmp-nvram.123");                                // not named as ours are
    make(ours + "x.1.nvram");                              // no pid: not ours
    make(ours + std::to_string(exited) + ".1.nvram");      // its writer died: stale
    make(ours + std::to_string(::getpid()) + ".7.nvram");  // this process, write interrupted
    make(ours + std::to_string(::getppid()) + ".1.nvram"); // a live writer, maybe before its lock
    // Carries this process's pid like the ".7." file above, so the lock alone tells the two apart.
    // A flock lock belongs to the open file, not to the process, so it also holds against a second
    // descriptor opened here.
    const std::string held = ours + std::to_string(::getpid()) + ".8.nvram";
    int writer = ::open((folder.Path() / held).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0); // a write in progress
    make("nvram.state");

    sim::StateStore store;
    store.Attach(folder.Path());
    // Two files are gone: the dead child's and this process's unlocked one. No lock file is
    // listed, as attaching without storing leaves none.
    std::vector<std::string> kept = {
        ".tmp-foreign", ".tmp-nvram.123", ours + "x.1.nvram", ours + std::to_string(::getppid()) + ".1.nvram",
        held,           "nvram.state"};
    std::sort(kept.begin(), kept.end());
    EXPECT_THAT(FilesIn(folder.Path()), ElementsAreArray(kept));
    EXPECT_EQ(store.Keys(), std::vector<std::string>{"nvram"});
    ::close(writer);
}

TEST(StateStoreTest, TheFolderIsCreatedWhenSomethingIsFirstStoredAndSaysSo)
{
    TempFolder folder;
    // Two levels are missing, yet a single notice naming the full path is expected.
    const auto path = folder.Path() / "runs" / "state";
    std::vector<std::string> notices;
    sim::StateStore store;
    store.SetNoticeReceiver([&](const std::string &text) { notices.push_back(text); });
    store.Attach(path);
    EXPECT_FALSE(store.Get("k"));
    store.Erase("k");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "runs")) << "reading and erasing create nothing";
    store.Set("k", Bytes{1});
    store.Set("k", Bytes{2});
    EXPECT_EQ(FileBytes(path / "k.state"), Bytes{2});
    EXPECT_THAT(notices, ElementsAre("created state folder " + path.string()));
}

// One kind of unusable state file: make puts it at the path, and reason is the text the error must
// have after the path and a colon.
struct BadStateFile {
    const char *name;
    void (*make)(const std::filesystem::path &path);
    const char *reason;
};

class BadStateFileTest : public ::testing::TestWithParam<BadStateFile> {};

TEST_P(BadStateFileTest, IsAnErrorNamingTheFileNotAnEmptyValue)
{
    TempFolder folder;
    const auto path = folder.Path() / GetParam().name;
    GetParam().make(path);
    sim::StateStore store;
    try {
        store.Attach(folder.Path());
        FAIL() << "accepted";
    } catch (const sim::FileError &error) {
        EXPECT_THAT(error.what(), HasSubstr(path.string() + ": " + GetParam().reason));
    }
    // The same folder through the control API, where the exception becomes a 0 and a text.
    EXPECT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr(path.string()));
    SimBoard_Configure(nullptr, nullptr);
}

// Opening a FIFO for plain reading waits for a writer, so a store that opened it before looking at
// its type would hang the test.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BadStateFileTest,
    ::testing::Values(BadStateFile{"folder.state",
                                   [](const auto &path) { std::filesystem::create_directory(path); },
                                   "is a directory"},
                      BadStateFile{"fifo.state",
                                   [](const auto &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
                                   "is not a regular file"},
                      BadStateFile{"sparse.state",
                                   [](const auto &path) {
                                       std::ofstream(path) << "x";
                                       // Extends the file to 5 * 2^30 = 5368709120 bytes without
                                       // writing them; the limit in the message is 64 * 2^20 =
                                       // 67108864.
                                       std::filesystem::resize_file(path, std::uintmax_t{5} << 30);
                                   },
                                   "is too large (5368709120 bytes, at most 67108864)"}),
    [](const auto &testCase) {
        // Test names may not contain a dot, so "folder.state" becomes "folder".
        const std::string name = testCase.param.name;
        return name.substr(0, name.find('.'));
    });

TEST(StateStoreTest, AFolderThatIsAFileIsAnError)
{
    TempFolder folder;
    std::ofstream(folder.Path() / "plain") << "x";
    sim::StateStore store;
    EXPECT_THROW(store.Attach(folder.Path() / "plain"), sim::FileError);
}

TEST(StateStoreTest, AReadOnlyFolderServesARunThatStoresNothing)
{
    TempFolder folder;
    {
        sim::StateStore store;
        store.Attach(folder.Path());
        store.Set("nvram", Bytes{4, 5});
    }
    // Left behind by a run that died, and by another tool: removing them is
    // not possible here and must not stop the run.
    std::ofstream(folder.Path() / (std::string(sim::StateStore::kTemporaryPrefix) + "999999999.1.nvram"))
        << "x";
    std::ofstream(folder.Path() / ".tmp-nvram.1") << "x";
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    // In a child that cannot write there (the superuser writes anywhere, so
    // the child gives that up first).
    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is changed, the process no longer has the right to
        // change its group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(10);
        }
        if (::access(folder.Path().c_str(), W_OK) == 0) {
            ::_exit(11);
        }
        try {
            sim::StateStore store;
            store.Attach(folder.Path());
            ::_exit(store.Get("nvram") == Bytes{4, 5} ? 0 : 12);
        } catch (...) {
            ::_exit(13);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::chmod(folder.Path().c_str(), 0755);
    // The folder was made writable again before this check, since a failing ASSERT leaves the test
    // at once.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop privileges, 11: folder writable, 12: wrong value, "
                                         "13: attach failed";
}

using BoardStateTest = BoardTest;

TEST_F(BoardStateTest, ControlApiNoticeReceiverHearsTheFolderBeingCreated)
{
    TempFolder folder;
    std::vector<std::string> notices;
    // A lambda without captures converts to the C function pointer; the vector reaches it through
    // context. The receiver is removed at the end because the vector is local to this test.
    SimBoard_SetNoticeReceiver(
        [](const char *text, void *context) {
            static_cast<std::vector<std::string> *>(context)->push_back(text);
        },
        &notices);
    const auto path = folder.Path() / "new";
    ASSERT_EQ(SimBoard_Configure(nullptr, path.c_str()), 1u) << SimBoard_LastError();
    EXPECT_FALSE(std::filesystem::exists(path));
    TheBoard().State().Set("flash", Bytes{0xFF});
    EXPECT_THAT(notices, ElementsAre("created state folder " + path.string()));
    SimBoard_SetNoticeReceiver(nullptr, nullptr);
}

TEST_F(BoardStateTest, ConfigureLoadsTheFolderAndAResetDetachesIt)
{
    TempFolder folder;
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 1u) << SimBoard_LastError();
    TheBoard().State().Set("CpuSetup", Bytes{1, 2, 3});

    // A second tool run.
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 1u);
    EXPECT_EQ(TheBoard().State().Get("CpuSetup"), (Bytes{1, 2, 3}));

    TheBoard().Reset();
    EXPECT_FALSE(TheBoard().State().Get("CpuSetup"));
    // After the reset this value lives in memory alone, so configuring the folder again brings
    // back 1, 2, 3 and not 9.
    TheBoard().State().Set("CpuSetup", Bytes{9});
    ASSERT_EQ(SimBoard_Configure(nullptr, folder.Path().c_str()), 1u);
    EXPECT_EQ(TheBoard().State().Get("CpuSetup"), (Bytes{1, 2, 3}))
        << "a board without a folder persists nothing";
}

} // namespace

} // namespace state_store_test
