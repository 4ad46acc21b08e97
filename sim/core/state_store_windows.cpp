// The state store on Windows: LockFileEx on temporary files and on the
// folder's lock file, OpenProcess
// and GetExitCodeProcess for a writer's liveness, FlushFileBuffers and
// MoveFileExW (replace, write through) for the atomic replace.
#include "sim/core/state_store.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "sim/core/state_store_system.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string &what, const fs::path &path)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            what + " " + path.string());
}

void WriteAll(HANDLE file, const std::uint8_t *data, std::size_t length, const fs::path &path)
{
    while (length > 0) {
        DWORD part = static_cast<DWORD>(std::min<std::size_t>(length, DWORD{1} << 30));
        DWORD put = 0;
        if (!WriteFile(file, data, part, &put, nullptr)) {
            Fail("write of", path);
        }
        data += put;
        length -= put;
    }
}

// Written in blocks of this size, each a step of the change.
constexpr std::size_t kWriteBlock = std::size_t{256} << 10;

// The whole file, however long it grows.
bool LockWhole(HANDLE file, DWORD flags)
{
    OVERLAPPED from{};
    return LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &from) != 0;
}

void UnlockWhole(HANDLE file)
{
    OVERLAPPED from{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &from);
}

bool ProcessAlive(ProcessId pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        // A process we may not look at is alive; one that does not exist is not.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    bool alive = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

} // namespace

PathKind KindOf(const std::filesystem::path &path, bool followLinks)
{
    std::error_code error;
    const auto status = followLinks ? std::filesystem::status(path, error) : std::filesystem::symlink_status(path, error);
    switch (status.type()) {
    case std::filesystem::file_type::not_found:
        return PathKind::kMissing;
    case std::filesystem::file_type::directory:
        return PathKind::kFolder;
    case std::filesystem::file_type::symlink:
        return PathKind::kSymbolicLink;
    default:
        return PathKind::kOther;
    }
}

ProcessId CurrentProcessId()
{
    return static_cast<ProcessId>(GetCurrentProcessId());
}

void SyncFolder(const fs::path &folder)
{
    // Nothing to do: the rename is written through (MOVEFILE_WRITE_THROUGH),
    // and a folder cannot be flushed as a file can.
    (void)folder;
}

FolderLock::FolderLock(const fs::path &path)
    : handle_(reinterpret_cast<std::intptr_t>(CreateFileW(
          path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)))
{
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (file == INVALID_HANDLE_VALUE) {
        Fail("create of lock file", path);
    }
    if (!LockWhole(file, LOCKFILE_EXCLUSIVE_LOCK)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        SetLastError(error);
        Fail("lock of", path);
    }
}

FolderLock::~FolderLock()
{
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    UnlockWhole(file);
    CloseHandle(file);
}

void RemoveIfStale(const fs::path &path, ProcessId writer)
{
    if (writer != CurrentProcessId() && ProcessAlive(writer)) {
        return;
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    if (LockWhole(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) {
        // Removed when the handle closes. Failure (a read-only folder) leaves
        // the file; it harms nothing.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
        UnlockWhole(file);
    }
    CloseHandle(file);
}

void StateStore::Store(const std::string &key, const std::vector<std::uint8_t> &bytes)
{
    // Closes the file and, unless told to keep it, removes it: a failed
    // write leaves nothing behind.
    struct Temporary {
        fs::path path;
        HANDLE file = INVALID_HANDLE_VALUE;
        bool keep = false;
        ~Temporary()
        {
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
            }
            if (!keep) {
                DeleteFileW(path.c_str());
            }
        }
    } temporary{*folder_ / (std::string(kTemporaryPrefix) + std::to_string(CurrentProcessId()) + "." +
                            std::to_string(++sequence_) + "." + EncodeStateKey(key))};
    const fs::path target = PathOf(key);
    // Shared for deletion, so that the rename works while it is open and a
    // cleaner can open it to try its lock.
    temporary.file = CreateFileW(temporary.path.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temporary.file == INVALID_HANDLE_VALUE) {
        temporary.keep = true; // not ours to remove
        Fail("create of", temporary.path);
    }
    // Held until just before the rename: a cleaner in another run leaves a
    // locked file alone. Byte-range locks are mandatory here, so lock and
    // handle are given up before the file takes the key's name, where
    // readers would meet them.
    if (!LockWhole(temporary.file, LOCKFILE_EXCLUSIVE_LOCK)) {
        Fail("lock of", temporary.path);
    }
    if (interruptAfter_) {
        std::size_t part = std::min(*interruptAfter_, bytes.size());
        interruptAfter_.reset();
        WriteAll(temporary.file, bytes.data(), part, temporary.path);
        temporary.keep = true; // as a process that died here would leave it
        throw StateWriteInterrupted("state write of " + key + " interrupted after " + std::to_string(part) +
                                    " bytes");
    }
    Step();
    for (std::size_t done = 0; done < bytes.size(); done += kWriteBlock) {
        WriteAll(temporary.file, bytes.data() + done, std::min(kWriteBlock, bytes.size() - done),
                 temporary.path);
        Step();
    }
    if (!FlushFileBuffers(temporary.file)) {
        Fail("flush of", temporary.path);
    }
    Step();
    UnlockWhole(temporary.file);
    CloseHandle(std::exchange(temporary.file, INVALID_HANDLE_VALUE));
    if (!MoveFileExW(temporary.path.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail("rename onto", target);
    }
    temporary.keep = true;
    Step();
    SyncFolder(*folder_);
}

} // namespace sim
