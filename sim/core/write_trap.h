// Catches a caller's writes to bytes the board keeps read-only: the whole
// pages of a view are protected against writing; a write to one of them is
// let through (the page is made writable again) and remembered, so that at
// the view's close only the pages written, and the parts of pages at the
// ends that could not be protected, need to be looked at.
//
// write_trap.cpp keeps the traps (a fixed table the fault handler reads
// without locks); one source per system protects pages and catches the
// fault: write_trap_posix.cpp (mprotect, SIGSEGV), write_trap_windows.cpp
// (VirtualProtect, a vectored exception handler).
#ifndef SIM_CORE_WRITE_TRAP_H
#define SIM_CORE_WRITE_TRAP_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace sim {

class WriteTrap {
public:
    // Protects the whole pages of [bytes, bytes + length); null when the
    // system refuses or every trap is in use (then any byte may change).
    static std::unique_ptr<WriteTrap> Set(std::uint8_t *bytes, std::uint64_t length);
    ~WriteTrap();
    WriteTrap(const WriteTrap &) = delete;
    WriteTrap &operator=(const WriteTrap &) = delete;

    // Offsets [from, to) into the range that a write may have changed, in
    // order: the written pages and the unprotected ends.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> MayHaveChanged() const;

private:
    WriteTrap(std::uint8_t *bytes, std::uint64_t length, std::uintptr_t first, std::uintptr_t end,
              std::size_t slot);

    std::uint8_t *bytes_;
    std::uint64_t length_;
    std::uintptr_t first_; // the protected pages [first_, end_)
    std::uintptr_t end_;
    std::size_t slot_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> written_; // one flag per page
};

// The system's part, used by write_trap.cpp.
namespace write_trap_system {
std::uintptr_t PageSize();
bool Protect(std::uintptr_t first, std::uintptr_t end, bool readOnly);
// Once per process, before the first page is protected.
bool InstallFaultHandler();
} // namespace write_trap_system

// Called by the system's fault handler with the address written: true when
// a trap holds it (the page is writable again and remembered).
bool CatchWrite(std::uintptr_t address);

} // namespace sim

#endif
