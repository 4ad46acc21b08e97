// The trace file of HWACC_RECORD: every operation served, one line each
// (include/hwacc_trace.h). The file is opened for appending; the header
// goes first when the file is empty, so the OS-services library can append
// its firmware-table queries to the same file in order. A write that fails
// is said once on standard error: the trace is incomplete from there on.
#ifndef COMPONENTS_HWACC_LINUX_RECORDER_H
#define COMPONENTS_HWACC_LINUX_RECORDER_H

#include <cstdint>
#include <string>

namespace hwacc_linux {

class Recorder {
public:
    // Opens path (empty: records nothing); false with the reason.
    bool Open(const std::string &path, std::string &reason);
    void Comment(const std::string &text);
    void Line(const char *operation, uint64_t address, uint32_t width, uint64_t value, uint32_t length,
              const uint32_t *words, bool failed, const std::string &note);

private:
    void Write(const char *text, size_t length);
    int fd_ = -1;
    std::string path_;
    bool writeFailed_ = false;
};

} // namespace hwacc_linux

#endif
