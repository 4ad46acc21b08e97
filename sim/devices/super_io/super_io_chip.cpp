#include "sim/devices/super_io/super_io_chip.h"

#include <algorithm>
#include <cmath>

#include "sim/core/machine.h"
#include "sim/devices/global_lock/global_lock_party.h"

namespace sim {

namespace {

struct EventName {
    SioEvent event;
    std::string_view name;
};

constexpr EventName kEventNames[] = {
    {SioEvent::kKey, "entry key"},
    {SioEvent::kExit, "exit key"},
    {SioEvent::kIndex, "index"},
    {SioEvent::kStrayIndex, "stray index write"},
    {SioEvent::kSelect, "select device"},
    {SioEvent::kRead, "read"},
    {SioEvent::kWrite, "write"},
    {SioEvent::kIgnored, "data port outside configuration mode"},
    {SioEvent::kBankRead, "bank read"},
    {SioEvent::kBankWrite, "bank write"},
    {SioEvent::kMonitorIndex, "monitor index"},
    {SioEvent::kMonitorRead, "monitor read"},
    {SioEvent::kMonitorWrite, "monitor write"},
    {SioEvent::kWindowRead, "window read"},
    {SioEvent::kWatchdogFired, "watchdog fired"},
};

constexpr std::uint8_t kGlobalFirst = 0x20;
constexpr std::uint8_t kGlobalLast = 0x2F;
constexpr std::uint64_t kSecondMs = 1000;
constexpr std::uint64_t kMinuteMs = 60 * kSecondMs;

bool IsGlobal(std::uint8_t reg)
{
    return reg >= kGlobalFirst && reg <= kGlobalLast;
}

// ADC step in millivolts of a voltage register.
double VoltageStep(std::uint8_t reg)
{
    switch (reg) {
    case 0x02:
    case 0x03:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x10:
        return 16.0;
    default:
        return 8.0;
    }
}

long Clamp(double value, long low, long high)
{
    return std::clamp(std::lround(value), low, high);
}

} // namespace

std::string_view SioEventName(SioEvent event)
{
    for (const auto &entry : kEventNames) {
        if (entry.event == event) {
            return entry.name;
        }
    }
    return "?";
}

// The GPIO groups: logical device, direction and data register per group.
const SuperIoChip::GpioGroup *SuperIoChip::GroupOf(std::uint8_t pin)
{
    static constexpr GpioGroup kGroups[10] = {
        {0x08, 0xE0, 0xE1}, {0x08, 0xF0, 0xF1}, {0x09, 0xE0, 0xE1}, {0x09, 0xE4, 0xE5}, {0x09, 0xF0, 0xF1},
        {0x09, 0xF4, 0xF5}, {0x07, 0xF4, 0xF5}, {0x07, 0xE0, 0xE1}, {0x07, 0xE4, 0xE5}, {0x07, 0xE8, 0xE9},
    };
    const unsigned group = pin / 10;
    const unsigned bit = pin % 10;
    if (group > 9 || bit > 7) {
        return nullptr;
    }
    return &kGroups[group];
}

SuperIoChip::SuperIoChip(Machine &machine, const SuperIoConfig &config)
    : Device("superIo"), machine_(machine), pins_(config.pins), sensors_(config.sensors)
{
    for (const auto &entry : config.registers) {
        SetRegister(entry.device, entry.reg, entry.value);
    }
    for (const auto &entry : config.monitor) {
        SetMonitor(entry.bank, entry.reg, entry.value);
    }
    machine.ports.Attach(kConfigIndexPort, kConfigDataPort, Unowned<PortDevice>(this), "superIo");
    machine.ports.Attach(kMonitorIndexPort, kMonitorDataPort, Unowned<PortDevice>(this), "superIo");
    machine.ports.Attach(kWindowBase, kWindowBase + kWindowSize - 1, Unowned<PortDevice>(this), "superIo");
    RestartWatchdog();
}

std::uint8_t &SuperIoChip::ConfigCell(std::uint8_t device, std::uint8_t reg)
{
    if (IsGlobal(reg)) {
        return global_[reg - kGlobalFirst];
    }
    return devices_[device][reg];
}

const std::uint8_t &SuperIoChip::ConfigCell(std::uint8_t device, std::uint8_t reg) const
{
    static const std::uint8_t kZero = 0;
    if (IsGlobal(reg)) {
        return global_[reg - kGlobalFirst];
    }
    const auto found = devices_.find(device);
    return found == devices_.end() ? kZero : found->second[reg];
}

std::uint8_t SuperIoChip::Register(std::uint8_t device, std::uint8_t reg) const
{
    if (reg == kDeviceSelect) {
        return device_;
    }
    return ConfigCell(device, reg);
}

void SuperIoChip::SetRegister(std::uint8_t device, std::uint8_t reg, std::uint8_t value)
{
    ConfigCell(device, reg) = value;
}

std::uint8_t SuperIoChip::Monitor(std::uint8_t bank, std::uint8_t reg) const
{
    if (reg == kBankRegister) {
        return bankRegister_;
    }
    return banks_[bank & 0x0F][reg];
}

void SuperIoChip::SetMonitor(std::uint8_t bank, std::uint8_t reg, std::uint8_t value)
{
    if (reg == kBankRegister) {
        bankRegister_ = value;
        return;
    }
    banks_[bank & 0x0F][reg] = value;
}

void SuperIoChip::SetPinLevel(std::uint8_t pin, bool high)
{
    pins_[pin] = high;
}

bool SuperIoChip::PinLevel(std::uint8_t pin) const
{
    const auto found = pins_.find(pin);
    return found != pins_.end() && found->second;
}

std::optional<bool> SuperIoChip::PinIsInput(std::uint8_t pin) const
{
    const GpioGroup *group = GroupOf(pin);
    if (!group) {
        return std::nullopt;
    }
    return (Register(group->device, group->direction) >> (pin % 10) & 1) != 0;
}

std::optional<bool> SuperIoChip::PinOutput(std::uint8_t pin) const
{
    const GpioGroup *group = GroupOf(pin);
    if (!group) {
        return std::nullopt;
    }
    return (Register(group->device, group->data) >> (pin % 10) & 1) != 0;
}

void SuperIoChip::SetReading(std::uint8_t reg, std::function<double(std::uint64_t)> reading)
{
    for (auto &sensor : sensors_) {
        if (sensor.reg == reg) {
            sensor.reading = std::move(reading);
            return;
        }
    }
    machine_.Error("superIo: no sensor at window register " + std::to_string(reg));
}

void SuperIoChip::SetReading(std::uint8_t reg, double value)
{
    SetReading(reg, [value](std::uint64_t) { return value; });
}

void SuperIoChip::ChangeReadingAfterRead(std::uint8_t reg, std::uint8_t changed, double value)
{
    changeAfterRead_[reg] = PendingChange{changed, value};
}

const SensorConfig *SuperIoChip::SensorAt(std::uint8_t reg, std::uint8_t *byteIndex) const
{
    for (const auto &sensor : sensors_) {
        if (sensor.reg == reg) {
            *byteIndex = 0;
            return &sensor;
        }
        if (sensor.kind == SensorKind::kFan && sensor.reg + 1 == reg) {
            *byteIndex = 1;
            return &sensor;
        }
    }
    return nullptr;
}

std::uint8_t SuperIoChip::WindowByte(std::uint8_t reg) const
{
    std::uint8_t byteIndex = 0;
    const SensorConfig *sensor = SensorAt(reg, &byteIndex);
    if (!sensor) {
        return banks_[0][reg];
    }
    const double reading = sensor->reading ? sensor->reading(machine_.clock.Now()) : 0.0;
    switch (sensor->kind) {
    case SensorKind::kTemperature:
        return static_cast<std::uint8_t>(Clamp(reading, -128, 127));
    case SensorKind::kFan: {
        const auto count = static_cast<std::uint16_t>(Clamp(reading, 0, 0xFFFF));
        return static_cast<std::uint8_t>(byteIndex == 0 ? count >> 8 : count);
    }
    case SensorKind::kVoltage:
        return static_cast<std::uint8_t>(Clamp(reading / VoltageStep(reg), 0, 0xFF));
    }
    return 0;
}

bool SuperIoChip::ProductOwnsLock() const
{
    const auto *party = machine_.Find<GlobalLockParty>();
    if (!party || party->Address() == 0) {
        return false;
    }
    return (party->Word() & GlobalLockParty::kOwned) != 0 && !party->Owns();
}

void SuperIoChip::Append(SioRecord record)
{
    record.timeMs = machine_.clock.Now();
    log_.Append(record);
}

SioRecord SuperIoChip::WriteRecord(SioEvent event, std::uint32_t port, std::uint8_t value, std::uint8_t device,
                                   std::uint8_t reg, std::uint8_t before) const
{
    SioRecord record;
    record.event = event;
    record.port = port;
    record.value = value;
    record.device = device;
    record.reg = reg;
    record.before = before;
    record.lockHeld = ProductOwnsLock();
    record.fanControlBit = (global_[kFanControlRegister - kGlobalFirst] & kFanControlBit) != 0;
    return record;
}

std::vector<SioRecord> SuperIoChip::RegisterWrites() const
{
    return log_.Select([](const SioRecord &r) {
        return r.event == SioEvent::kWrite || r.event == SioEvent::kSelect || r.event == SioEvent::kMonitorWrite ||
               r.event == SioEvent::kBankWrite;
    });
}

std::uint8_t SuperIoChip::ReadConfig(std::uint8_t reg) const
{
    // A GPIO data register: input bits give the pin levels, output bits the latch.
    for (std::uint8_t group = 0; group < 10; ++group) {
        const GpioGroup *row = GroupOf(static_cast<std::uint8_t>(group * 10));
        if (row->device != device_ || row->data != reg) {
            continue;
        }
        const std::uint8_t direction = Register(device_, row->direction);
        auto value = static_cast<std::uint8_t>(Register(device_, reg) & ~direction);
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((direction >> bit & 1) && PinLevel(static_cast<std::uint8_t>(group * 10 + bit))) {
                value = static_cast<std::uint8_t>(value | 1u << bit);
            }
        }
        return value;
    }
    return Register(device_, reg);
}

void SuperIoChip::WriteConfig(std::uint8_t reg, std::uint8_t value)
{
    if (reg == kDeviceSelect) {
        Append(WriteRecord(SioEvent::kSelect, kConfigDataPort, value, value, reg, device_));
        device_ = value;
        return;
    }
    std::uint8_t &cell = ConfigCell(device_, reg);
    Append(WriteRecord(SioEvent::kWrite, kConfigDataPort, value, device_, reg, cell));
    cell = value;
    const bool watchdogRegister = (device_ == kWatchdogDevice && (reg == kWatchdogCount || reg == 0x30)) ||
                                  (device_ == kWatchdogControlDevice && reg == kWatchdogControl);
    if (watchdogRegister) {
        RestartWatchdog();
    }
}

std::uint8_t SuperIoChip::ReadByte(std::uint32_t port)
{
    SioRecord record;
    record.port = port;
    if (port == kConfigIndexPort) {
        // The index reads back in configuration mode; the port floats outside it.
        return configMode_ ? index_ : 0xFF;
    }
    if (port == kConfigDataPort) {
        if (!configMode_) {
            record.event = SioEvent::kIgnored;
            record.value = 0xFF;
            Append(record);
            machine_.StrictError("superIo: port 0x2F read outside configuration mode");
            return 0xFF;
        }
        record.event = SioEvent::kRead;
        record.device = device_;
        record.reg = index_;
        record.value = ReadConfig(index_);
        Append(record);
        return record.value;
    }
    if (port == kMonitorIndexPort) {
        return monitorIndex_;
    }
    if (port == kMonitorDataPort) {
        record.reg = monitorIndex_;
        record.device = Bank();
        record.event = monitorIndex_ == kBankRegister ? SioEvent::kBankRead : SioEvent::kMonitorRead;
        record.value = Monitor(Bank(), monitorIndex_);
        Append(record);
        return record.value;
    }
    const auto reg = static_cast<std::uint8_t>(port - kWindowBase);
    record.event = SioEvent::kWindowRead;
    record.reg = reg;
    record.value = WindowByte(reg);
    Append(record);
    if (auto pending = changeAfterRead_.find(reg); pending != changeAfterRead_.end()) {
        const PendingChange change = pending->second;
        changeAfterRead_.erase(pending);
        SetReading(change.changed, change.value);
    }
    return record.value;
}

void SuperIoChip::WriteByte(std::uint32_t port, std::uint8_t value)
{
    SioRecord record;
    record.port = port;
    record.value = value;
    if (port == kConfigIndexPort) {
        if (!configMode_) {
            if (value == kEntryKey) {
                record.event = SioEvent::kKey;
                configMode_ = keyHalf_;
                keyHalf_ = !keyHalf_;
            } else {
                record.event = SioEvent::kStrayIndex;
                keyHalf_ = false;
            }
        } else if (value == kExitKey) {
            record.event = SioEvent::kExit;
            configMode_ = false;
            keyHalf_ = false;
        } else {
            record.event = SioEvent::kIndex;
            index_ = value;
        }
        record.reg = index_;
        Append(record);
        return;
    }
    if (port == kConfigDataPort) {
        if (!configMode_) {
            record.event = SioEvent::kIgnored;
            Append(record);
            machine_.StrictError("superIo: port 0x2F written outside configuration mode");
            return;
        }
        WriteConfig(index_, value);
        return;
    }
    if (port == kMonitorIndexPort) {
        monitorIndex_ = value;
        record.event = SioEvent::kMonitorIndex;
        record.reg = value;
        record.device = Bank();
        Append(record);
        return;
    }
    if (port == kMonitorDataPort) {
        const bool bank = monitorIndex_ == kBankRegister;
        Append(WriteRecord(bank ? SioEvent::kBankWrite : SioEvent::kMonitorWrite, port, value, Bank(),
                           monitorIndex_, Monitor(Bank(), monitorIndex_)));
        SetMonitor(Bank(), monitorIndex_, value);
        return;
    }
    machine_.StrictError("superIo: the sensor window is read only (port " + std::to_string(port) + ")");
}

std::uint32_t SuperIoChip::Read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        value |= std::uint32_t{ReadByte(port + i)} << (8 * i);
    }
    return value;
}

void SuperIoChip::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    for (std::uint32_t i = 0; i < size; ++i) {
        WriteByte(port + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void SuperIoChip::RestartWatchdog()
{
    if (watchdogTimer_) {
        machine_.clock.Cancel(*watchdogTimer_);
        watchdogTimer_.reset();
    }
    const bool enabled = (Register(kWatchdogDevice, 0x30) & kWatchdogEnable) != 0;
    if (!enabled || Register(kWatchdogDevice, kWatchdogCount) == 0) {
        return;
    }
    const bool seconds = (Register(kWatchdogControlDevice, kWatchdogControl) & kWatchdogSeconds) != 0;
    watchdogTimer_ = machine_.clock.ScheduleAfter(seconds ? kSecondMs : kMinuteMs, [this] { WatchdogTick(); });
}

void SuperIoChip::WatchdogTick()
{
    watchdogTimer_.reset();
    std::uint8_t &count = ConfigCell(kWatchdogDevice, kWatchdogCount);
    if (count > 0) {
        --count;
    }
    if (count == 0) {
        ++watchdogFirings_;
        SioRecord record;
        record.event = SioEvent::kWatchdogFired;
        record.device = kWatchdogDevice;
        record.reg = kWatchdogCount;
        Append(record);
        return;
    }
    RestartWatchdog();
}

} // namespace sim
