#include <filesystem>
#include <system_error>

#include "tools/common/file_status.h"

namespace tools {

FileStatus StatusOf(const std::string &path, bool followLinks)
{
    namespace fs = std::filesystem;
    FileStatus status;
    std::error_code error;
    const fs::file_status found = followLinks ? fs::status(path, error) : fs::symlink_status(path, error);
    switch (found.type()) {
    case fs::file_type::not_found:
        return status;
    case fs::file_type::regular:
        status.kind = FileKind::kRegular;
        status.size = fs::file_size(path, error);
        break;
    case fs::file_type::directory:
        status.kind = FileKind::kFolder;
        break;
    case fs::file_type::symlink:
        status.kind = FileKind::kSymbolicLink;
        break;
    case fs::file_type::block:
    case fs::file_type::character:
        status.kind = FileKind::kDevice;
        break;
    case fs::file_type::fifo:
        status.kind = FileKind::kFifo;
        break;
    case fs::file_type::socket:
        status.kind = FileKind::kSocket;
        break;
    default:
        status.kind = FileKind::kOther;
        status.error = error ? error.value() : 0;
        break;
    }
    return status;
}

bool SameFile(const std::string &a, const std::string &b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace tools
