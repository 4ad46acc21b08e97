/*
 * Models package power MSRs whose energy counter is derived from a power signal over virtual time.
 * No timer runs: Accumulate adds the energy since lastMs_ whenever the counter is read or
 * something that affects it changes. The counter is a base value plus the joules gathered since
 * that base was set, converted with the current unit. Anything that changes the signal, unit or
 * base must therefore settle the elapsed time first.
 */
#include "sim/devices/package_power/package_power.h"

#include <cmath>

#include "sim/core/machine.h"

namespace sim {

namespace {

std::uint32_t EnergyUnitExponent(std::uint64_t powerUnit)
{
    // Bits 8-12 hold the exponent: 0xA0E03 gives 0x0E, so one joule is 2^14 = 16384 units.
    return static_cast<std::uint32_t>(powerUnit >> 8) & 0x1F;
}

} // namespace

PackagePower::PackagePower(Machine &machine, const PackagePowerConfig &config)
    : Device("packagePower"), machine_(machine), powerUnit_(config.powerUnit), powerLimit_(config.powerLimit),
      powerInfo_(config.powerInfo), watts_(config.packageWatts), counterBase_(config.energyStart),
      lastMs_(machine.clock.Now())
{
    machine.msrs.Attach(kPowerUnit, kPowerUnit, Unowned<MsrDevice>(this), "packagePower");
    machine.msrs.Attach(kPowerLimit, kEnergyStatus, Unowned<MsrDevice>(this), "packagePower");
    machine.msrs.Attach(kPowerInfo, kPowerInfo, Unowned<MsrDevice>(this), "packagePower");
}

void PackagePower::Accumulate()
{
    const std::uint64_t now = machine_.clock.Now();
    // The signal is integrated over milliseconds, hence the division: 50 W for 200 ms is 10000 /
    // 1000 = 10 J.
    joules_ += watts_.Integral(lastMs_, now) / 1000.0;
    lastMs_ = now;
}

void PackagePower::SetPackagePower(const Signal &watts)
{
    // Settles the time so far at the old power; otherwise the new signal would be applied to it as
    // well.
    Accumulate();
    watts_ = watts;
}

double PackagePower::PackageWatts() const
{
    return watts_.At(machine_.clock);
}

void PackagePower::SetPowerUnit(std::uint64_t value)
{
    // The counter keeps its value; only later energy counts in the new unit.
    SetEnergyCounter(EnergyCounter());
    // Assigned last, because the counter above must still be converted with the old unit.
    powerUnit_ = value;
}

std::uint32_t PackagePower::CounterFor(double joules) const
{
    const double unitsPerJoule = static_cast<double>(std::uint64_t{1} << EnergyUnitExponent(powerUnit_));
    // Whole units only: the counter has no fractions. The product of the
    // joules so far and 2^31 at most stays exact in a double for years.
    const auto units = static_cast<std::uint64_t>(std::floor(joules * unitsPerJoule + 1e-6));
    // The cast makes the counter wrap at 32 bits: a base of 0xFFFFFFF0 plus 0x20 units reads 0x10.
    return static_cast<std::uint32_t>(counterBase_ + units);
}

std::uint32_t PackagePower::EnergyCounter()
{
    Accumulate();
    return CounterFor(joules_);
}

nlohmann::ordered_json PackagePower::Describe() const
{
    // Being const, this cannot call Accumulate, so it works out the same sum without storing it.
    const double joules = joules_ + watts_.Integral(lastMs_, machine_.clock.Now()) / 1000.0;
    return {{"powerUnit", HexText(powerUnit_, 16)},
            {"powerLimit", HexText(powerLimit_, 16)},
            {"limitLocked", (powerLimit_ & kLimitLock) != 0},
            {"energyStatus", HexText(CounterFor(joules), 8)},
            {"powerInfo", HexText(powerInfo_, 16)},
            {"packageWatts", watts_.ToJson()},
            {"wattsNow", PackageWatts()},
            {"ignoredLimitWrites", ignoredWrites_}};
}

void PackagePower::SetEnergyCounter(std::uint32_t counter)
{
    // Moves lastMs_ up to now, so that energy from before this call is not added to the new
    // counter.
    Accumulate();
    joules_ = 0;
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
        // The lock is tested on the stored value, so the write that sets the lock bit still takes
        // effect and later ones are only counted.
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
