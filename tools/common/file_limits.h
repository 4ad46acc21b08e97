// The process's file-size limit (ulimit -f): a write past it fails with an
// error the tool reports, naming the limit, instead of ending the process
// with a signal and no message.
#ifndef TOOLS_COMMON_FILE_LIMITS_H
#define TOOLS_COMMON_FILE_LIMITS_H

#include <cstdint>
#include <optional>
#include <string>

namespace tools {

// From now on a write past the limit fails with EFBIG (on Linux SIGXFSZ
// is ignored); nothing on Windows, which has no such limit.
void ReportWritesPastTheFileSizeLimit();

// For a failure message that gives the system's reason for EFBIG: the
// limit in force, " (the file-size limit of this process is N bytes: ulimit
// -f)"; "" for any other message.
std::string FileSizeLimitNote(const std::string &message);

// The limit in bytes, nothing when there is none (or on Windows).
std::optional<uint64_t> FileSizeLimit();

} // namespace tools

#endif
