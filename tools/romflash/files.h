// The files romflash reads and writes; failures become Failure(kExitFile)
// with the path (escaped: paths are bytes) and the system's reason.
#ifndef TOOLS_ROMFLASH_FILES_H
#define TOOLS_ROMFLASH_FILES_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace romflash {

// The allocator of the file and image buffers: not cleared first (a read or
// a copy fills them; a buffer whose filling failed is never used), and one
// of 2 MiB or more (a capsule, a flash image) on a 2 MiB boundary, so that
// the system copies a file into it at full speed and can give it large pages.
template <class T>
struct BufferAllocator {
    using value_type = T;
    static constexpr std::size_t kLarge = std::size_t{2} << 20;

    BufferAllocator() = default;
    template <class U>
    BufferAllocator(const BufferAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T *>(bytes >= kLarge ? ::operator new(bytes, std::align_val_t{kLarge})
                                                : ::operator new(bytes));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n * sizeof(T) >= kLarge)
            ::operator delete(p, std::align_val_t{kLarge});
        else
            ::operator delete(p);
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void *>(p)) U;
        else
            ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const BufferAllocator<U> &) const noexcept
    {
        return true;
    }
};

using Bytes = std::vector<uint8_t, BufferAllocator<uint8_t>>;

// A path as shown in text and JSON: bytes that are not printable UTF-8
// (a Latin-1 name, ESC) as \xHH, a backslash as \\.
std::string ShownPath(const std::string &path);

// An input of a fixed size (a capsule, a flash image): a regular file (a
// symbolic link to one is followed) of exactly size bytes, or a refusal;
// nothing larger is ever read. what names it in the message ("a capsule").
Bytes ReadFileOfSize(const std::string &path, size_t size, const char *what);

// The names the simulated board gives its files in a state folder.
inline constexpr std::string_view kStateFileSuffix = ".state";
inline constexpr std::string_view kBoardFilePrefix = ".simboard-";

// Refuses, before any work, an output that is not a regular file or a new
// path (a device, a FIFO, a symbolic link, a folder), an output that is
// the input, and one of the files the simulated board keeps in stateFolder.
void CheckOutput(const std::string &output, const std::string &input = {}, const std::string &stateFolder = {});

// A buffer of size bytes, not cleared; an allocation that fails is
// Failure(kExitInternal) naming what it was for ("a capsule").
Bytes Buffer(size_t size, const char *what);

// Written to a temporary file beside path, then renamed over it; a failure
// leaves path as it was.
void WriteFile(const std::string &path, std::span<const uint8_t> bytes);

} // namespace romflash

#endif
