#include "tools/romflash/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>

#include "tools/common/exit_codes.h"
#include "tools/item_format/item_text.h"

namespace romflash {
namespace {

namespace fs = std::filesystem;

std::string Reason(const std::error_code &error)
{
    return error ? error.message() : std::string("unknown reason");
}

const char *KindText(fs::file_type type)
{
    switch (type) {
    case fs::file_type::directory:
        return "a folder";
    case fs::file_type::symlink:
        return "a symbolic link";
    case fs::file_type::block:
    case fs::file_type::character:
        return "a device";
    case fs::file_type::fifo:
        return "a FIFO";
    case fs::file_type::socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// Whether the path may be written: absent, or a regular file itself.
void CheckWritable(const std::string &path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found)
        throw Failure(kExitFile, "cannot look at " + ShownPath(path) + ": " + Reason(error));
    if (status.type() == fs::file_type::not_found || status.type() == fs::file_type::regular)
        return;
    throw Failure(kExitFile, ShownPath(path) + " is " + KindText(status.type()) +
                                 ": romflash writes only to a regular file or a new path");
}

} // namespace

std::string ShownPath(const std::string &path)
{
    return itemhost::EscapeText(path);
}

std::vector<uint8_t> ReadFileOfSize(const std::string &path, size_t size, const char *what)
{
    if (path.empty())
        throw Failure(kExitFile, std::string("the path of ") + what + " file is empty");
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error)
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " + Reason(error));
    if (status.type() != fs::file_type::regular)
        throw Failure(kExitFile,
                      ShownPath(path) + " is " + KindText(status.type()) + ", not " + what + " file");
    const uintmax_t actual = fs::file_size(path, error);
    if (error)
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " + Reason(error));
    if (actual != size) {
        throw Failure(kExitFile, ShownPath(path) + " has " + std::to_string(actual) + " bytes; " + what +
                                     " has " + std::to_string(size));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " + std::strerror(errno));
    std::vector<uint8_t> bytes = Buffer(size, what);
    errno = 0;
    in.read(reinterpret_cast<char *>(bytes.data()), std::streamsize(size));
    if (uint64_t(in.gcount()) != size) {
        throw Failure(kExitFile, "cannot read " + ShownPath(path) + ": " +
                                     (errno != 0 ? std::strerror(errno) : "it changed while being read"));
    }
    return bytes;
}

std::vector<uint8_t> Buffer(size_t size, const char *what)
{
    try {
        return std::vector<uint8_t>(size);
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
    std::error_code error;
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (fs::equivalent(parent, stateFolder, error))
        return true;
    return fs::weakly_canonical(parent, error) == fs::weakly_canonical(stateFolder, error) && !error;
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
    std::error_code error;
    if (fs::equivalent(input, output, error))
        throw Failure(kExitFile, ShownPath(output) + " is the input: write the output to another file");
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes)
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
