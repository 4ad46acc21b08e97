// Runs boardctl as a subprocess and collects its exit code and output; the
// helpers every boardctl test shares.
#ifndef TOOLS_BOARDCTL_TESTS_BOARDCTL_RUNNER_H
#define TOOLS_BOARDCTL_TESTS_BOARDCTL_RUNNER_H

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace boardctl_test {

struct RunResult {
    int code = -1;  // the exit code, or 128 + the signal that ended it
    int signal = 0; // the signal that ended it (RunInterruptedAfterFirstLine), 0 for an exit
    std::string out, err;
};

struct RunPlace {
    std::filesystem::path cwd;    // empty: the test's own
    std::filesystem::path stdOut; // empty: a file the result reads back
};

// boardctl with args over the simulated board and the product plug-in.
RunResult RunBoardctl(const std::vector<std::string> &args, const RunPlace &place = {});
// The same with the fake plug-in.
RunResult RunFake(std::vector<std::string> args, const RunPlace &place = {});

// boardctl on a terminal (a pseudo-terminal): out has what it showed,
// standard error included.
RunResult RunOnTerminal(const std::vector<std::string> &args);

// boardctl with args, standard output on a pipe: once the first line is
// out it receives signal (SIGINT by default); out has all it wrote
// (standard error is the test's).
RunResult RunInterruptedAfterFirstLine(const std::vector<std::string> &args, int signal = SIGINT);

// A fresh folder for the running test, removed by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;
    const std::filesystem::path &Path() const { return path_; }
    // Writes text to a file in the folder and returns its path.
    std::filesystem::path Write(const std::string &name, const std::string &text) const;

private:
    std::filesystem::path path_;
};

std::vector<std::string> Lines(const std::string &text);
// Lines with runs of spaces squeezed to one, for table rows.
std::vector<std::string> SqueezedLines(const std::string &text);
bool Contains(const std::vector<std::string> &lines, const std::string &line);

// Whether the simulated board built here has this function (later boards
// add some).
bool BoardHas(const char *function);

// A board profile that keeps the built-in board and adds the fake
// plug-in's temperature port with this value.
std::string TemperatureProfile(unsigned tenths);

} // namespace boardctl_test

#endif
