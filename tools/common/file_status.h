// What a path is, from the system itself: on i386 Linux the standard
// library's file status (built with 32-bit times) fails for a file dated
// after 2038-01-19, and this, built with 64-bit offsets and times, does not.
#ifndef TOOLS_COMMON_FILE_STATUS_H
#define TOOLS_COMMON_FILE_STATUS_H

#include <cstdint>
#include <string>

namespace tools {

enum class FileKind { kMissing, kRegular, kFolder, kSymbolicLink, kDevice, kFifo, kSocket, kOther };

struct FileStatus {
    FileKind kind = FileKind::kMissing;
    uint64_t size = 0;
    int error = 0; // errno of a failure other than a missing path; kind is then kOther
    uint64_t device = 0, inode = 0;
};

// followLinks false: a symbolic link is itself kSymbolicLink.
FileStatus StatusOf(const std::string &path, bool followLinks = true);

// Whether both paths exist and are the same file.
bool SameFile(const std::string &a, const std::string &b);

} // namespace tools

#endif
