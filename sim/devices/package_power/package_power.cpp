#include "sim/devices/package_power/package_power.h"

#include "sim/core/machine.h"

namespace sim {

namespace {

constexpr std::uint64_t kMicrojoulesPerJoule = 1000000;

std::uint32_t EnergyUnitExponent(std::uint64_t powerUnit)
{
    return static_cast<std::uint32_t>(powerUnit >> 8) & 0x1F;
}

} // namespace

PackagePower::PackagePower(Machine &machine, const PackagePowerConfig &config)
    : Device("packagePower"), machine_(machine), powerUnit_(config.powerUnit), powerLimit_(config.powerLimit),
      powerInfo_(config.powerInfo), powerMw_(config.packagePowerMw), counterBase_(config.energyStart),
      lastMs_(machine.clock.Now())
{
    machine.msrs.Attach(kPowerUnit, kPowerUnit, Unowned<MsrDevice>(this), "packagePower");
    machine.msrs.Attach(kPowerLimit, kEnergyStatus, Unowned<MsrDevice>(this), "packagePower");
    machine.msrs.Attach(kPowerInfo, kPowerInfo, Unowned<MsrDevice>(this), "packagePower");
}

void PackagePower::Accumulate()
{
    const std::uint64_t now = machine_.clock.Now();
    microjoules_ += std::uint64_t{powerMw_} * (now - lastMs_);
    lastMs_ = now;
}

void PackagePower::SetPackagePower(std::uint32_t mw)
{
    Accumulate();
    powerMw_ = mw;
}

void PackagePower::SetPowerUnit(std::uint64_t value)
{
    // The counter keeps its value; only later energy counts in the new unit.
    SetEnergyCounter(EnergyCounter());
    powerUnit_ = value;
}

std::uint32_t PackagePower::EnergyCounter()
{
    Accumulate();
    const std::uint64_t unitsPerJoule = std::uint64_t{1} << EnergyUnitExponent(powerUnit_);
    const std::uint64_t joules = microjoules_ / kMicrojoulesPerJoule;
    const std::uint64_t rest = microjoules_ % kMicrojoulesPerJoule;
    const std::uint64_t units = joules * unitsPerJoule + rest * unitsPerJoule / kMicrojoulesPerJoule;
    return static_cast<std::uint32_t>(counterBase_ + units);
}

void PackagePower::SetEnergyCounter(std::uint32_t counter)
{
    Accumulate();
    microjoules_ = 0;
    counterBase_ = counter;
}

std::optional<std::uint64_t> PackagePower::Read(std::uint32_t index)
{
    switch (index) {
    case kPowerUnit:
        return powerUnit_;
    case kPowerLimit:
        return powerLimit_;
    case kEnergyStatus:
        return EnergyCounter();
    case kPowerInfo:
        return powerInfo_;
    default:
        return std::nullopt;
    }
}

bool PackagePower::Write(std::uint32_t index, std::uint64_t value)
{
    switch (index) {
    case kPowerLimit:
        if (powerLimit_ & kLimitLock) {
            ++ignoredWrites_;
        } else {
            powerLimit_ = value;
        }
        return true;
    case kPowerUnit:
    case kEnergyStatus:
    case kPowerInfo:
        machine_.StrictError("packagePower: MSR " + std::to_string(index) + " is read only");
        return true;
    default:
        return false;
    }
}

} // namespace sim
