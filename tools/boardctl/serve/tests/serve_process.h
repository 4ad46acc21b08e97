// boardctl serve as a subprocess over the simulated board: started on a
// free port, with the address and the tokens read from its first lines.
#ifndef TOOLS_BOARDCTL_SERVE_TESTS_SERVE_PROCESS_H
#define TOOLS_BOARDCTL_SERVE_TESTS_SERVE_PROCESS_H

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace serve_test {

class ServeProcess {
public:
    // boardctl --state STATE [extra global options] serve --port 0 [serve
    // options]; without withState no --state (STATE only names its files).
    ServeProcess(const std::filesystem::path &state, const std::vector<std::string> &global,
                 const std::vector<std::string> &options, bool withState = true);
    ~ServeProcess();
    ServeProcess(const ServeProcess &) = delete;
    ServeProcess &operator=(const ServeProcess &) = delete;

    int Port() const { return port_; }
    int Pid() const { return static_cast<int>(pid_); }
    // Empty when the tokens were there before.
    const std::string &ReadOnly() const { return readOnly_; }
    const std::string &ReadWrite() const { return readWrite_; }
    const std::string &Startup() const { return startup_; } // the lines up to the tokens

    // Sends signal and waits: the exit code, and what it wrote after the
    // startup lines.
    int Stop(int signal, std::string *rest = nullptr);
    // What it wrote to standard error so far.
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string readOnly_, readWrite_, startup_;
    std::filesystem::path errFile_;
};

// A fresh folder for the test program, removed at its end.
std::filesystem::path ScratchFolder(const std::string &name);

} // namespace serve_test

#endif
