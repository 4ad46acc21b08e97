/*
 * Runs boardctl as a child process and turns its ending and captured output into a RunResult. The
 * runners that fork build the Argv first, then wire the child's descriptors and call Exec, while
 * the parent collects the output and reaps the child through ExitCode. RunBoardctl sends both
 * streams to files in a TempFolder, so a child with much output cannot block on a full pipe; the
 * other two drain a terminal or pipe before they wait. The remaining helpers split output into
 * lines and prepare boards.
 */
#include "tools/boardctl/tests/boardctl_runner.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

namespace boardctl_test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text.
std::string ReadAll(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// boardctl's argument vector, made before the fork so that the child only
// execs.
class Argv {
public:
    explicit Argv(const std::vector<std::string> &args) : words_{BOARDCTL_EXE}
    {
        words_.insert(words_.end(), args.begin(), args.end());
        // Pointers are taken only once words_ is complete: a later insertion could move the
        // strings and leave them dangling. execv needs the closing null.
        for (std::string &word : words_)
            pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    // A copy's pointers_ would still point into the original's words_.
    Argv(const Argv &) = delete;
    Argv &operator=(const Argv &) = delete;

    // In the child: becomes boardctl, or ends with 127.
    [[noreturn]] void Exec()
    {
        execv(pointers_[0], pointers_.data());
        // _exit, not exit: the child is a copy of the test process and must not run its exit
        // handlers or flush its buffers.
        _exit(127);
    }

private:
    std::vector<std::string> words_;
    std::vector<char *> pointers_;
};

// Waits for the child; its exit code, or 128 + the signal that ended it.
int ExitCode(pid_t pid, int *signal = nullptr)
{
    int status = 0;
    waitpid(pid, &status, 0);
    if (signal != nullptr)
        *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // An exit with 143 and a death by SIGTERM (15) both give 143; only *signal tells them apart, 0
    // against 15.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TempFolder::TempFolder()
{
    static std::atomic<int> serial{0};
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id separates test processes running at once, the serial the folders within one.
    std::string name = std::string("boardctl-test-") + std::to_string(getpid()) + "-" +
                       std::to_string(serial++) + "-" + (test != nullptr ? test->name() : "");
    // Parameterized test names contain '/', which would make nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder()
{
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the test process.
    std::error_code error;
    fs::remove_all(path_, error);
}

fs::path TempFolder::Write(const std::string &name, const std::string &text) const
{
    const fs::path path = path_ / name;
    // The temporary stream closes with this statement, so the text is written out before a child
    // opens the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

RunResult RunBoardctl(const std::vector<std::string> &args, const RunPlace &place)
{
    const TempFolder dir;
    const fs::path outPath = place.stdOut.empty() ? dir.Path() / "stdout" : place.stdOut;
    const fs::path errPath = dir.Path() / "stderr";
    Argv argv(args);
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the chdir, so a relative stdOut is resolved against the test's own folder.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (!place.cwd.empty() && chdir(place.cwd.c_str()) != 0)
            _exit(126);
        argv.Exec();
    }
    RunResult result;
    result.code = ExitCode(pid);
    if (place.stdOut.empty())
        result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}

RunResult RunOnTerminal(const std::vector<std::string> &args)
{
    Argv argv(args);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0)
        argv.Exec();
    RunResult result;
    char chunk[4096];
    // Ends on 0 or an error: Linux reports EIO once the child's side is closed.
    for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;)
        result.out.append(chunk, static_cast<size_t>(got));
    close(terminal);
    result.code = ExitCode(pid);
    return result;
}

RunResult RunInterruptedAfterFirstLine(const std::vector<std::string> &args, int signal)
{
    Argv argv(args);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        argv.Exec();
    }
    // With this write end open, the reads below would never see end of file.
    close(pipeFds[1]);
    RunResult result;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        result.out += c;
    // The child is not reaped yet, so pid still names it even if it has already ended.
    kill(pid, signal);
    char chunk[4096];
    for (ssize_t got; (got = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        result.out.append(chunk, static_cast<size_t>(got));
    close(pipeFds[0]);
    result.code = ExitCode(pid, &result.signal);
    return result;
}

RunResult RunFake(std::vector<std::string> args, const RunPlace &place)
{
    args.insert(args.begin(), {"--module", FAKE_PLUGIN});
    return RunBoardctl(args, place);
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "", "b": a final newline adds no empty line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> SqueezedLines(const std::string &text)
{
    std::vector<std::string> lines = Lines(text);
    for (std::string &line : lines) {
        std::string squeezed;
        for (char c : line) {
            if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ')
                continue;
            squeezed += c;
        }
        line = squeezed;
    }
    return lines;
}

bool Contains(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool BoardHas(const char *function)
{
    void *board = dlopen(SIMBOARD_LIB, RTLD_NOW | RTLD_LOCAL);
    // False also when the library does not load.
    return board != nullptr && dlsym(board, function) != nullptr;
}

std::string TemperatureProfile(unsigned tenths)
{
    return R"({"extends": "default", "ports": [{"port": "0x300", "value": )" + std::to_string(tenths) +
           R"(, "size": 2}]})";
}

} // namespace boardctl_test
