/*
 * Models the chip as register files behind three port ranges. Port accesses are split into bytes:
 * configuration and monitor data accesses run through index/data port pairs into a register file,
 * and window reads go straight to bank 0. Hooks on those files supply live values (pins, sensor
 * readings, bank register) and react to writes (device select, bank switch, watchdog restart),
 * while observers turn register accesses into log records. Logged register writes also save the
 * whole register image when there is a state folder. The constructor applies profile values first,
 * then a stored image over them, and starts the watchdog last, once the registers are final.
 */
#include "sim/devices/super_io/super_io_chip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/devices/global_lock/global_lock_party.h"

namespace sim {

namespace {

struct SioEventName {
    SioEvent event;
    std::string_view name;
};

// An event without a row here is shown as "?", so a new SioEvent needs a row too.
constexpr SioEventName kSioEventNames[] = {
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

// Both ends are inclusive: 0x20 to 0x2F is 16 registers, which is why the constructor defines last
// - first + 1 of them.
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
    // The step decides how a pin's millivolts become a byte: 1200 mV gives 75 at register 0x02 (16
    // mV step) but 150 at register 0x00 (8 mV step). With the 8 mV step the byte saturates at 255
    // from about 2040 mV.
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

// Rounds to the nearest integer before limiting, so 127.6 becomes 128 and is then held at 127.
// Limiting first keeps the caller's narrowing cast from wrapping a large reading into a small
// byte.
long Clamp(double value, long low, long high)
{
    return std::clamp(std::lround(value), low, high);
}

} // namespace

std::string_view SioEventName(SioEvent event)
{
    for (const auto &entry : kSioEventNames) {
        if (entry.event == event) {
            return entry.name;
        }
    }
    return "?";
}

// The GPIO groups: logical device, direction and data register per group.
const SuperIoChip::GpioGroup *SuperIoChip::GroupOf(std::uint8_t pin)
{
    // The row number is the pin's tens digit and the bit its units digit: pin 47 is group 4, bit
    // 7, so device 0x09 with direction 0xF0 and data 0xF1.
    static constexpr GpioGroup kGroups[10] = {
        {0x08, 0xE0, 0xE1}, {0x08, 0xF0, 0xF1}, {0x09, 0xE0, 0xE1}, {0x09, 0xE4, 0xE5}, {0x09, 0xF0, 0xF1},
        {0x09, 0xF4, 0xF5}, {0x07, 0xF4, 0xF5}, {0x07, 0xE0, 0xE1}, {0x07, 0xE4, 0xE5}, {0x07, 0xE8, 0xE9},
    };
    const unsigned group = pin / 10;
    const unsigned bit = pin % 10;
    // Units digits 8 and 9 are not pins, so 48 has no row, and neither has anything from 100 up.
    // Callers passing an arbitrary pin must check for null; those passing group x 10 with a group
    // below 10 always get a row.
    if (group > 9 || bit > 7) {
        return nullptr;
    }
    return &kGroups[group];
}

namespace {

// The 16 banks as a chip has them before its hooks are attached: laid out
// once per process (4096 named registers) and copied for every chip.
std::vector<RegisterFile> MakeBanks()
{
    // The three definitions together cover each bank without a gap: 0x4E registers below the bank
    // register, the register itself, and 0xB1 above it, 256 in all.
    static const std::vector<RegisterFile> kBanks = [] {
        std::vector<RegisterFile> banks;
        banks.reserve(16);
        for (unsigned bank = 0; bank < 16; ++bank) {
            RegisterFile &file = banks.emplace_back(256);
            file.DefineBytes(0, SuperIoChip::kBankRegister, "bank" + std::to_string(bank));
            file.Define({.offset = SuperIoChip::kBankRegister, .name = "bank select"});
            file.DefineBytes(SuperIoChip::kBankRegister + 1u, 255u - SuperIoChip::kBankRegister,
                             "bank" + std::to_string(bank) + "+4F");
        }
        return banks;
    }();
    return kBanks;
}

} // namespace

// The port pairs start on global_ and on bank 0, matching device_ and bankRegister_ being 0. They
// take references to members, so global_ and banks_ must stay declared before them in the class.
// The hooks set up below capture this, so the chip has to stay at one address.
SuperIoChip::SuperIoChip(Machine &machine, const SuperIoConfig &config)
    : Device("superIo"), machine_(machine), configPorts_(global_, kConfigIndexPort, kConfigDataPort),
      banks_(MakeBanks()), monitorPorts_(banks_[0], kMonitorIndexPort, kMonitorDataPort), pins_(config.pins),
      sensors_(config.sensors)
{
    global_.Define({.offset = kDeviceSelect, .name = "logical device"});
    global_.DefineBytes(kGlobalFirst, kGlobalLast - kGlobalFirst + 1u, "global");
    global_.OnWrite(kDeviceSelect,
                    [this](const RegisterAccess &a) { device_ = static_cast<std::uint8_t>(a.after); });
    WatchConfigFile(global_, 0);
    // Creates the devices that have hooks (GPIO and watchdog) up front. Other logical devices get
    // a file when they are first accessed for configuration or loaded from an image.
    for (const std::uint8_t device :
         {std::uint8_t{0x07}, std::uint8_t{0x08}, std::uint8_t{0x09}, std::uint8_t{0x0D}}) {
        DeviceFile(device);
    }
    for (unsigned bank = 0; bank < banks_.size(); ++bank) {
        RegisterFile &file = banks_[bank];
        // The bank register appears in all 16 files but has one value, bankRegister_, so every
        // bank must read and write it through these hooks. A write also points the data port at
        // the new bank: 0x83 selects bank 3 and leaves the upper bits readable.
        file.OnRead(kBankRegister, [this](std::uint32_t) { return bankRegister_; });
        file.OnWrite(kBankRegister, [this](const RegisterAccess &a) {
            bankRegister_ = static_cast<std::uint8_t>(a.after);
            monitorPorts_.Select(banks_[Bank()]);
        });
        WatchMonitorFile(file, static_cast<std::uint8_t>(bank));
    }
    // Bank 0 is what the sensor window shows: its sensor registers read the readings.
    for (const SensorConfig &sensor : sensors_) {
        // The hook captures the register number, not the sensor's reading, so that a later
        // SetReading is seen by the next read.
        const std::uint8_t reg = sensor.reg;
        banks_[0].OnRead(reg, [this, reg](std::uint32_t) { return WindowByte(reg); });
        if (sensor.kind == SensorKind::kFan) {
            // A fan occupies two registers, so the low byte needs a hook of its own.
            const auto low = static_cast<std::uint8_t>(reg + 1);
            banks_[0].OnRead(low, [this, low](std::uint32_t) { return WindowByte(low); });
        }
    }
    for (const auto &entry : config.registers) {
        SetRegister(entry.device, entry.reg, entry.value);
    }
    for (const auto &entry : config.monitor) {
        SetMonitor(entry.bank, entry.reg, entry.value);
    }
    // LoadImage checks the size before it changes any register, so a rejected image leaves the
    // profile's values set above intact.
    if (auto stored = machine.state.Get(kStateKey)) {
        if (!LoadImage(*stored)) {
            machine.Notice(
                "superIo: the stored registers are not an image of this chip; the profile's are used");
        }
    }
    machine.ports.Attach(kConfigIndexPort, kConfigDataPort, Unowned<PortDevice>(this), "superIo");
    machine.ports.Attach(kMonitorIndexPort, kMonitorDataPort, Unowned<PortDevice>(this), "superIo");
    machine.ports.Attach(kWindowBase, kWindowBase + kWindowSize - 1, Unowned<PortDevice>(this), "superIo");
    // Has to come after the profile and the stored image, because it decides from the enable bit,
    // count and time base whether a timer is needed. A restored running watchdog begins with a
    // full time unit.
    RestartWatchdog();
}

// Gives the register file of a logical device, building it with its hooks on first use.
// Definitions and hooks are installed only then, so repeated calls cannot add them twice. Elements
// of a std::map do not move, so the reference stays valid when further devices are added.
RegisterFile &SuperIoChip::DeviceFile(std::uint8_t device)
{
    const auto [at, made] = devices_.try_emplace(device, 256);
    RegisterFile &file = at->second;
    if (!made) {
        return file;
    }
    const std::string name = "device " + std::to_string(device);
    for (unsigned reg = 0; reg < 256; ++reg) {
        // The shared registers are left undefined here because ConfigFile sends them to global_.
        // Code that walks all 256 offsets of a device file therefore asks Defines first.
        if (reg != kDeviceSelect && !IsGlobal(static_cast<std::uint8_t>(reg))) {
            file.Define({.offset = reg, .name = name});
        }
    }
    // GPIO data registers: inputs read the pins.
    for (std::uint8_t group = 0; group < 10; ++group) {
        const GpioGroup *row = GroupOf(static_cast<std::uint8_t>(group * 10));
        if (row->device == device) {
            const std::uint8_t data = row->data;
            // The stored byte is the output latch. The hook replaces only the input bits, so the
            // latch survives for a pin that later becomes an output.
            file.OnRead(data, [this, device, data](std::uint32_t stored) {
                return GpioInputs(device, data, static_cast<std::uint8_t>(stored));
            });
        }
    }
    // Writing the count, the enable register or the time base drops the pending tick and starts a
    // new full unit. Without the hook on device 0x0D, a change of time base would take effect only
    // after the tick already scheduled.
    const auto restart = [this](const RegisterAccess &) { RestartWatchdog(); };
    if (device == kWatchdogDevice) {
        file.OnWrite(kWatchdogCount, restart);
        file.OnWrite(0x30, restart);
    }
    if (device == kWatchdogControlDevice) {
        file.OnWrite(kWatchdogControl, restart);
    }
    WatchConfigFile(file, device);
    return file;
}

// Picks the file that really holds a register. With device 0x08 selected, register 0x30 is in that
// device's file but 0x28 is in global_. This overload may create the device; the const one returns
// null for a device that has no file yet.
RegisterFile &SuperIoChip::ConfigFile(std::uint8_t device, std::uint8_t reg)
{
    return reg == kDeviceSelect || IsGlobal(reg) ? global_ : DeviceFile(device);
}

const RegisterFile *SuperIoChip::ConfigFile(std::uint8_t device, std::uint8_t reg) const
{
    if (reg == kDeviceSelect || IsGlobal(reg)) {
        return &global_;
    }
    const auto found = devices_.find(device);
    return found == devices_.end() ? nullptr : &found->second;
}

void SuperIoChip::WatchConfigFile(RegisterFile &file, std::uint8_t device)
{
    // The global file serves every device, so its records take the device selected at the time of
    // the access, while a device file always records its own number.
    const bool global = &file == &global_;
    file.Observe([this, global, device](const RegisterAccess &a) {
        SioRecord record;
        record.port = kConfigDataPort;
        record.reg = static_cast<std::uint8_t>(a.offset);
        record.device = global ? device_ : device;
        if (!a.write) {
            record.event = SioEvent::kRead;
            record.value = static_cast<std::uint8_t>(a.value);
            Append(record);
            return;
        }
        record.event = a.offset == kDeviceSelect ? SioEvent::kSelect : SioEvent::kWrite;
        record.value = static_cast<std::uint8_t>(a.value);
        record.before = static_cast<std::uint8_t>(a.before);
        record.lockHeld = ProductOwnsLock();
        // A write to the fan-control register itself is judged by the value it replaces, so the
        // record shows the bit as it was when the write was issued. Writing 0x10 over 0x00 records
        // false; the next register write records true.
        const std::uint32_t fanControl =
            a.offset == kFanControlRegister ? a.before : global_.Get(kFanControlRegister);
        record.fanControlBit = (fanControl & kFanControlBit) != 0;
        Append(record);
    });
}

void SuperIoChip::WatchMonitorFile(RegisterFile &file, std::uint8_t bank)
{
    file.Observe([this, bank](const RegisterAccess &a) {
        SioRecord record;
        // Bank 0 can be read through two front ends, and the observer sees the same access for
        // both. windowRead_ tells them apart: register 0x10 is logged at port 0xA10 from the
        // window and at 0x296 otherwise.
        record.port = windowRead_ ? kWindowBase + a.offset : kMonitorDataPort;
        record.reg = static_cast<std::uint8_t>(a.offset);
        record.device = bank;
        record.value = static_cast<std::uint8_t>(a.value);
        const bool bankRegister = a.offset == kBankRegister;
        if (!a.write) {
            // The window test comes first, so reading 0xA4E counts as a window read and not as a
            // bank read.
            record.event = windowRead_    ? SioEvent::kWindowRead
                           : bankRegister ? SioEvent::kBankRead
                                          : SioEvent::kMonitorRead;
            Append(record);
            return;
        }
        record.event = bankRegister ? SioEvent::kBankWrite : SioEvent::kMonitorWrite;
        record.before = static_cast<std::uint8_t>(a.before);
        record.lockHeld = ProductOwnsLock();
        record.fanControlBit = (global_.Get(kFanControlRegister) & kFanControlBit) != 0;
        Append(record);
    });
}

std::uint8_t SuperIoChip::Register(std::uint8_t device, std::uint8_t reg) const
{
    const RegisterFile *file = ConfigFile(device, reg);
    // A logical device without a file reads as 0 and is not created by asking.
    return file ? static_cast<std::uint8_t>(file->Get(reg)) : 0;
}

void SuperIoChip::SetRegister(std::uint8_t device, std::uint8_t reg, std::uint8_t value)
{
    ConfigFile(device, reg).Set(reg, value);
    // device_ mirrors the select register and decides where the data port goes, so the two have to
    // change together.
    if (reg == kDeviceSelect) {
        device_ = value;
    }
}

std::uint8_t SuperIoChip::Monitor(std::uint8_t bank, std::uint8_t reg) const
{
    // The bank argument does not matter for this register, since all banks share it. For the
    // others only its low four bits count: bank 0x13 means bank 3.
    if (reg == kBankRegister) {
        return bankRegister_;
    }
    return static_cast<std::uint8_t>(banks_[bank & 0x0F].Get(reg));
}

void SuperIoChip::SetMonitor(std::uint8_t bank, std::uint8_t reg, std::uint8_t value)
{
    if (reg == kBankRegister) {
        bankRegister_ = value;
        // Moves the monitor data port along with the bank; without this, accesses through 0x296
        // would still reach the previous bank.
        monitorPorts_.Select(banks_[Bank()]);
        return;
    }
    banks_[bank & 0x0F].Set(reg, value);
}

void SuperIoChip::SetPinLevel(std::uint8_t pin, bool high)
{
    pins_[pin] = high;
}

bool SuperIoChip::PinLevel(std::uint8_t pin) const
{
    const auto found = pins_.find(pin);
    // A pin that was never given a level is low.
    return found != pins_.end() && found->second;
}

std::optional<bool> SuperIoChip::PinIsInput(std::uint8_t pin) const
{
    const GpioGroup *group = GroupOf(pin);
    if (!group) {
        return std::nullopt;
    }
    // The shift binds tighter than the mask: direction 0x81 for pin 47 is shifted by 7, leaving 1,
    // an input.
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

// Builds a GPIO data byte from latch and pins. With direction 0x0F, latch 0xA5 and only the
// group's pin 1 high, the output bits keep 0xA0, the latch's low bits are dropped, and pin 1 adds
// 0x02, giving 0xA2.
std::uint8_t SuperIoChip::GpioInputs(std::uint8_t device, std::uint8_t reg, std::uint8_t latch) const
{
    for (std::uint8_t group = 0; group < 10; ++group) {
        const GpioGroup *row = GroupOf(static_cast<std::uint8_t>(group * 10));
        if (row->device != device || row->data != reg) {
            continue;
        }
        const std::uint8_t direction = Register(device, row->direction);
        auto value = static_cast<std::uint8_t>(latch & ~direction);
        for (unsigned bit = 0; bit < 8; ++bit) {
            if ((direction >> bit & 1) && PinLevel(static_cast<std::uint8_t>(group * 10 + bit))) {
                value = static_cast<std::uint8_t>(value | 1u << bit);
            }
        }
        return value;
    }
    return latch;
}

void SuperIoChip::SetReading(std::uint8_t reg, Signal reading)
{
    for (auto &sensor : sensors_) {
        // Matches a sensor's first register only. A fan is set as a whole through its high-byte
        // register; passing the low-byte register ends in the error below.
        if (sensor.reg == reg) {
            sensor.reading = std::move(reading);
            return;
        }
    }
    machine_.Error("superIo: no sensor at window register " + std::to_string(reg));
}

void SuperIoChip::ChangeReadingAfterRead(std::uint8_t reg, std::uint8_t changed, double value)
{
    // Holds one pending change per register read; a second call for the same register replaces the
    // first. It is carried out by ReadByte on a sensor window read, not by a read through the
    // monitor ports.
    changeAfterRead_[reg] = PendingChange{changed, value};
}

const SensorConfig *SuperIoChip::SensorAt(std::uint8_t reg, std::uint8_t *byteIndex) const
{
    for (const auto &sensor : sensors_) {
        if (sensor.reg == reg) {
            *byteIndex = 0;
            return &sensor;
        }
        // The sum is an int, so a sensor at 0xFF has no second register and does not match
        // register 0. The byte index tells WindowByte which half of the count is wanted.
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
        return static_cast<std::uint8_t>(banks_[0].Get(reg));
    }
    // The signal is sampled at the current virtual time on each call, so two bytes of one count
    // come from two samples.
    const double reading = sensor->reading.At(machine_.clock);
    switch (sensor->kind) {
    case SensorKind::kTemperature:
        // Casting keeps the two's complement pattern: -5 degrees gives 0xFB.
        return static_cast<std::uint8_t>(Clamp(reading, -128, 127));
    case SensorKind::kFan: {
        // A count of 1500 is 0x05DC, so the first register gives 0x05 and the next 0xDC. Counts
        // above 0xFFFF saturate instead of wrapping.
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
    // Without a lock party, or with one that has no lock address, there is no lock word to inspect
    // and the lock counts as not held. An owned lock is attributed to the product only when the
    // simulated party is not the owner itself.
    const auto *party = machine_.Find<GlobalLockParty>();
    if (!party || party->Address() == 0) {
        return false;
    }
    return (party->Word() & GlobalLockParty::kOwned) != 0 && !party->Owns();
}

void SuperIoChip::Append(SioRecord record)
{
    record.timeMs = machine_.clock.Now();
    // RegisterWrites selects the same four events. Reads, key sequences and watchdog firings are
    // logged without saving the registers.
    const bool write = record.event == SioEvent::kWrite || record.event == SioEvent::kSelect ||
                       record.event == SioEvent::kMonitorWrite || record.event == SioEvent::kBankWrite;
    log_.Append(record);
    if (write) {
        Store();
    }
}

// global 256 bytes, the bank register, 16 banks of 256, then per logical
// device its number and 256 bytes.
std::vector<std::uint8_t> SuperIoChip::Image() const
{
    // Undefined registers still take a zero byte, which keeps every offset fixed: bank b, register
    // r is at 257 + 256 x b + r, so bank 2 register 0x10 is at 785. The device blocks begin at
    // 4353.
    std::vector<std::uint8_t> image;
    for (std::uint32_t reg = 0; reg < 256; ++reg) {
        image.push_back(global_.Defines(reg) ? static_cast<std::uint8_t>(global_.Get(reg)) : 0);
    }
    image.push_back(bankRegister_);
    for (const RegisterFile &bank : banks_) {
        for (std::uint32_t reg = 0; reg < 256; ++reg) {
            image.push_back(static_cast<std::uint8_t>(bank.Get(reg)));
        }
    }
    for (const auto &[device, file] : devices_) {
        image.push_back(device);
        for (std::uint32_t reg = 0; reg < 256; ++reg) {
            image.push_back(file.Defines(reg) ? static_cast<std::uint8_t>(file.Get(reg)) : 0);
        }
    }
    return image;
}

bool SuperIoChip::LoadImage(const std::vector<std::uint8_t> &image)
{
    constexpr std::size_t kFixed = 256 + 1 + 16 * 256;
    // Past the fixed 4353 bytes only whole blocks of 257 are accepted. Four devices make 5381
    // bytes. With the length settled here, the loops below can index without further checks.
    if (image.size() < kFixed || (image.size() - kFixed) % 257 != 0) {
        return false;
    }
    std::size_t at = 0;
    for (std::uint32_t reg = 0; reg < 256; ++reg, ++at) {
        // The position advances for skipped registers as well, otherwise all later bytes would
        // land one register too low.
        if (global_.Defines(reg)) {
            global_.Set(reg, image[at]);
        }
    }
    device_ = static_cast<std::uint8_t>(global_.Get(kDeviceSelect));
    bankRegister_ = image[at++];
    for (RegisterFile &bank : banks_) {
        for (std::uint32_t reg = 0; reg < 256; ++reg, ++at) {
            // The bank register's value came from its own byte just before the banks; the copies
            // inside the banks are passed over.
            if (reg != kBankRegister) {
                bank.Set(reg, image[at]);
            }
        }
    }
    monitorPorts_.Select(banks_[Bank()]);
    while (at < image.size()) {
        // Creates the device if needed, so registers of devices outside the constructor's list
        // also come back, with their hooks.
        RegisterFile &file = DeviceFile(image[at++]);
        for (std::uint32_t reg = 0; reg < 256; ++reg, ++at) {
            if (file.Defines(reg)) {
                file.Set(reg, image[at]);
            }
        }
    }
    return true;
}

void SuperIoChip::Store()
{
    // Skips building the image when there is nowhere to keep it, as this runs on every logged
    // register write.
    if (machine_.state.Folder()) {
        machine_.state.Set(kStateKey, Image());
    }
}

std::vector<SioRecord> SuperIoChip::RegisterWrites() const
{
    return log_.Select([](const SioRecord &r) {
        return r.event == SioEvent::kWrite || r.event == SioEvent::kSelect ||
               r.event == SioEvent::kMonitorWrite || r.event == SioEvent::kBankWrite;
    });
}

std::uint8_t SuperIoChip::ReadByte(std::uint32_t port)
{
    if (port == kConfigIndexPort) {
        // The index reads back in configuration mode; the port floats outside it.
        return configMode_ ? configPorts_.Index() : 0xFF;
    }
    if (port == kConfigDataPort) {
        if (!configMode_) {
            SioRecord record;
            record.port = port;
            record.event = SioEvent::kIgnored;
            record.value = 0xFF;
            Append(record);
            machine_.StrictError("superIo: port 0x2F read outside configuration mode");
            return 0xFF;
        }
        // The file is chosen anew for each data access, because either the selected device or the
        // index may have changed since the last one. The observer on that file logs the access, so
        // nothing is appended here.
        configPorts_.Select(ConfigFile(device_, configPorts_.Index()));
        return static_cast<std::uint8_t>(configPorts_.Read(port, 1));
    }
    if (port == kMonitorIndexPort || port == kMonitorDataPort) {
        return static_cast<std::uint8_t>(monitorPorts_.Read(port, 1));
    }
    // The attached ranges leave only the window, so the difference is a register number from 0 to
    // 0xFF.
    const auto reg = static_cast<std::uint8_t>(port - kWindowBase);
    // The flag must surround exactly this read. Left set, later reads through the monitor ports
    // would be logged as window reads.
    windowRead_ = true;
    const auto value = static_cast<std::uint8_t>(banks_[0].Read(reg, 1));
    windowRead_ = false;
    if (auto pending = changeAfterRead_.find(reg); pending != changeAfterRead_.end()) {
        // Copied before the erase, which destroys the map entry. The change is applied after the
        // byte was taken: a fan going from 0x04FF to 0x0500 after its high byte gives 0x04 and
        // then 0x00, a torn count of 1024.
        const PendingChange change = pending->second;
        changeAfterRead_.erase(pending);
        SetReading(change.changed, change.value);
    }
    return value;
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
                // Uses the old keyHalf_ before toggling it. The first key leaves the mode off and
                // sets the flag; the second turns the mode on and clears it. Another byte in
                // between clears the flag, so 0x87, 0x55, 0x87 does not enter.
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
            configPorts_.Write(port, value, 1);
        }
        // For key, exit and stray writes this is the index kept from before, since only the kIndex
        // branch changes it.
        record.reg = configPorts_.Index();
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
        configPorts_.Select(ConfigFile(device_, configPorts_.Index()));
        configPorts_.Write(port, value, 1);
        return;
    }
    if (port == kMonitorIndexPort) {
        monitorPorts_.Write(port, value, 1);
        record.event = SioEvent::kMonitorIndex;
        record.reg = value;
        record.device = Bank();
        Append(record);
        return;
    }
    if (port == kMonitorDataPort) {
        // The bank's observer logs this write with the old value and lock state; appending here
        // would record it twice.
        monitorPorts_.Write(port, value, 1);
        return;
    }
    machine_.StrictError("superIo: the sensor window is read only (port " + std::to_string(port) + ")");
}

std::uint32_t SuperIoChip::Read(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        // The lowest port supplies the lowest byte, so a two-byte window read of a fan count
        // 0x05DC returns 0xDC05. Size may be at most 4, as a shift by 32 is undefined.
        value |= std::uint32_t{ReadByte(port + i)} << (8 * i);
    }
    return value;
}

void SuperIoChip::Write(std::uint32_t port, std::uint32_t value, std::uint32_t size)
{
    // Ascending order lets one word write set an index and its data: in configuration mode 0x0207
    // written to 0x2E puts 0x07 in the index and then 0x02 in the data port, selecting device 2.
    for (std::uint32_t i = 0; i < size; ++i) {
        WriteByte(port + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

namespace {

// 16-byte rows of a register file that are not all zero, as hex text.
nlohmann::ordered_json NonZeroRows(const std::function<std::uint8_t(std::uint32_t)> &byte)
{
    // Keys are the row's first register, and an all-zero row is left out, so an empty object means
    // that every byte was zero.
    auto rows = nlohmann::ordered_json::object();
    for (std::uint32_t row = 0; row < 256; row += 16) {
        std::string text;
        bool any = false;
        for (std::uint32_t i = row; i < row + 16; ++i) {
            const std::uint8_t value = byte(i);
            any |= value != 0;
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02X", value);
            if (i != row) {
                text += ' ';
            }
            text += digits;
        }
        if (any) {
            rows[HexText(row, 2)] = text;
        }
    }
    return rows;
}

const char *KindName(SensorKind kind)
{
    switch (kind) {
    case SensorKind::kTemperature:
        return "temperature (degrees C)";
    case SensorKind::kFan:
        return "fan (rpm)";
    case SensorKind::kVoltage:
        return "voltage (mV at the pin)";
    }
    return "?";
}

} // namespace

nlohmann::ordered_json SuperIoChip::Describe() const
{
    nlohmann::ordered_json out{{"configMode", configMode_},
                               {"selectedDevice", HexText(device_, 2)},
                               {"index", HexText(configPorts_.Index(), 2)}};
    out["global"] = NonZeroRows([this](std::uint32_t reg) {
        return reg == kDeviceSelect || IsGlobal(static_cast<std::uint8_t>(reg))
                   ? static_cast<std::uint8_t>(global_.Get(reg))
                   : std::uint8_t{0};
    });
    // An ordered_json object keeps its members in a vector, so adding a key to out may move them.
    // Each such reference must be filled completely before the next key is added to out.
    auto &devices = out["logicalDevices"] = nlohmann::ordered_json::object();
    for (const auto &[device, file] : devices_) {
        const RegisterFile *registers = &file;
        devices[HexText(device, 2)] = NonZeroRows([registers](std::uint32_t reg) {
            return registers->Defines(reg) ? static_cast<std::uint8_t>(registers->Get(reg)) : std::uint8_t{0};
        });
    }
    out["monitor"] = {{"bankRegister", HexText(bankRegister_, 2)},
                      {"index", HexText(monitorPorts_.Index(), 2)}};
    auto &banks = out["monitor"]["banks"] = nlohmann::ordered_json::object();
    for (std::uint8_t bank = 0; bank < 16; ++bank) {
        auto rows = NonZeroRows([this, bank](std::uint32_t reg) {
            // Passed as zero because the shared bank register is already reported once above;
            // otherwise it could make an empty bank show up.
            return reg == kBankRegister ? std::uint8_t{0} : static_cast<std::uint8_t>(banks_[bank].Get(reg));
        });
        if (!rows.empty()) {
            banks[std::to_string(bank)] = rows;
        }
    }
    auto &gpio = out["gpio"] = nlohmann::ordered_json::object();
    for (std::uint8_t group = 0; group < 10; ++group) {
        const GpioGroup *row = GroupOf(static_cast<std::uint8_t>(group * 10));
        std::string pins;
        for (int bit = 7; bit >= 0; --bit) {
            const auto pin = static_cast<std::uint8_t>(group * 10 + bit);
            // The optional always has a value here, since groups 0 to 9 with bits 0 to 7 all have
            // a row.
            const bool input = *PinIsInput(pin);
            const bool level = input ? PinLevel(pin) : *PinOutput(pin);
            char entry[16];
            // The longest entry, such as "97:out-high ", has 12 characters and fits the buffer
            // with its terminator.
            std::snprintf(entry, sizeof entry, "%u:%s-%s%s", unsigned{pin}, input ? "in" : "out",
                          level ? "high" : "low", bit != 0 ? " " : "");
            pins += entry;
        }
        gpio[std::to_string(group)] = {{"device", HexText(row->device, 2)},
                                       {"direction", HexText(Register(row->device, row->direction), 2)},
                                       {"pins", pins}};
    }
    auto &sensors = out["sensors"] = nlohmann::ordered_json::array();
    for (const SensorConfig &sensor : sensors_) {
        nlohmann::ordered_json entry{{"label", sensor.label},
                                     {"kind", KindName(sensor.kind)},
                                     {"window", HexText(kWindowBase + sensor.reg, 3)},
                                     {"now", sensor.reading.At(machine_.clock)},
                                     {"signal", sensor.reading.ToJson()}};
        sensors.push_back(entry);
    }
    out["watchdog"] = {{"enabled", (Register(kWatchdogDevice, 0x30) & kWatchdogEnable) != 0},
                       {"count", Register(kWatchdogDevice, kWatchdogCount)},
                       {"unit", (Register(kWatchdogControlDevice, kWatchdogControl) & kWatchdogSeconds) != 0
                                    ? "seconds"
                                    : "minutes"},
                       {"firings", watchdogFirings_}};
    out["accesses"] = log_.Records().size();
    return out;
}

void SuperIoChip::RestartWatchdog()
{
    // Cancelling first keeps at most one tick pending, so the count cannot fall twice in one unit.
    if (watchdogTimer_) {
        machine_.clock.Cancel(*watchdogTimer_);
        watchdogTimer_.reset();
    }
    const bool enabled = (Register(kWatchdogDevice, 0x30) & kWatchdogEnable) != 0;
    if (!enabled || Register(kWatchdogDevice, kWatchdogCount) == 0) {
        return;
    }
    const bool seconds = (Register(kWatchdogControlDevice, kWatchdogControl) & kWatchdogSeconds) != 0;
    // Schedules a single unit, not the whole count, so software can read the count falling. A
    // count of 3 in seconds ticks at 1000, 2000 and 3000 ms and fires at the third.
    watchdogTimer_ =
        machine_.clock.ScheduleAfter(seconds ? kSecondMs : kMinuteMs, [this] { WatchdogTick(); });
}

void SuperIoChip::WatchdogTick()
{
    // This timer has just run, so its id is dropped before RestartWatchdog could try to cancel it.
    watchdogTimer_.reset();
    RegisterFile &file = DeviceFile(kWatchdogDevice);
    std::uint32_t count = file.Get(kWatchdogCount);
    // Guards the unsigned decrement: a count set to 0 while the tick was pending would wrap around
    // instead of firing.
    if (count > 0) {
        file.Set(kWatchdogCount, --count);
    }
    if (count == 0) {
        ++watchdogFirings_;
        SioRecord record;
        record.event = SioEvent::kWatchdogFired;
        record.device = kWatchdogDevice;
        record.reg = kWatchdogCount;
        Append(record);
        // No new tick is scheduled after firing; the watchdog rests until a write to one of its
        // registers starts it again.
        return;
    }
    RestartWatchdog();
}

} // namespace sim
