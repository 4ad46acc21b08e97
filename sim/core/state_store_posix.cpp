// The state store on POSIX: flock on temporary files and on the folder's
// lock file, kill(pid, 0) for a writer's liveness, fsync and rename(2) for
// the atomic replace.
#include "sim/core/state_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "sim/core/state_store_system.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string &what, const fs::path &path)
{
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Written in blocks of this size, each a step of the change.
constexpr std::size_t kWriteBlock = std::size_t{256} << 10;

void WriteAll(int fd, const std::uint8_t *data, std::size_t length, const fs::path &path)
{
    while (length > 0) {
        ssize_t put = ::write(fd, data, length);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            Fail("write of", path);
        }
        data += put;
        length -= static_cast<std::size_t>(put);
    }
}

bool ProcessAlive(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

PathKind KindOf(const std::filesystem::path &path, bool followLinks)
{
    struct stat info {};
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kOther;
    }
    return S_ISDIR(info.st_mode) ? PathKind::kFolder : S_ISLNK(info.st_mode) ? PathKind::kSymbolicLink : PathKind::kOther;
}

ProcessId CurrentProcessId()
{
    return static_cast<ProcessId>(::getpid());
}

void SyncFolder(const fs::path &folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

FolderLock::FolderLock(const fs::path &path)
    : handle_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644))
{
    if (handle_ < 0 && (errno == EACCES || errno == EROFS)) {
        // Another user's lock file: reading is enough for flock.
        const int error = errno;
        handle_ = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (handle_ < 0) {
            errno = error;
        }
    }
    if (handle_ < 0) {
        Fail("open of lock file", path);
    }
    while (::flock(static_cast<int>(handle_), LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(static_cast<int>(handle_));
            errno = error;
            Fail("lock of", path);
        }
    }
}

FolderLock::~FolderLock()
{
    ::close(static_cast<int>(handle_)); // releases the lock
}

void RemoveIfStale(const fs::path &path, ProcessId writer)
{
    if (writer != CurrentProcessId() && ProcessAlive(static_cast<pid_t>(writer))) {
        return;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Failure (a read-only folder) leaves the file; it harms nothing.
        ::unlink(path.c_str());
    }
    ::close(fd);
}

void StateStore::Store(const std::string &key, const std::vector<std::uint8_t> &bytes)
{
    // Closes the file and, unless told to keep it, removes it: a failed
    // write leaves nothing behind.
    struct Temporary {
        fs::path path;
        int fd = -1;
        bool keep = false;
        ~Temporary()
        {
            if (fd >= 0) {
                ::close(fd);
            }
            if (!keep) {
                ::unlink(path.c_str());
            }
        }
    } temporary{*folder_ / (std::string(kTemporaryPrefix) + std::to_string(CurrentProcessId()) + "." +
                            std::to_string(++sequence_) + "." + EncodeStateKey(key))};
    const fs::path target = PathOf(key);
    temporary.fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (temporary.fd < 0) {
        temporary.keep = true; // not ours to remove
        Fail("create of", temporary.path);
    }
    // Held until the rename: a cleaner in another run leaves a locked file alone.
    if (::flock(temporary.fd, LOCK_EX) != 0) {
        Fail("lock of", temporary.path);
    }
    if (interruptAfter_) {
        std::size_t part = std::min(*interruptAfter_, bytes.size());
        interruptAfter_.reset();
        WriteAll(temporary.fd, bytes.data(), part, temporary.path);
        temporary.keep = true; // as a process that died here would leave it
        throw StateWriteInterrupted("state write of " + key + " interrupted after " + std::to_string(part) +
                                    " bytes");
    }
    Step();
    for (std::size_t done = 0; done < bytes.size(); done += kWriteBlock) {
        WriteAll(temporary.fd, bytes.data() + done, std::min(kWriteBlock, bytes.size() - done),
                 temporary.path);
        Step();
    }
    if (::fsync(temporary.fd) != 0) {
        Fail("fsync of", temporary.path);
    }
    Step();
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) {
        Fail("rename onto", target);
    }
    temporary.keep = true;
    Step();
    SyncFolder(*folder_);
    Step();
}

} // namespace sim
