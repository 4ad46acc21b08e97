// CPUID answers: devices asked newest first; a leaf nobody answers reads zeros.
#ifndef SIM_CORE_CPUID_SPACE_H
#define SIM_CORE_CPUID_SPACE_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

using CpuidRegs = std::array<std::uint32_t, 4>; // eax, ebx, ecx, edx

class CpuidDevice {
public:
    virtual ~CpuidDevice() = default;
    // An answer, or nothing to leave the leaf to older devices.
    virtual std::optional<CpuidRegs> Cpuid(std::uint32_t leaf, std::uint32_t subleaf) = 0;
};

class CpuidSpace {
public:
    void AddDevice(std::shared_ptr<CpuidDevice> device);
    void RemoveDevice(const CpuidDevice *device);
    void Clear() { devices_.clear(); }

    // The answer and whether any device answered.
    std::pair<CpuidRegs, bool> Query(std::uint32_t leaf, std::uint32_t subleaf) const;

private:
    std::vector<std::shared_ptr<CpuidDevice>> devices_;
};

} // namespace sim

#endif
