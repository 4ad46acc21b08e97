#include "tools/romflash/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include "tools/common/exit_codes.h"
#include "tools/common/file_status.h"
#include "tools/item_format/item_text.h"

namespace romflash {
namespace {

namespace fs = std::filesystem;

using tools::FileKind;
using tools::StatusOf;

const char *KindText(FileKind kind)
{
    switch (kind) {
    case FileKind::kFolder:
        return "a folder";
    case FileKind::kSymbolicLink:
        return "a symbolic link";
    case FileKind::kDevice:
        return "a device";
    case FileKind::kFifo:
        return "a FIFO";
    case FileKind::kSocket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// Whether the path may be written: absent, or a regular file itself.
void CheckWritable(const std::string &path)
{
    if (path.empty())
        throw Failure(kExitFile, "the output's path is empty");
    const tools::FileStatus status = StatusOf(path, false);
    if (status.error != 0)
        throw Failure(kExitFile, "cannot look at " + ShownPath(path) + ": " + std::strerror(status.error));
    if (status.kind == FileKind::kMissing || status.kind == FileKind::kRegular)
        return;
    throw Failure(kExitFile, ShownPath(path) + " is " + KindText(status.kind) +
                                 ": romflash writes only to a regular file or a new path");
}

} // namespace

std::string ShownPath(const std::string &path)
{
    return itemhost::EscapeText(path);
}

Bytes ReadFileOfSize(const std::string &path, size_t size, const char *what)
{
    if (path.empty())
        throw Failure(kExitFile, std::string("the path of ") + what + " file is empty");
    const tools::FileStatus status = StatusOf(path);
    if (status.kind == FileKind::kMissing)
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " + std::strerror(ENOENT));
    if (status.error != 0)
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " + std::strerror(status.error));
    if (status.kind != FileKind::kRegular)
        throw Failure(kExitFile, ShownPath(path) + " is " + KindText(status.kind) + ", not " + what + " file");
    const uint64_t actual = status.size;
    if (actual != size) {
        throw Failure(kExitFile, ShownPath(path) + " has " + std::to_string(actual) + " bytes; " + what +
                                     " has " + std::to_string(size));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " + std::strerror(errno));
    Bytes bytes = Buffer(size, what);
    errno = 0;
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(size));
    if (uint64_t(in.gcount()) != size) {
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " +
                                     (errno != 0 ? std::strerror(errno) : "it changed while being read"));
    }
    return bytes;
}

Bytes Buffer(size_t size, const char *what)
{
    try {
        Bytes bytes;
        bytes.reserve(size);
#ifdef MADV_HUGEPAGE
        // Large pages where the system offers them: a fault per 2 MiB rather than per 4 KiB.
        if (size != 0)
            (void)madvise(bytes.data(), size, MADV_HUGEPAGE);
#endif
        bytes.resize(size);
        return bytes;
    } catch (const std::bad_alloc &) {
        throw Failure(kExitInternal, "out of memory: no " + std::to_string(size) + " bytes for " + what +
                                         " (a memory limit of this process?)");
    }
}

bool IsBoardStateFile(const std::string &output, const std::string &stateFolder)
{
    if (stateFolder.empty())
        return false;
    const fs::path path(output);
    const std::string name = path.filename().string();
    const bool boardsName = name.ends_with(kStateFileSuffix) || name.starts_with(kBoardFilePrefix);
    if (!boardsName)
        return false;
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // Lexically too: the folder may not exist yet when the output is checked.
    return tools::SameFile(parent.string(), stateFolder) ||
           (parent / "").lexically_normal() == (fs::path(stateFolder) / "").lexically_normal();
}

void CheckOutput(const std::string &output, const std::string &input, const std::string &stateFolder)
{
    CheckWritable(output);
    if (IsBoardStateFile(output, stateFolder))
        throw Failure(kExitFile, ShownPath(output) + " is a file of the state folder " + ShownPath(stateFolder) +
                                     ", where the simulated board keeps what it stores: write the output "
                                     "to another file");
    if (input.empty())
        return;
    if (tools::SameFile(input, output))
        throw Failure(kExitFile, ShownPath(output) + " is the input: write the output to another file");
}

void WriteFile(const std::string &path, std::span<const uint8_t> bytes)
{
    CheckWritable(path);
    // A short name of its own beside the output, whatever the output's
    // name: a name the file system takes at its longest still works.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(std::random_device{}()));
    const std::string temporary =
        (fs::path(path).parent_path() / (std::string(".romflash-") + suffix + ".partial")).string();
    CheckWritable(temporary);
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw Failure(kExitFile, "cannot write " + ShownPath(path) + ": " + std::strerror(errno));
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            const int reason = errno;
            std::remove(temporary.c_str());
            throw Failure(kExitFile, "cannot write " + ShownPath(path) + ": " +
                                         (reason != 0 ? std::strerror(reason) : "write error") +
                                         "; the file was left as it was");
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::remove(temporary.c_str());
        throw Failure(kExitFile,
                      "cannot write " + ShownPath(path) + ": " + error.message() + "; the file was left as it was");
    }
}

} // namespace romflash
