// The memory file as a memfd: mmap views at page granularity, pread and
// pwrite for the board's own access, hole punching to discard.
#include "sim/core/memory_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

static_assert(sizeof(off_t) == 8, "the memory file needs 64-bit offsets");

namespace sim {

namespace {

// mmap takes only page-aligned file offsets. TryMapView and UnmapView must round by this same
// value, or the unmapped range would not match the mapped one.
constexpr std::uint64_t kPageSize = 4096;

} // namespace

struct MemoryFile::Handles {
    int fd = -1;
};

MemoryFile::MemoryFile(std::uint64_t size) : handles_(std::make_unique<Handles>())
{
    // MFD_CLOEXEC keeps the descriptor from being inherited by a program started through exec.
    int fd = memfd_create("simboard-physical", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    // Growing the empty file leaves a hole, which reads 0 without storage behind it.
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // Saved first because close may overwrite errno. The descriptor is closed by hand since
        // the destructor does not run when the constructor throws.
        int error = errno;
        close(fd);
        throw std::system_error(error, std::generic_category(), "ftruncate of physical memory");
    }
    handles_->fd = fd;
}

MemoryFile::~MemoryFile()
{
    // Existing mappings keep the file's memory alive, so open views stay usable after this.
    close(handles_->fd);
}

void MemoryFile::Read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // pread may deliver less than was asked for, so the loop goes on at offset + done. An empty
    // span makes no call.
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t got =
            pread(handles_->fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            throw std::system_error(errno, std::generic_category(), "read of physical memory");
        }
        done += static_cast<std::size_t>(got);
    }
}

void MemoryFile::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put =
            pwrite(handles_->fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (put <= 0) {
            throw std::system_error(errno, std::generic_category(), "write of physical memory");
        }
        done += static_cast<std::size_t>(put);
    }
}

bool MemoryFile::Discard(std::uint64_t offset, std::uint64_t length)
{
    // KEEP_SIZE leaves the file length alone, so a later Read of the hole finds zeros and not the
    // end of the file.
    return fallocate(handles_->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

void *MemoryFile::TryMapView(std::uint64_t offset, std::uint64_t length) const
{
    // For offset 0x12345 and length 0x10, inPage is 0x345: the mapping starts at 0x12000, covers
    // 0x355 bytes, and the caller gets base + 0x345.
    std::uint64_t inPage = offset % kPageSize;
    if constexpr (sizeof(std::size_t) < sizeof(std::uint64_t)) {
        if (inPage + length > std::numeric_limits<std::size_t>::max()) {
            // Wider than this process's addresses (a 32-bit process).
            errno = ENOMEM;
            return nullptr;
        }
    }
    // MAP_SHARED is what makes views, pread and pwrite see the same bytes; a private mapping would
    // keep its writes to itself.
    void *base = mmap(nullptr, static_cast<std::size_t>(inPage + length), PROT_READ | PROT_WRITE, MAP_SHARED,
                      handles_->fd, static_cast<off_t>(offset - inPage));
    if (base == MAP_FAILED) {
        return nullptr;
    }
    return static_cast<std::uint8_t *>(base) + inPage;
}

void *MemoryFile::MapView(std::uint64_t offset, std::uint64_t length) const
{
    void *bytes = TryMapView(offset, length);
    if (!bytes) {
        throw std::system_error(errno, std::generic_category(), "view of physical memory");
    }
    return bytes;
}

void MemoryFile::UnmapView(void *bytes, std::uint64_t offset, std::uint64_t length)
{
    // Only the offset tells how far the pointer lies from the start of the mapping, so it must be
    // the one given when mapping.
    std::uint64_t inPage = offset % kPageSize;
    munmap(static_cast<std::uint8_t *>(bytes) - inPage, static_cast<std::size_t>(inPage + length));
}

} // namespace sim
