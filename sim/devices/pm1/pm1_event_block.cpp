/*
 * Keeps the PM1 status, PM1 enable and SMI enable registers in one register file and serves them
 * through two port ranges. A port write goes through Write, which notes the access and hands it to
 * the register file; the handlers set in the constructor then bring each register's share to
 * Written. Written acts on a BIOS release, logs the write and tells the observers last, so they
 * see the finished state. The global-lock enable bit can also change without a port write, from
 * the configuration or from a clock callback.
 */
#include "sim/devices/pm1/pm1_event_block.h"

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"

namespace sim {

Pm1EventBlock::Pm1EventBlock(Machine &machine, const Pm1Config &config)
    : Device("pm1"), machine_(machine), port_(config.port)
{
    registers_.Define({.offset = kStatusOffset,
                       .width = 2,
                       .name = "PM1 status",
                       .value = config.status,
                       .writeOneToClear = 0xFFFF});
    registers_.Define({.offset = kEnableOffset, .width = 2, .name = "PM1 enable", .value = config.enable});
    registers_.Define({.offset = kSmiEnableOffset,
                       .width = 4,
                       .name = "SMI enable",
                       .value = config.smiEnable,
                       .selfClearing = kBiosRelease});
    registers_.OnWrite(kStatusOffset, [this](const RegisterAccess &a) { Written(Pm1Register::kStatus, a); });
    registers_.OnWrite(kEnableOffset, [this](const RegisterAccess &a) { Written(Pm1Register::kEnable, a); });
    registers_.OnWrite(kSmiEnableOffset,
                       [this](const RegisterAccess &a) { Written(Pm1Register::kSmiEnable, a); });
    // Comes after the enable register has its configured value, so only bit 5 is overridden:
    // enable 0x0001 with true gives 0x0021.
    if (config.globalLockEnable) {
        SetGlobalLockEnable(*config.globalLockEnable);
    }
    if (config.globalLockEnableAfterMs) {
        SetGlobalLockEnableAfter(*config.globalLockEnableAfterMs);
    }
    // Two separate ranges: with port 0x1800 they are 0x1800 to 0x1803 and 0x1830 to 0x1833. The
    // ports between them are not claimed here.
    machine.ports.Attach(port_, port_ + 3, Unowned<PortDevice>(this), "pm1");
    machine.ports.Attach(port_ + kSmiEnableOffset, port_ + kSmiEnableOffset + 3, Unowned<PortDevice>(this),
                         "pm1 SMI enable");
    machine.announcements.pm1aEventBlock = port_;
}

void Pm1EventBlock::SetGlobalLockEnable(bool enabled)
{
    const std::uint32_t enable = Enable();
    registers_.Set(kEnableOffset,
                   enabled ? enable | kGlobalLockBit : enable & ~std::uint32_t{kGlobalLockBit});
}

void Pm1EventBlock::SetGlobalLockEnableAfter(std::uint64_t ms)
{
    // The callback holds this, so the block must still exist when the clock reaches that time.
    machine_.clock.ScheduleAfter(ms, [this] { SetGlobalLockEnable(true); });
}

void Pm1EventBlock::AddWriteObserver(std::function<void(const Pm1Write &)> observer)
{
    observers_.push_back(std::move(observer));
}

std::uint32_t Pm1EventBlock::Read(std::uint32_t port, std::uint32_t size)
{
    return registers_.Read(port - port_, size);
}

void Pm1EventBlock::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    // Set before the register file is called, because Written copies both into its record.
    accessPort_ = port;
    accessSize_ = size;
    registers_.Write(port - port_, value, size);
}

void Pm1EventBlock::Written(Pm1Register reg, const RegisterAccess &access)
{
    Pm1Write write;
    write.timeMs = machine_.clock.Now();
    write.reg = reg;
    write.port = accessPort_;
    write.size = accessSize_;
    write.mask = access.mask;
    write.value = access.value;
    write.before = access.before;
    write.after = access.after;
    // BIOS release (self-clearing) sets the global-lock status bit and
    // raises the ACPI interrupt when the enable bit lets it through.
    if (reg == Pm1Register::kSmiEnable && (access.value & kBiosRelease)) {
        write.biosRelease = true;
        // Uses Set, since a port-style write of 1 to this bit would clear it. The status bit is
        // set even when the enable bit is clear; only the interrupt depends on that.
        registers_.Set(kStatusOffset, Status() | kGlobalLockBit);
        if (Enable() & kGlobalLockBit) {
            write.acpiInterrupt = true;
            ++acpiInterrupts_;
        }
    }
    // Logged before the observers run, so one that looks at the log finds this write in it.
    log_.Append(write);
    // Copied: an observer may add observers.
    auto observers = observers_;
    for (const auto &observer : observers) {
        observer(write);
    }
}

nlohmann::ordered_json Pm1EventBlock::Describe() const
{
    return {{"port", HexText(port_, 4)},
            {"registers", DescribeRegisters(registers_)},
            {"acpiInterrupts", acpiInterrupts_},
            {"writes", log_.Records().size()}};
}

} // namespace sim
