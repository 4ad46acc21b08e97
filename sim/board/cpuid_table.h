// CPUID answers: a table of (leaf, subleaf) -> eax..edx, with devices that
// can override any leaf. Unknown leaves answer zeros.
#ifndef SIM_BOARD_CPUID_TABLE_H
#define SIM_BOARD_CPUID_TABLE_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

using CpuidRegs = std::array<std::uint32_t, 4>; // eax, ebx, ecx, edx

class CpuidDevice {
public:
    virtual ~CpuidDevice() = default;
    // An answer, or nothing to leave the leaf to the table.
    virtual std::optional<CpuidRegs> cpuid(std::uint32_t leaf, std::uint32_t subleaf) = 0;
};

class CpuidTable {
public:
    static constexpr std::uint32_t kAnySubleaf = 0xFFFFFFFFu;

    // subleaf kAnySubleaf: the answer for every subleaf without its own entry.
    void set(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegs regs);
    void addDevice(std::shared_ptr<CpuidDevice> device);
    void removeDevice(const CpuidDevice *device);
    void clear();

    // The answer and whether anything held the leaf.
    std::pair<CpuidRegs, bool> query(std::uint32_t leaf, std::uint32_t subleaf) const;

private:
    std::map<std::pair<std::uint32_t, std::uint32_t>, CpuidRegs> entries_;
    std::vector<std::shared_ptr<CpuidDevice>> devices_;
};

} // namespace sim

#endif
