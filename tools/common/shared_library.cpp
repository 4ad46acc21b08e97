/*
 * Settles which file a path means and whether it is there, before a library is loaded.
 */
#include "tools/common/shared_library.h"

#include <system_error>

namespace providers {

namespace fs = std::filesystem;

fs::path PathInFolder(const fs::path &path)
{
    return path.has_parent_path() ? path : fs::path(".") / path;
}

bool FilePresent(const fs::path &file)
{
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // A missing file or folder is a plain "no"; other errors must not pass for absence.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        throw LoadError("cannot look for " + file.string() + ": " + error.message());
    return fs::exists(status);
}

} // namespace providers
