// The state store's dealings with the system, one source per system
// (state_store_posix.cpp, state_store_windows.cpp; StateStore::Store is
// there too): process ids in temporary names, removal of a temporary file
// an interrupted write left, syncing a folder after a change, the folder's
// lock.
#ifndef SIM_CORE_STATE_STORE_SYSTEM_H
#define SIM_CORE_STATE_STORE_SYSTEM_H

#include <cstdint>
#include <filesystem>

namespace sim {

// At most nine decimal digits in a temporary file's name.
using ProcessId = std::uint32_t;

ProcessId CurrentProcessId();

// Removes a temporary file that an interrupted write left behind. A file of
// another live process is left alone (it may not have taken its lock yet);
// any file whose lock is held belongs to a live writer.
void RemoveIfStale(const std::filesystem::path &path, ProcessId writer);

// What a path is, from the system itself (the standard library's file
// status fails on i386 for a file dated after 2038). followLinks false: a
// symbolic link is kSymbolicLink. A failure other than a missing path is kOther.
enum class PathKind { kMissing, kFolder, kSymbolicLink, kOther };
PathKind KindOf(const std::filesystem::path &path, bool followLinks = true);

// Makes a rename or removal in folder durable (best effort).
void SyncFolder(const std::filesystem::path &folder);

// Holds the lock file at path (created when missing) locked exclusively,
// across processes, until destroyed; waits while another holds it. Throws
// std::system_error.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path &path);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    std::intptr_t handle_;
};

} // namespace sim

#endif
