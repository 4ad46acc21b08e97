// The store behind the physical address space: bytes never written read 0
// and cost nothing, and every view of the same offset shares the bytes with
// every other view and with Read and Write. One source per system:
// memory_file_posix.cpp (a memfd that holds only the pages the board
// touched, mapped once per part, so that most views and every Read and
// Write need no system call), memory_file_windows.cpp (a sparse temporary
// file, deleted on close, and a file mapping of it).
//
// A MemoryFile is a handle: copies share the same store, which lives as
// long as any copy (a view keeps one).
#ifndef SIM_CORE_MEMORY_FILE_H
#define SIM_CORE_MEMORY_FILE_H

#include <cstdint>
#include <memory>
#include <span>

namespace sim {

// Who a view is for. The board's own views and the callers' views are
// distinct address ranges over the same bytes, so that a caller's view can
// be write-protected or poisoned for a sanitizer while the board writes
// through its own; kCallerOwn is a caller's view at addresses of its own,
// shared with no other view (pages a write trap protects).
enum class ViewKind : std::uint8_t { kBoard, kCaller, kCallerOwn };

class MemoryFile {
public:
    // A store of size bytes, all 0. Throws std::system_error when the system refuses.
    explicit MemoryFile(std::uint64_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = default;
    MemoryFile &operator=(const MemoryFile &) = default;

    // Ranges lie inside the store (the caller checks). Throw std::system_error.
    void Read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    void Write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Drops [offset, offset + length) (whole pages) so that it reads 0 and
    // holds no storage; false when the system cannot, and nothing changed.
    bool Discard(std::uint64_t offset, std::uint64_t length);

    // A read-write view of [offset, offset + length), length at least 1: the
    // pointer to the byte at offset. TryMapView answers null when the system
    // refuses; MapView throws std::system_error.
    void *TryMapView(std::uint64_t offset, std::uint64_t length, ViewKind kind) const;
    void *MapView(std::uint64_t offset, std::uint64_t length, ViewKind kind) const;
    // Closes a view made with the same offset, length and kind.
    void UnmapView(void *bytes, std::uint64_t offset, std::uint64_t length, ViewKind kind) const;

    // Bytes the store holds (what the system is asked to keep for it).
    std::uint64_t Held() const;

    struct Handles;

private:
    std::shared_ptr<Handles> handles_;
};

} // namespace sim

#endif
