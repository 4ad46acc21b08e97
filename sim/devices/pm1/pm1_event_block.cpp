#include "sim/devices/pm1/pm1_event_block.h"

#include "sim/core/machine.h"

namespace sim {

Pm1EventBlock::Pm1EventBlock(Machine &machine, const Pm1Config &config)
    : Device("pm1"), machine_(machine), port_(config.port), status_(config.status), enable_(config.enable),
      smiEnable_(config.smiEnable & ~kBiosRelease)
{
    if (config.globalLockEnable) {
        SetGlobalLockEnable(*config.globalLockEnable);
    }
    if (config.globalLockEnableAfterMs) {
        SetGlobalLockEnableAfter(*config.globalLockEnableAfterMs);
    }
    machine.ports.Attach(port_, port_ + 3, Unowned<PortDevice>(this), "pm1");
    machine.ports.Attach(port_ + kSmiEnableOffset, port_ + kSmiEnableOffset + 3, Unowned<PortDevice>(this),
                         "pm1 SMI enable");
    machine.announcements.pm1aEventBlock = port_;
}

void Pm1EventBlock::SetGlobalLockEnable(bool enabled)
{
    enable_ = static_cast<std::uint16_t>(enabled ? enable_ | kGlobalLockBit : enable_ & ~kGlobalLockBit);
}

void Pm1EventBlock::SetGlobalLockEnableAfter(std::uint64_t ms)
{
    machine_.clock.ScheduleAfter(ms, [this] { SetGlobalLockEnable(true); });
}

void Pm1EventBlock::AddWriteObserver(std::function<void(const Pm1Write &)> observer)
{
    observers_.push_back(std::move(observer));
}

std::uint8_t Pm1EventBlock::ReadByte(std::uint32_t offset) const
{
    switch (offset) {
    case 0:
    case 1:
        return static_cast<std::uint8_t>(status_ >> (8 * offset));
    case 2:
    case 3:
        return static_cast<std::uint8_t>(enable_ >> (8 * (offset - 2)));
    default:
        if (offset >= kSmiEnableOffset && offset < kSmiEnableOffset + 4) {
            return static_cast<std::uint8_t>(smiEnable_ >> (8 * (offset - kSmiEnableOffset)));
        }
        return 0xFF;
    }
}

std::uint32_t Pm1EventBlock::Read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        value |= std::uint32_t{ReadByte(port + i - port_)} << (8 * i);
    }
    return value;
}

void Pm1EventBlock::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    // Split the access over the registers it covers, each byte in its
    // register's position.
    struct Part {
        std::uint32_t mask = 0, value = 0;
    } status, enable, smi;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t offset = port + i - port_;
        const std::uint32_t byte = (value >> (8 * i)) & 0xFF;
        Part *part = nullptr;
        std::uint32_t shift = 0;
        if (offset < 2) {
            part = &status, shift = 8 * offset;
        } else if (offset < 4) {
            part = &enable, shift = 8 * (offset - 2);
        } else if (offset >= kSmiEnableOffset && offset < kSmiEnableOffset + 4) {
            part = &smi, shift = 8 * (offset - kSmiEnableOffset);
        }
        if (part) {
            part->mask |= 0xFFu << shift;
            part->value |= byte << shift;
        }
    }
    if (status.mask) {
        WriteRegister(Pm1Register::kStatus, port, size, status.mask, status.value);
    }
    if (enable.mask) {
        WriteRegister(Pm1Register::kEnable, port, size, enable.mask, enable.value);
    }
    if (smi.mask) {
        WriteRegister(Pm1Register::kSmiEnable, port, size, smi.mask, smi.value);
    }
}

void Pm1EventBlock::WriteRegister(Pm1Register reg, std::uint32_t port, std::uint32_t size, std::uint32_t mask,
                                  std::uint32_t value)
{
    Pm1Write write;
    write.timeMs = machine_.clock.Now();
    write.reg = reg;
    write.port = port;
    write.size = size;
    write.mask = mask;
    write.value = value;
    switch (reg) {
    case Pm1Register::kStatus:
        write.before = status_;
        status_ = static_cast<std::uint16_t>(status_ & ~value); // write 1 to clear
        write.after = status_;
        break;
    case Pm1Register::kEnable:
        write.before = enable_;
        enable_ = static_cast<std::uint16_t>((enable_ & ~mask) | value);
        write.after = enable_;
        break;
    case Pm1Register::kSmiEnable:
        write.before = smiEnable_;
        smiEnable_ = ((smiEnable_ & ~mask) | value) & ~kBiosRelease;
        write.after = smiEnable_;
        if (value & kBiosRelease) {
            write.biosRelease = true;
            status_ = static_cast<std::uint16_t>(status_ | kGlobalLockBit);
            if (enable_ & kGlobalLockBit) {
                write.acpiInterrupt = true;
                ++acpiInterrupts_;
            }
        }
        break;
    }
    log_.Append(write);
    // Copied: an observer may add observers.
    auto observers = observers_;
    for (const auto &observer : observers) {
        observer(write);
    }
}

} // namespace sim
