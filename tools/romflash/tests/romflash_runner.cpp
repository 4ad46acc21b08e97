#include "tools/romflash/tests/romflash_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace romflash_test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &path)
{
    // A file that cannot be opened reads as an empty string, so a test sees missing output as no
    // output.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TempFolder::TempFolder()
{
    static std::atomic<int> serial{0};
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test programs running side by side apart, and the serial number keeps
    // folders within one test apart. The test name is left out when no test is running.
    std::string name = std::string("romflash-test-") + std::to_string(getpid()) + "-" +
                       std::to_string(serial++) + "-" + (test != nullptr ? test->name() : "");
    // Names of parameterized tests contain slashes, which would make nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = fs::temp_directory_path() / name;
    // An earlier process with the same id may have left a folder of this name behind.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder()
{
    // The overload with an error code reports a failure there instead of throwing out of the
    // destructor.
    std::error_code error;
    fs::remove_all(path_, error);
}

std::string TempFolder::Write(const std::string &name, const std::string &text) const
{
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // its path is returned.
    std::ofstream(path_ / name, std::ios::binary) << text;
    return File(name);
}

std::vector<uint8_t> ReadBytes(const std::string &path)
{
    const std::string text = ReadAll(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

RunResult RunRomflash(const std::vector<std::string> &args, const std::string &stdOut)
{
    return RunRomflashWith(args, {}, stdOut);
}

RunResult RunRomflashWith(const std::vector<std::string> &args, const std::function<void()> &inChild,
                          const std::string &stdOut)
{
    return RunProgramWith(ROMFLASH_EXE, args, inChild, stdOut);
}

RunResult RunProgramWith(const std::string &program, const std::vector<std::string> &args,
                         const std::function<void()> &inChild, const std::string &stdOut)
{
    const TempFolder dir;
    const fs::path outPath = stdOut.empty() ? dir.Path() / "stdout" : fs::path(stdOut);
    const fs::path errPath = dir.Path() / "stderr";
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), stdOut.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        if (inChild)
            inChild();
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = stdOut.empty() ? ReadAll(outPath) : std::string();
    result.err = ReadAll(errPath);
    return result;
}

RunResult RunSignalledAfter(const std::vector<std::string> &args, const std::string &marker, int signal,
                            bool onStandardError)
{
    const TempFolder dir;
    const fs::path errPath = dir.Path() / "stderr";
    std::vector<std::string> all{ROMFLASH_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int other = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(pipeEnds[1], onStandardError ? 2 : 1);
        dup2(other, onStandardError ? 1 : 2);
        close(pipeEnds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    RunResult result;
    bool sent = false;
    char buffer[4096];
    std::string &watched = onStandardError ? result.err : result.out;
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        watched.append(buffer, size_t(n));
        if (!sent && watched.find(marker) != std::string::npos) {
            kill(pid, signal);
            sent = true;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    (onStandardError ? result.out : result.err) = ReadAll(errPath);
    return result;
}

} // namespace romflash_test

namespace romflash_test {

std::function<void()> FileSizeLimit(uint64_t bytes)
{
    return [bytes] {
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

} // namespace romflash_test
