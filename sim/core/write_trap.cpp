/*
 * Tracks which protected pages of a byte range were written, using a fixed table of slots shared
 * between WriteTrap objects and the fault handler. Set claims a slot, publishes the range through
 * the constructor and only then protects the pages. A fault on one of them reaches CatchWrite,
 * which unprotects that page and marks its flag. MayHaveChanged turns the flags into offsets, and
 * the destructor gives the slot back.
 */
#include "sim/core/write_trap.h"

#include <mutex>

namespace sim {

namespace {

// The fault handler reads this table without a lock: a slot is filled
// before its begin is published and emptied (begin 0) before it is freed.
struct Slot {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::atomic<std::uint8_t> *> written{nullptr};
};

constexpr std::size_t kSlots = 64;
Slot gSlots[kSlots];
std::atomic<bool> gTaken[kSlots];

} // namespace

bool CatchWrite(std::uintptr_t address)
{
    const std::uintptr_t page = write_trap_system::PageSize();
    for (Slot &slot : gSlots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= slot.end.load(std::memory_order_relaxed)) {
            continue;
        }
        // Rounds down to the page start: with 4096-byte pages, address 0x12345 gives 0x12000.
        const std::uintptr_t at = address / page * page;
        if (!write_trap_system::Protect(at, at + page, false)) {
            return false;
        }
        slot.written.load(std::memory_order_relaxed)[(at - begin) / page].store(1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

std::unique_ptr<WriteTrap> WriteTrap::Set(std::uint8_t *bytes, std::uint64_t length)
{
    static const bool installed = write_trap_system::InstallFaultHandler();
    const std::uintptr_t page = write_trap_system::PageSize();
    const auto start = reinterpret_cast<std::uintptr_t>(bytes);
    // The start is rounded up and the end down, so no page shared with neighbouring bytes is
    // protected. With 4096-byte pages, start 0x1010 and length 0x3000 give pages 0x2000 to 0x4000.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(length)) / page * page;
    if (!installed || first >= end) {
        return nullptr;
    }
    for (std::size_t i = 0; i < kSlots; ++i) {
        // The exchange claims the slot atomically, so two threads cannot take the same one.
        if (gTaken[i].exchange(true)) {
            continue;
        }
        std::unique_ptr<WriteTrap> trap(new WriteTrap(bytes, length, first, end, i));
        // The slot is already published here, because a write may fault as soon as the page is
        // protected. On failure the trap's destructor frees the slot.
        if (!write_trap_system::Protect(first, end, true)) {
            return nullptr;
        }
        return trap;
    }
    return nullptr;
}

WriteTrap::WriteTrap(std::uint8_t *bytes, std::uint64_t length, std::uintptr_t first, std::uintptr_t end,
                     std::size_t slot)
    : bytes_(bytes), length_(length), first_(first), end_(end), slot_(slot),
      written_(new std::atomic<std::uint8_t>[(end - first) / write_trap_system::PageSize()]())
{
    Slot &entry = gSlots[slot_];
    entry.written.store(written_.get(), std::memory_order_relaxed);
    entry.end.store(end_, std::memory_order_relaxed);
    entry.begin.store(first_, std::memory_order_release);
}

WriteTrap::~WriteTrap()
{
    gSlots[slot_].begin.store(0, std::memory_order_release);
    write_trap_system::Protect(first_, end_, false);
    gSlots[slot_].written.store(nullptr, std::memory_order_relaxed);
    // Freed last, or a new trap could claim the slot and have its flag pointer overwritten by the
    // null above.
    gTaken[slot_].store(false);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> WriteTrap::MayHaveChanged() const
{
    const auto start = reinterpret_cast<std::uintptr_t>(bytes_);
    const std::uintptr_t page = write_trap_system::PageSize();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    auto add = [&](std::uintptr_t from, std::uintptr_t to) {
        if (from >= to) {
            return;
        }
        // Adjacent ranges are merged. With start 0x1010, length 0x3000 and only page 0x2000
        // written, the result is [0, 0x1FF0) and [0x2FF0, 0x3000).
        if (!ranges.empty() && ranges.back().second == from - start) {
            ranges.back().second = to - start;
        } else {
            ranges.emplace_back(from - start, to - start);
        }
    };
    add(start, first_);
    for (std::uintptr_t at = first_; at < end_; at += page) {
        if (written_[(at - first_) / page].load(std::memory_order_relaxed) != 0) {
            add(at, at + page);
        }
    }
    add(end_, start + static_cast<std::uintptr_t>(length_));
    return ranges;
}

} // namespace sim
