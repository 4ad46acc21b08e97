// Whole-file reads on POSIX: open without blocking, fstat, read.
#include "sim/core/file_reading.h"
#include "sim/core/large_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <type_traits>

namespace sim {

namespace {

[[noreturn]] void Fail(const std::filesystem::path &path, const std::string &what)
{
    throw FileError(path.string() + ": " + what);
}

// Owns the descriptor, so it is closed on every way out, including the exceptions thrown by Fail;
// copying is barred because two owners would close it twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

namespace {

template <class Buffer>
Buffer ReadWhole(const std::filesystem::path &path, std::uint64_t limit)
{
    // Non-blocking, so that opening a FIFO does not wait for a writer; it
    // has no effect on a regular file.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        Fail(path, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        Fail(path, std::string("cannot examine: ") + std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        Fail(path, "is a directory, not a file");
    }
    if (!S_ISREG(status.st_mode)) {
        Fail(path, "is not a regular file");
    }
    const auto tooLarge = [&](std::uint64_t size) {
        Fail(path,
             "is too large (" + std::to_string(size) + " bytes, at most " + std::to_string(limit) + ")");
    };
    if (static_cast<std::uint64_t>(status.st_size) > limit) {
        tooLarge(static_cast<std::uint64_t>(status.st_size));
    }
    if constexpr (std::is_same_v<Buffer, std::uint64_t>) {
        return static_cast<std::uint64_t>(status.st_size);
    } else {
        Buffer content;
        // Room for the read that finds the end, so that it copies nothing;
        // a large file in large pages where the system offers them.
        content.reserve(static_cast<std::size_t>(status.st_size) + 4096);
        AdviseLargePages(content.data(), content.capacity());
        content.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        for (;;) {
            if (done == content.size()) {
                // The file may have grown since fstat; read on, but never past the limit.
                if (content.size() > limit) {
                    tooLarge(content.size());
                }
                content.resize(content.size() + 4096);
            }
            ssize_t got = ::read(fd.get(), reinterpret_cast<char *>(content.data()) + done, content.size() - done);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Fail(path, std::string("cannot read: ") + std::strerror(errno));
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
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
