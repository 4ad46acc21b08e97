// The processor as the board's profile describes it: CPUID leaves and the
// values of its model-specific registers. Registers it holds read back what
// was last written; an index it does not hold is left to other devices (or
// is unknown).
#ifndef SIM_DEVICES_CPU_CPU_H
#define SIM_DEVICES_CPU_CPU_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/cpuid_space.h"
#include "sim/core/device.h"
#include "sim/core/msr_space.h"

namespace sim {

struct Machine;

inline constexpr std::uint32_t kAnySubleaf = 0xFFFFFFFFu;

struct CpuidEntry {
    std::uint32_t leaf = 0;
    std::uint32_t subleaf = kAnySubleaf; // absent in JSON: every subleaf
    CpuidRegs regs{};
};

struct MsrEntry {
    std::uint32_t index = 0;
    std::uint64_t value = 0;
};

struct CpuConfig {
    std::vector<CpuidEntry> cpuid;
    std::vector<MsrEntry> msr; // later entries for the same index win
    // Bit 28 of MSR 0xCE (programmable ratio limits for turbo mode), set or
    // cleared over whatever msr gives.
    std::optional<bool> programmableRatioLimits;
};

void ParseCpuSection(CpuConfig &config, const nlohmann::json &value, const std::string &where);

class Cpu : public Device, public MsrDevice, public CpuidDevice {
public:
    static constexpr std::uint32_t kPlatformInfo = 0xCE;
    static constexpr std::uint64_t kProgrammableRatioLimits = std::uint64_t{1} << 28;

    Cpu(Machine &machine, const CpuConfig &config);

    nlohmann::ordered_json Describe() const override;

    // subleaf kAnySubleaf: the answer for every subleaf without its own entry.
    void SetCpuid(std::uint32_t leaf, std::uint32_t subleaf, CpuidRegs regs);
    void SetMsr(std::uint32_t index, std::uint64_t value) { msrs_[index] = value; }
    void RemoveMsr(std::uint32_t index) { msrs_.erase(index); }
    std::optional<std::uint64_t> Msr(std::uint32_t index) const;

    std::optional<std::uint64_t> Read(std::uint32_t index) override { return Msr(index); }
    bool Write(std::uint32_t index, std::uint64_t value) override;
    std::optional<CpuidRegs> Cpuid(std::uint32_t leaf, std::uint32_t subleaf) override;

private:
    std::map<std::pair<std::uint32_t, std::uint32_t>, CpuidRegs> leaves_;
    std::map<std::uint32_t, std::uint64_t> msrs_;
};

} // namespace sim

#endif
