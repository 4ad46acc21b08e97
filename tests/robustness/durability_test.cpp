// Durability as the system sees it: the state store's and boardctl's
// journal's writes traced with strace, so that the order of their system
// calls shows what a power cut would leave (the data written and synced
// before the rename, the folder synced after it); and boardctl's journal
// killed at seeded system calls (strace's injection), after which it must
// hold the entries of the notes that had finished, or of one more, and
// take further notes.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char *kJournalName = "boardctl-journal.json";
// The system calls that decide what a crash leaves.
constexpr const char *kTraced =
    "openat,open,creat,write,pwrite64,writev,fsync,fdatasync,close,rename,renameat,renameat2,ftruncate,truncate";

class Scratch {
public:
    Scratch()
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("durability_" + std::to_string(::getpid()) + "_" + test->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Scratch() { fs::remove_all(path_); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    const fs::path &Path() const { return path_; }

private:
    fs::path path_;
};

// One traced system call: its name, the paths of its descriptor arguments
// (strace -y), its quoted path arguments and whether it succeeded.
struct Call {
    std::string name;
    std::vector<std::string> descriptors;
    std::vector<std::string> paths;
    bool ok = false;
    std::string line;
};

std::vector<Call> ParseTrace(const fs::path &file)
{
    static const std::regex kLine(R"(^(?:\d+\s+)?([a-z0-9_]+)\((.*)\)\s+=\s+(-?\d+))");
    static const std::regex kDescriptor(R"(\d+<([^>]*)>)");
    static const std::regex kQuoted(R"re("([^"]*)")re");
    std::vector<Call> calls;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, kLine))
            continue;
        Call call{m[1], {}, {}, std::stol(m[3]) >= 0, line};
        const std::string arguments = m[2];
        for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), kDescriptor);
             it != std::sregex_iterator(); ++it)
            call.descriptors.push_back((*it)[1]);
        if (!call.name.starts_with("write") && !call.name.starts_with("pwrite")) {
            for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), kQuoted);
                 it != std::sregex_iterator(); ++it)
                call.paths.push_back((*it)[1]);
        }
        calls.push_back(call);
    }
    return calls;
}

int Status(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
}

// Runs the writer with arguments under strace (extra: strace's own options);
// the exit status of strace, which is the writer's.
int RunTraced(const std::string &strace, const std::string &arguments, const fs::path &output = "/dev/null")
{
    // LeakSanitizer does not run under ptrace.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -s 0 -o '" + output.string() + "' " +
                                strace + " '" DURABLE_WRITER "' " + arguments + " 2>/dev/null";
    return Status(std::system(command.c_str()));
}

std::string Output(const std::string &arguments, int &status)
{
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 '" DURABLE_WRITER "' " + arguments;
    std::string text;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return text;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        text += buffer;
    status = Status(::pclose(pipe));
    return text;
}

bool Syncs(const Call &c)
{
    return c.ok && (c.name == "fsync" || c.name == "fdatasync");
}
bool Writes(const Call &c)
{
    return c.ok && (c.name == "write" || c.name == "pwrite64" || c.name == "writev");
}
bool On(const Call &c, const std::string &path)
{
    return std::find(c.descriptors.begin(), c.descriptors.end(), path) != c.descriptors.end();
}

// For every rename into folder: its source was written, then synced after
// its last write and before the rename, and the folder was synced after the
// rename and before anything else was renamed. The count of such renames.
int ExpectDurableRenames(const std::vector<Call> &calls, const fs::path &folder)
{
    const std::string folderPath = folder.string();
    int renames = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call &rename = calls[i];
        if (!rename.name.starts_with("rename") || !rename.ok || rename.paths.size() < 2 ||
            fs::path(rename.paths[1]).parent_path() != folder)
            continue;
        ++renames;
        const std::string &source = rename.paths[0];
        SCOPED_TRACE(rename.line);
        std::optional<std::size_t> lastWrite, lastSync;
        for (std::size_t j = 0; j < i; ++j) {
            if (Writes(calls[j]) && On(calls[j], source))
                lastWrite = j;
            if (Syncs(calls[j]) && On(calls[j], source))
                lastSync = j;
        }
        if (!lastWrite) {
            ADD_FAILURE() << "nothing was written to " << source << " before its rename";
            continue;
        }
        EXPECT_TRUE(lastSync && *lastSync > *lastWrite)
            << source << " was not synced after its last write and before the rename";
        bool folderSynced = false;
        for (std::size_t j = i + 1; j < calls.size() && !folderSynced; ++j) {
            if (calls[j].name.starts_with("rename"))
                break;
            folderSynced = Syncs(calls[j]) && On(calls[j], folderPath);
        }
        EXPECT_TRUE(folderSynced) << "the folder was not synced after the rename onto " << rename.paths[1];
    }
    return renames;
}

TEST(DurabilityTest, AStateStoreWritesAndSyncsItsFileBeforeTheRenameAndSyncsTheFolderAfter)
{
    Scratch scratch;
    const fs::path folder = scratch.Path() / "state";
    const fs::path trace = scratch.Path() / "trace";
    ASSERT_EQ(RunTraced(std::string("-e trace=") + kTraced, "state '" + folder.string() + "' 2", trace), 0);
    EXPECT_EQ(ExpectDurableRenames(ParseTrace(trace), folder), 2);
}

TEST(DurabilityTest, AJournalNoteWritesAndSyncsTheJournalBeforeTheRenameAndSyncsTheFolderAfter)
{
    Scratch scratch;
    const fs::path folder = scratch.Path() / "state";
    const fs::path trace = scratch.Path() / "trace";
    ASSERT_EQ(RunTraced(std::string("-e trace=") + kTraced, "journal '" + folder.string() + "' 3", trace), 0);
    const std::vector<Call> calls = ParseTrace(trace);
    EXPECT_EQ(ExpectDurableRenames(calls, folder), 3);
    // Nothing opens the journal itself for writing: it is only ever replaced.
    const std::string journal = (folder / kJournalName).string();
    for (const Call &c : calls) {
        EXPECT_FALSE(Writes(c) && On(c, journal)) << c.line;
        EXPECT_FALSE(c.name.find("truncate") != std::string::npos && On(c, journal)) << c.line;
    }
}

// The ids a journal holds, read by the writer (nothing: it could not be read).
std::optional<std::vector<unsigned>> JournalIds(const fs::path &folder)
{
    int status = 0;
    const std::string text = Output("read-journal '" + folder.string() + "'", status);
    if (status != 0)
        return std::nullopt;
    std::vector<unsigned> ids;
    std::istringstream lines(text);
    unsigned id = 0, original = 0;
    while (lines >> id >> original) {
        if (original != id * 7)
            return std::nullopt;
        ids.push_back(id);
    }
    return ids;
}

std::vector<unsigned> FirstIds(unsigned count)
{
    std::vector<unsigned> ids;
    for (unsigned i = 1; i <= count; ++i)
        ids.push_back(i);
    return ids;
}

TEST(JournalKillTest, AJournalKilledAtAnySystemCallKeepsTheFinishedNotesAndTakesMore)
{
    constexpr unsigned kNotes = 5;
    Scratch scratch;
    const fs::path folder = scratch.Path() / "state";
    const fs::path trace = scratch.Path() / "trace";
    // The calls of a whole run, counted once: from the first that touches
    // the folder on, each with its ordinal among the calls of its name.
    ASSERT_EQ(RunTraced(std::string("-e trace=") + kTraced, "journal '" + folder.string() + "' " +
                                                           std::to_string(kNotes), trace),
              0);
    const std::vector<Call> calls = ParseTrace(trace);
    struct Point {
        std::string name;
        unsigned ordinal;
        unsigned finished; // notes that had ended before it (their folder sync)
    };
    std::vector<Point> points;
    std::map<std::string, unsigned> seen;
    unsigned finished = 0;
    bool inFolder = false;
    for (const Call &c : calls) {
        const unsigned ordinal = ++seen[c.name];
        inFolder = inFolder || c.line.find(folder.string()) != std::string::npos;
        if (inFolder)
            points.push_back({c.name, ordinal, finished});
        if (Syncs(c) && On(c, folder.string()))
            ++finished;
    }
    ASSERT_EQ(finished, kNotes);
    ASSERT_GT(points.size(), 20u);

    std::mt19937 random(20270103);
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    for (int run = 0; run < 20; ++run) {
        const Point &point = points[pick(random)];
        SCOPED_TRACE("killed at " + point.name + " #" + std::to_string(point.ordinal) + ", after " +
                     std::to_string(point.finished) + " notes");
        fs::remove_all(folder);
        const int status = RunTraced("-e trace=" + point.name + " -e inject=" + point.name +
                                         ":signal=SIGKILL:when=" + std::to_string(point.ordinal),
                                     "journal '" + folder.string() + "' " + std::to_string(kNotes));
        ASSERT_NE(status, 0) << "the writer was not killed";
        if (fs::exists(folder / kJournalName) || point.finished > 0) {
            const auto ids = JournalIds(folder);
            ASSERT_TRUE(ids) << "the journal cannot be read after the kill";
            EXPECT_TRUE(*ids == FirstIds(point.finished) || *ids == FirstIds(point.finished + 1))
                << ids->size() << " entries";
        }
        // A later run takes its notes over what the killed one left (its
        // lock file, a temporary file).
        ASSERT_EQ(RunTraced("-e trace=none", "journal '" + folder.string() + "' " + std::to_string(kNotes)), 0);
        EXPECT_EQ(JournalIds(folder), std::optional(FirstIds(kNotes)));
        for (const auto &entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == kJournalName || name == std::string(kJournalName) + ".lock") << name << " left behind";
        }
    }
}

} // namespace
