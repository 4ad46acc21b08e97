// Runs romflash as a subprocess over the simulated board and collects its
// exit code and output; temporary folders for its files.
#ifndef TOOLS_ROMFLASH_TESTS_ROMFLASH_RUNNER_H
#define TOOLS_ROMFLASH_TESTS_ROMFLASH_RUNNER_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace romflash_test {

struct RunResult {
    int code = -1;
    std::string out, err;
};

// stdOut: a file standard output goes to instead of the result (/dev/full).
RunResult RunRomflash(const std::vector<std::string> &args, const std::string &stdOut = {});

// As RunRomflash, with inChild run in the child before romflash starts
// (a limit set, say).
RunResult RunRomflashWith(const std::vector<std::string> &args, const std::function<void()> &inChild,
                          const std::string &stdOut = {});
// Another program (boardctl) run the same way.
RunResult RunProgramWith(const std::string &program, const std::vector<std::string> &args,
                         const std::function<void()> &inChild, const std::string &stdOut = {});
// For RunRomflashWith: a file-size limit (ulimit -f) of bytes.
std::function<void()> FileSizeLimit(uint64_t bytes);

// romflash with args, standard output (onStandardError: standard error)
// on a pipe: once it has written marker there, it receives signal; out
// and err have all it wrote.
RunResult RunSignalledAfter(const std::vector<std::string> &args, const std::string &marker, int signal,
                            bool onStandardError = false);

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &Path() const { return path_; }
    std::string File(const std::string &name) const { return (path_ / name).string(); }
    std::string Write(const std::string &name, const std::string &text) const;

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::string &path);
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);

} // namespace romflash_test

#endif
