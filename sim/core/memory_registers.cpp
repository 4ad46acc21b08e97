#include "sim/core/memory_registers.h"

#include <algorithm>

namespace sim {

MemoryRegisters::MemoryRegisters(RegisterFile &file, std::uint64_t base, std::uint8_t fill)
    : file_(file), base_(base), shown_(file.Size(), fill)
{
}

void MemoryRegisters::Show(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length)
{
    const auto first = static_cast<std::uint32_t>(address - base_);
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + length, file_.Size()));
    // Bytes no register covers hold the fill byte in shown_ from the start
    // (nothing stores another there): only the registers are read again,
    // register by register (in offset order), each once.
    const auto &layouts = file_.Layouts();
    auto it = std::lower_bound(layouts.begin(), layouts.end(), first, [](const RegisterLayout &layout, std::uint32_t at) {
        return layout.offset + layout.width <= at;
    });
    for (; it != layouts.end() && it->offset < end; ++it) {
        const std::uint32_t value = file_.Peek(it->offset);
        for (std::uint32_t i = 0; i < it->width; ++i) {
            const std::uint32_t at = it->offset + i;
            if (at >= first && at < end) {
                shown_[at] = static_cast<std::uint8_t>(value >> (8 * i));
            }
        }
    }
    memory.Write(base_ + first, std::span<const std::uint8_t>(shown_).subspan(first, end - first));
}

void MemoryRegisters::Take(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length)
{
    const auto first = static_cast<std::uint32_t>(address - base_);
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(first + length, file_.Size()));
    bool written = false;
    {
        // Compared where the bytes are; copied only when something was written.
        const MemoryView view = memory.View(base_ + first, end - first);
        written = !std::equal(view.data(), view.data() + (end - first), shown_.begin() + first);
    }
    if (!written) {
        // Nothing written: memory still shows what Show put there, so only
        // registers whose reading changed since (hooks) are shown anew.
        ShowChangedRegisters(memory, first, end);
        return;
    }
    const auto seen = memory.Read(base_ + first, end - first);
    // Only the registers holding a changed byte, in offset order.
    for (std::uint32_t at = first; at < end;) {
        const auto changed = std::mismatch(seen.begin() + (at - first), seen.end(), shown_.begin() + at);
        if (changed.first == seen.end()) {
            break;
        }
        at = first + static_cast<std::uint32_t>(changed.first - seen.begin());
        const auto *layout = file_.LayoutAt(at);
        if (!layout) {
            ++at;
            continue;
        }
        // The changed bytes of this register inside the range.
        std::uint32_t low = layout->width, high = 0;
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < layout->width; ++i) {
            const std::uint32_t offset = layout->offset + i;
            const bool inside = offset >= first && offset < end;
            const std::uint8_t byte = inside ? seen[offset - first] : shown_[offset];
            value |= std::uint32_t{byte} << (8 * i);
            if (inside && byte != shown_[offset]) {
                low = std::min(low, i);
                high = i;
            }
        }
        at = layout->offset + layout->width;
        if (low > high) {
            continue;
        }
        // One access per register; a three-byte span goes as two.
        std::uint32_t from = low;
        while (from <= high) {
            std::uint32_t size = high - from + 1;
            size = size >= 4 ? 4 : size >= 2 ? 2 : 1;
            file_.Write(layout->offset + from, value >> (8 * from), size);
            from += size;
        }
    }
    // Read-only bits, cleared bits and hooks show in memory again.
    Show(memory, address, end - first);
}

void MemoryRegisters::ShowChangedRegisters(PhysicalMemory &memory, std::uint32_t first, std::uint32_t end)
{
    const auto &layouts = file_.Layouts();
    auto it = std::lower_bound(layouts.begin(), layouts.end(), first, [](const RegisterLayout &layout, std::uint32_t at) {
        return layout.offset + layout.width <= at;
    });
    for (; it != layouts.end() && it->offset < end; ++it) {
        const std::uint32_t value = file_.Peek(it->offset);
        std::uint32_t low = end, high = 0;
        for (std::uint32_t i = 0; i < it->width; ++i) {
            const std::uint32_t at = it->offset + i;
            const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
            if (at >= first && at < end && shown_[at] != byte) {
                shown_[at] = byte;
                low = std::min(low, at);
                high = at;
            }
        }
        if (low <= high) {
            memory.Write(base_ + low, std::span<const std::uint8_t>(shown_).subspan(low, high - low + 1));
        }
    }
}

} // namespace sim
