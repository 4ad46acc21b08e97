// Standard output and error sent to /dev/null for the length of a call: the
// tools' parsers write help and usage errors there, which would flood a
// fuzzer's own report (written to standard error between inputs).
#ifndef FUZZ_SUPPORT_QUIET_OUTPUT_H
#define FUZZ_SUPPORT_QUIET_OUTPUT_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class QuietOutput {
public:
    QuietOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        out_ = ::dup(1);
        err_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close(null);
        }
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        if (out_ >= 0) {
            ::dup2(out_, 1);
            ::close(out_);
        }
        if (err_ >= 0) {
            ::dup2(err_, 2);
            ::close(err_);
        }
    }
    QuietOutput(const QuietOutput &) = delete;
    QuietOutput &operator=(const QuietOutput &) = delete;

private:
    int out_ = -1;
    int err_ = -1;
};

#endif
