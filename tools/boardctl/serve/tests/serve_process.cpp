/*
 * Starts boardctl serve as a child process and learns its port and tokens from the lines it
 * prints. The constructor returns once the server has announced its tokens, so a caller can send
 * requests at once. Standard output comes through a pipe that the constructor and Stop read in
 * turn, while error output goes to a file that can be read at any time.
 */
#include "tools/boardctl/serve/tests/serve_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace serve_test {
namespace {

namespace fs = std::filesystem;

// One line of the child's standard output; empty at its end. The wait is
// bounded so that a server that never starts fails the test instead of
// hanging it.
std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The 60 s hold for each wait and not for the whole line.
        if (poll(&ready, 1, 60000) <= 0)
            throw std::runtime_error("boardctl serve wrote no line in 60 s");
        // Reads byte by byte so that nothing after the newline is taken; the next call would
        // otherwise miss it.
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end of the output an unfinished line is returned as it stands, so an empty result
        // may mean an empty line or the end.
        if (n <= 0 || c == '\n')
            return line;
        line += c;
    }
}

std::string After(const std::string &line, const std::string &marker)
{
    const size_t at = line.find(marker);
    return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

} // namespace

ServeProcess::ServeProcess(const fs::path &state, const std::vector<std::string> &global,
                           const std::vector<std::string> &options, bool withState)
{
    // The process id and the object's address keep the files apart when two servers run over the
    // same state folder.
    errFile_ = state.parent_path() / (state.filename().string() + "-" + std::to_string(getpid()) + "-" +
                                      std::to_string(reinterpret_cast<uintptr_t>(this)) + ".err");
    std::vector<std::string> args{BOARDCTL_EXE};
    if (withState)
        args.insert(args.end(), {"--state", state.string()});
    args.insert(args.end(), global.begin(), global.end());
    args.insert(args.end(), {"serve", "--port", "0"});
    args.insert(args.end(), options.begin(), options.end());
    int pipeFds[2];
    // Close-on-exec keeps the pipe's ends out of other children; the copy that dup2 makes as
    // standard output does not carry the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, STDERR_FILENO);
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached if execv fails. _exit leaves without running the parent's exit handlers in the
        // copy.
        _exit(127);
    }
    // Without this the parent itself would hold the write end open and never see the end of the
    // output.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    for (;;) {
        const std::string line = ReadLine(out_);
        if (line.empty() && port_ == 0)
            throw std::runtime_error("boardctl serve ended before it listened: " + Errors());
        startup_ += line + "\n";
        if (const std::string address = After(line, "listening on http://127.0.0.1:"); !address.empty())
            port_ = std::atoi(address.c_str());
        if (const std::string token = After(line, "read-only:  "); !token.empty())
            readOnly_ = token;
        if (const std::string token = After(line, "read-write: "); !token.empty()) {
            readWrite_ = token;
            // The read-write token is the last line of a first start; a later start prints none
            // and ends at the check below.
            break;
        }
        if (line.find("the tokens made before hold") != std::string::npos)
            break;
    }
}

ServeProcess::~ServeProcess()
{
    if (pid_ > 0)
        Stop(SIGKILL);
    if (out_ >= 0)
        close(out_);
}

int ServeProcess::Stop(int signal, std::string *rest)
{
    kill(pid_, signal);
    std::string text;
    // Drains the output up to its end before waiting, so the child cannot block on a full pipe
    // while it stops.
    for (std::string line; !(line = ReadLine(out_)).empty();)
        text += line + "\n";
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marks the child as reaped, so the destructor does not signal a process id that may by then
    // belong to another process.
    pid_ = -1;
    if (rest != nullptr)
        *rest = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServeProcess::Errors() const
{
    std::ifstream file(errFile_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

fs::path ScratchFolder(const std::string &name)
{
    const fs::path folder = fs::temp_directory_path() / ("boardctl-serve-" + name + "-" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

} // namespace serve_test
