// Whole-file reads on Windows: the handle tells whether it is a file on a
// disk (not a pipe or a device) and not a folder. Sharing everything, so a
// read never stands in the way of a writer replacing the file.
#include "sim/core/file_reading.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>
#include <system_error>

namespace sim {

namespace {

[[noreturn]] void Fail(const std::filesystem::path &path, const std::string &what)
{
    throw FileError(path.string() + ": " + what);
}

struct ErrorMeaning {
    DWORD error;
    int errnoValue;
};

// The system's errors that a file read meets, told in the words POSIX uses.
constexpr ErrorMeaning kErrorMeanings[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},   {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},         {ERROR_ACCESS_DENIED, EACCES},    {ERROR_SHARING_VIOLATION, EACCES},
    {ERROR_LOCK_VIOLATION, EACCES},      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},   {ERROR_INVALID_PARAMETER, EINVAL},
};

std::string Meaning(DWORD error)
{
    for (const auto &entry : kErrorMeanings) {
        if (entry.error == error) {
            return std::strerror(entry.errnoValue);
        }
    }
    return std::system_category().message(static_cast<int>(error));
}

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

} // namespace

namespace {

template <class Buffer>
Buffer ReadWhole(const std::filesystem::path &path, std::uint64_t limit)
{
    // Backup semantics, so that a folder opens too and is named as one.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        Fail(path, "cannot open: " + Meaning(GetLastError()));
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        Fail(path, "is not a regular file");
    }
    BY_HANDLE_FILE_INFORMATION status{};
    if (!GetFileInformationByHandle(file.get(), &status)) {
        Fail(path, "cannot examine: " + Meaning(GetLastError()));
    }
    if (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        Fail(path, "is a directory, not a file");
    }
    const auto tooLarge = [&](std::uint64_t size) {
        Fail(path,
             "is too large (" + std::to_string(size) + " bytes, at most " + std::to_string(limit) + ")");
    };
    const std::uint64_t size = std::uint64_t{status.nFileSizeHigh} << 32 | status.nFileSizeLow;
    if (size > limit) {
        tooLarge(size);
    }
    if constexpr (std::is_same_v<Buffer, std::uint64_t>) {
        return size;
    } else {
        Buffer content;
        // Room for the read that finds the end, so that it copies nothing.
        content.reserve(static_cast<std::size_t>(size) + 4096);
        content.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        for (;;) {
            if (done == content.size()) {
                // The file may have grown since it was examined; read on, but never past the limit.
                if (content.size() > limit) {
                    tooLarge(content.size());
                }
                content.resize(content.size() + 4096);
            }
            DWORD part = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, DWORD{1} << 30));
            DWORD got = 0;
            if (!ReadFile(file.get(), reinterpret_cast<char *>(content.data()) + done, part, &got, nullptr)) {
                Fail(path, "cannot read: " + Meaning(GetLastError()));
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        if (done > limit) {
            tooLarge(done);
        }
        content.resize(done);
        return content;
    }
}

} // namespace

std::string ReadRegularFile(const std::filesystem::path &path, std::uint64_t limit)
{
    return ReadWhole<std::string>(path, limit);
}

std::vector<std::uint8_t> ReadRegularFileBytes(const std::filesystem::path &path, std::uint64_t limit)
{
    return ReadWhole<std::vector<std::uint8_t>>(path, limit);
}

std::uint64_t RegularFileSize(const std::filesystem::path &path, std::uint64_t limit)
{
    return ReadWhole<std::uint64_t>(path, limit);
}

} // namespace sim
