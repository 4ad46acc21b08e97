// A register file seen through physical memory from base on (PCI
// configuration space, memory-mapped chipset registers). Mappings are
// plain memory, so the registers are shown when a mapping opens (a read
// hook runs then) and what the caller changed is taken when it closes: the
// bytes that differ from what was shown become one register write per
// register, spanning the changed bytes. Bytes no register covers show the
// fill byte and keep nothing written there.
#ifndef SIM_CORE_MEMORY_REGISTERS_H
#define SIM_CORE_MEMORY_REGISTERS_H

#include <cstdint>
#include <vector>

#include "sim/core/physical_memory.h"
#include "sim/core/register_file.h"

namespace sim {

class MemoryRegisters : public MemoryDevice {
public:
    MemoryRegisters(RegisterFile &file, std::uint64_t base, std::uint8_t fill = 0xFF);

    std::uint64_t Base() const { return base_; }
    // Answer only mappings of at most bytes (0: every mapping).
    void AnswerMappingsUpTo(std::uint64_t bytes) { widest_ = bytes; }
    RegisterFile &File() const { return file_; }

    // [address, address + length) lies inside [Base(), Base() + File().Size()).
    void Show(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length);
    void Take(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length);

    void MappingOpened(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override
    {
        Show(memory, address, length);
    }
    void MappingClosed(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override
    {
        Take(memory, address, length);
    }
    bool Answers(std::uint64_t start, std::uint64_t length) const override
    {
        (void)start;
        return widest_ == 0 || length <= widest_;
    }

private:
    // Shows again the registers of [first, end) (offsets) whose reading
    // differs from what memory shows, memory showing shown_ there.
    void ShowChangedRegisters(PhysicalMemory &memory, std::uint32_t first, std::uint32_t end);

    RegisterFile &file_;
    std::uint64_t base_;
    std::uint64_t widest_ = 0;
    std::vector<std::uint8_t> shown_; // what the last Show put in memory
};

} // namespace sim

#endif
