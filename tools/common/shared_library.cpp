/*
 * Prepares library files for loading: a bare file name is tied to the current folder, and the
 * presence check returns false for a missing file but throws when the look itself fails.
 */
#include "tools/common/shared_library.h"

#include <cstring>

#include "tools/common/file_status.h"

namespace providers {

namespace fs = std::filesystem;

fs::path PathInFolder(const fs::path &path)
{
    return path.has_parent_path() ? path : fs::path(".") / path;
}

bool FilePresent(const fs::path &file)
{
    const tools::FileStatus status = tools::StatusOf(file.string());
    if (status.error != 0)
        throw LoadError("cannot look for " + file.string() + ": " + std::strerror(status.error));
    return status.kind != tools::FileKind::kMissing;
}

} // namespace providers
