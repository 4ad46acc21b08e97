// The processor's package power registers (RAPL): 0x606 the units (power
// unit exponent in bits 3-0, energy unit exponent in bits 12-8), 0x610 the
// power limits (bit 63 locks the register: writes are then ignored, as the
// processor ignores them), 0x611 the energy counter and 0x614 the power
// range. The energy counter counts the package's energy in units of
// 1/2^ESU J, its low 32 bits wrapping; it advances with virtual time at the
// package power the profile gives (a signal in watts, so the draw can
// follow a load). 0x606, 0x611 and 0x614 are read only.
#ifndef SIM_DEVICES_PACKAGE_POWER_PACKAGE_POWER_H
#define SIM_DEVICES_PACKAGE_POWER_PACKAGE_POWER_H

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/core/device.h"
#include "sim/core/msr_space.h"
#include "sim/core/signal.h"

namespace sim {

struct Machine;

struct PackagePowerConfig {
    std::uint64_t powerUnit = 0x000A0E03;
    std::uint64_t powerLimit = 0x000087E8000083E8;
    std::uint64_t powerInfo = 0x00000FA0014003E8;
    std::uint32_t energyStart = 0;              // the counter at the board's start
    Signal packageWatts = Signal::Constant(45); // the package's draw
};

void ParsePackagePowerSection(PackagePowerConfig &config, const nlohmann::json &value,
                              const std::string &where);

class PackagePower : public Device, public MsrDevice {
public:
    static constexpr std::uint32_t kPowerUnit = 0x606;
    static constexpr std::uint32_t kPowerLimit = 0x610;
    static constexpr std::uint32_t kEnergyStatus = 0x611;
    static constexpr std::uint32_t kPowerInfo = 0x614;
    static constexpr std::uint64_t kLimitLock = std::uint64_t{1} << 63;

    PackagePower(Machine &machine, const PackagePowerConfig &config);

    nlohmann::ordered_json Describe() const override;
    std::optional<std::uint64_t> Read(std::uint32_t index) override;
    bool Write(std::uint32_t index, std::uint64_t value) override;

    std::uint64_t PowerLimit() const { return powerLimit_; }
    void SetPowerLimit(std::uint64_t value) { powerLimit_ = value; }
    void SetPowerUnit(std::uint64_t value);
    void SetPowerInfo(std::uint64_t value) { powerInfo_ = value; }
    // From now on the package draws watts; the energy so far is kept.
    void SetPackagePower(const Signal &watts);
    double PackageWatts() const;
    // The counter as the register shows it now.
    std::uint32_t EnergyCounter();
    void SetEnergyCounter(std::uint32_t counter);
    // Writes the processor ignored because the limit register was locked.
    std::uint32_t IgnoredLimitWrites() const { return ignoredWrites_; }

private:
    // Adds the energy up to now to the joules so far.
    void Accumulate();
    // The counter for joules since it was last set.
    std::uint32_t CounterFor(double joules) const;

    Machine &machine_;
    std::uint64_t powerUnit_;
    std::uint64_t powerLimit_;
    std::uint64_t powerInfo_;
    Signal watts_;
    // Energy since the counter was last set.
    double joules_ = 0;
    std::uint32_t counterBase_;
    std::uint64_t lastMs_;
    std::uint32_t ignoredWrites_ = 0;
};

} // namespace sim

#endif
