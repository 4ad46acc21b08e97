// The sparse file behind the physical address space: bytes never written
// read 0 and cost nothing, and every view of the same offset shares the
// bytes with every other view and with Read and Write. One source per
// system: memory_file_posix.cpp (memfd), memory_file_windows.cpp (a sparse
// temporary file, deleted on close, and a file mapping of it).
#ifndef SIM_CORE_MEMORY_FILE_H
#define SIM_CORE_MEMORY_FILE_H

#include <cstdint>
#include <memory>
#include <span>

namespace sim {

class MemoryFile {
public:
    // A file of size bytes, all 0. Throws std::system_error when the system refuses.
    explicit MemoryFile(std::uint64_t size);
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    // Ranges lie inside the file (the caller checks). Throw std::system_error.
    void Read(std::uint64_t offset, std::span<std::uint8_t> out) const;
    void Write(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Drops [offset, offset + length) (whole pages) so that it reads 0 and
    // holds no storage; false when the system cannot, and nothing changed.
    bool Discard(std::uint64_t offset, std::uint64_t length);

    // A read-write view of [offset, offset + length), length at least 1: the
    // pointer to the byte at offset. TryMapView answers null when the system
    // refuses; MapView throws std::system_error.
    void *TryMapView(std::uint64_t offset, std::uint64_t length) const;
    void *MapView(std::uint64_t offset, std::uint64_t length) const;
    // Closes a view made with the same offset and length. A view outlives
    // the file that made it.
    static void UnmapView(void *bytes, std::uint64_t offset, std::uint64_t length);

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

} // namespace sim

#endif
