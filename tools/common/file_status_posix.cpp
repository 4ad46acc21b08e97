#include <sys/stat.h>

#include <cerrno>

#include "tools/common/file_status.h"

namespace tools {

FileStatus StatusOf(const std::string &path, bool followLinks)
{
    static_assert(sizeof(off_t) == 8 && sizeof(time_t) == 8, "built without 64-bit offsets and times");
    FileStatus status;
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            status.kind = FileKind::kOther, status.error = errno;
        return status;
    }
    const mode_t mode = info.st_mode;
    status.kind = S_ISREG(mode)    ? FileKind::kRegular
                  : S_ISDIR(mode)  ? FileKind::kFolder
                  : S_ISLNK(mode)  ? FileKind::kSymbolicLink
                  : S_ISCHR(mode) || S_ISBLK(mode) ? FileKind::kDevice
                  : S_ISFIFO(mode) ? FileKind::kFifo
                  : S_ISSOCK(mode) ? FileKind::kSocket
                                   : FileKind::kOther;
    status.size = uint64_t(info.st_size);
    status.device = uint64_t(info.st_dev);
    status.inode = uint64_t(info.st_ino);
    return status;
}

bool SameFile(const std::string &a, const std::string &b)
{
    const FileStatus first = StatusOf(a);
    const FileStatus second = StatusOf(b);
    return first.kind != FileKind::kMissing && first.error == 0 && second.kind != FileKind::kMissing &&
           second.error == 0 && first.device == second.device && first.inode == second.inode;
}

} // namespace tools
