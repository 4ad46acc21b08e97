// The Super I/O chip with its hardware monitor and fan controller, seen
// from its three front ends on the LPC bus:
//
// - configuration space at 0x2E (index) / 0x2F (data): entered only by the
//   key 0x87 written twice in a row to 0x2E and left by 0xAA. Outside it the
//   data port reads 0xFF and ignores writes (a strict-mode error). Register
//   0x07 selects the logical device; 0x20-0x2F are the chip's global
//   registers, shared by every logical device; the others belong to the
//   selected device. Devices 0x07, 0x08 and 0x09 carry the GPIO groups
//   (direction bit 1 = input; reading a data register gives the pin level
//   for inputs and the latch for outputs); device 0x08 the watchdog
//   (register 0x30 bit 4 enable, 0xF9 count, device 0x0D register 0xF0 bit
//   3 the seconds time base, minutes without it): an enabled non-zero count
//   falls by one per time unit of virtual time and on reaching 0 the
//   watchdog fires.
// - hardware monitor at 0x295 (index) / 0x296 (data): 16 banks of 256
//   registers; index 0x4E is the bank register in every bank (bits 3-0 the
//   bank, bits 7-4 kept as written).
// - sensor window at 0xA00 + register: read only, one byte per bank-0
//   register with no index step. Sensor registers give the profile's
//   readings at the time of the read: signed temperatures in degrees C,
//   fan counts high byte first at register and register + 1 (not latched:
//   the count can change between the two reads), voltages as the pin's
//   millivolts over the ADC step (16 mV for registers 0x02, 0x03, 0x07-0x0B
//   and 0x10, 8 mV for the others).
//
// One register file holds the chip's state behind the three. With a state
// folder the registers persist under "superIo" (the chip stays powered
// between two tool runs), written at every register write. The chip's
// transaction log records every access to its ports with its meaning and,
// for each register write, whether the product held the ACPI global lock
// and the state of the fan-control bit (global register 0x28 bit 4).
#ifndef SIM_DEVICES_SUPER_IO_SUPER_IO_CHIP_H
#define SIM_DEVICES_SUPER_IO_SUPER_IO_CHIP_H

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/port_space.h"
#include "sim/core/register_file.h"
#include "sim/core/signal.h"

namespace sim {

struct Machine;

enum class SensorKind : std::uint8_t {
    kTemperature, // degrees C, one signed byte
    kFan,         // revolutions per minute, 16-bit count high byte first
    kVoltage,     // millivolts at the pin
};

struct SensorConfig {
    std::string label;
    SensorKind kind = SensorKind::kTemperature;
    std::uint8_t reg = 0;
    Signal reading;
};

struct SioRegisterDefault {
    std::uint8_t device = 0; // logical device; ignored for global registers
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

struct HwmRegisterDefault {
    std::uint8_t bank = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

struct SuperIoConfig {
    std::vector<SioRegisterDefault> registers;
    std::vector<HwmRegisterDefault> monitor;
    // Pin levels (decimal group x 10 + bit) seen by input pins; others low.
    std::map<std::uint8_t, bool> pins;
    std::vector<SensorConfig> sensors;
};

void ParseSuperIoSection(SuperIoConfig &config, const nlohmann::json &value, const std::string &where);

enum class SioEvent : std::uint8_t {
    kKey,          // 0x87 to 0x2E outside configuration mode (second one enters)
    kExit,         // 0xAA to 0x2E in configuration mode
    kIndex,        // register number to 0x2E in configuration mode
    kStrayIndex,   // any other write to 0x2E outside configuration mode
    kSelect,       // logical device written to register 0x07
    kRead,         // configuration register read through 0x2F
    kWrite,        // configuration register written through 0x2F
    kIgnored,      // 0x2F accessed outside configuration mode
    kBankRead,     // bank register read through 0x296
    kBankWrite,    // bank register written through 0x296
    kMonitorIndex, // register number to 0x295
    kMonitorRead,  // banked register read through 0x296
    kMonitorWrite, // banked register written through 0x296
    kWindowRead,   // sensor window byte read
    kWatchdogFired,
};

std::string_view SioEventName(SioEvent event);

struct SioRecord {
    std::uint64_t timeMs = 0;
    SioEvent event{};
    std::uint32_t port = 0;
    std::uint8_t value = 0;  // the byte written or read
    std::uint8_t device = 0; // logical device (configuration) or bank (monitor)
    std::uint8_t reg = 0;
    // Register writes only: the register before the write, whether the
    // product owned the global lock, and global register 0x28 bit 4.
    std::uint8_t before = 0;
    bool lockHeld = false;
    bool fanControlBit = false;
};

class SuperIoChip : public Device, public PortDevice {
public:
    static constexpr std::uint32_t kConfigIndexPort = 0x2E;
    static constexpr std::uint32_t kConfigDataPort = 0x2F;
    static constexpr std::uint32_t kMonitorIndexPort = 0x295;
    static constexpr std::uint32_t kMonitorDataPort = 0x296;
    static constexpr std::uint32_t kWindowBase = 0xA00;
    static constexpr std::uint32_t kWindowSize = 0x100;
    static constexpr std::uint8_t kEntryKey = 0x87;
    static constexpr std::uint8_t kExitKey = 0xAA;
    static constexpr std::uint8_t kDeviceSelect = 0x07;
    static constexpr std::uint8_t kBankRegister = 0x4E;
    static constexpr std::uint8_t kFanControlRegister = 0x28;
    static constexpr std::uint8_t kFanControlBit = 0x10;
    static constexpr std::uint8_t kWatchdogDevice = 0x08;
    static constexpr std::uint8_t kWatchdogCount = 0xF9;
    static constexpr std::uint8_t kWatchdogEnable = 0x10; // device 0x08 register 0x30
    static constexpr std::uint8_t kWatchdogControlDevice = 0x0D;
    static constexpr std::uint8_t kWatchdogControl = 0xF0;
    static constexpr std::uint8_t kWatchdogSeconds = 0x08; // register 0xF0 bit 3
    static constexpr const char *kStateKey = "superIo";

    SuperIoChip(Machine &machine, const SuperIoConfig &config);

    bool InConfigMode() const { return configMode_; }
    std::uint8_t SelectedDevice() const { return device_; }
    // Registers as the chip holds them (no access is logged).
    std::uint8_t Register(std::uint8_t device, std::uint8_t reg) const;
    void SetRegister(std::uint8_t device, std::uint8_t reg, std::uint8_t value);
    std::uint8_t Monitor(std::uint8_t bank, std::uint8_t reg) const;
    void SetMonitor(std::uint8_t bank, std::uint8_t reg, std::uint8_t value);
    std::uint8_t BankRegister() const { return bankRegister_; }
    std::uint8_t Bank() const { return bankRegister_ & 0x0F; }

    // GPIO pins, decimal group x 10 + bit.
    void SetPinLevel(std::uint8_t pin, bool high);
    bool PinLevel(std::uint8_t pin) const;
    // The pin's direction register bit (true: input) and output latch, from
    // the GPIO group table; nullopt for a pin without a row.
    std::optional<bool> PinIsInput(std::uint8_t pin) const;
    std::optional<bool> PinOutput(std::uint8_t pin) const;

    // Replaces a sensor's reading (keyed by window register).
    void SetReading(std::uint8_t reg, Signal reading);
    void SetReading(std::uint8_t reg, double value) { SetReading(reg, Signal::Constant(value)); }
    // The window byte a read now would give.
    std::uint8_t WindowByte(std::uint8_t reg) const;
    // Once the byte at reg has been read, the reading becomes value: a fan
    // count that changes between its high and its low byte.
    void ChangeReadingAfterRead(std::uint8_t reg, std::uint8_t changed, double value);

    // How often the watchdog fired.
    std::uint32_t WatchdogFirings() const { return watchdogFirings_; }

    const std::vector<SensorConfig> &Sensors() const { return sensors_; }
    TransactionLog<SioRecord> &Log() { return log_; }
    // The register writes of the log, configuration and monitor.
    std::vector<SioRecord> RegisterWrites() const;

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;
    // Configuration state, the logical devices' and banks' registers (rows
    // that are not all zero), the GPIO groups with their pin levels, the
    // sensors' readings now and the watchdog.
    nlohmann::ordered_json Describe() const override;

private:
    struct GpioGroup {
        std::uint8_t device;
        std::uint8_t direction;
        std::uint8_t data;
    };
    static const GpioGroup *GroupOf(std::uint8_t pin);

    RegisterFile &DeviceFile(std::uint8_t device);
    RegisterFile &ConfigFile(std::uint8_t device, std::uint8_t reg);
    const RegisterFile *ConfigFile(std::uint8_t device, std::uint8_t reg) const;
    void WatchConfigFile(RegisterFile &file, std::uint8_t device);
    void WatchMonitorFile(RegisterFile &file, std::uint8_t bank);
    std::uint8_t GpioInputs(std::uint8_t device, std::uint8_t reg, std::uint8_t latch) const;
    std::uint8_t ReadByte(std::uint32_t port);
    void WriteByte(std::uint32_t port, std::uint8_t value);
    void Append(SioRecord record);
    bool ProductOwnsLock() const;
    const SensorConfig *SensorAt(std::uint8_t reg, std::uint8_t *byteIndex) const;
    void RestartWatchdog();
    void WatchdogTick();
    // The registers as stored bytes, and back (false: not a stored image).
    std::vector<std::uint8_t> Image() const;
    bool LoadImage(const std::vector<std::uint8_t> &image);
    void Store();

    Machine &machine_;
    bool configMode_ = false;
    bool keyHalf_ = false; // one entry key seen
    std::uint8_t device_ = 0;
    // Registers 0x07 and 0x20-0x2F; the logical devices' own registers.
    RegisterFile global_{256};
    std::map<std::uint8_t, RegisterFile> devices_;
    IndexDataPorts configPorts_;
    std::vector<RegisterFile> banks_;
    std::uint8_t bankRegister_ = 0;
    IndexDataPorts monitorPorts_;
    bool windowRead_ = false; // bank 0 read through the sensor window
    std::map<std::uint8_t, bool> pins_;
    std::vector<SensorConfig> sensors_;
    struct PendingChange {
        std::uint8_t changed;
        double value;
    };
    std::map<std::uint8_t, PendingChange> changeAfterRead_;
    std::optional<std::uint64_t> watchdogTimer_;
    std::uint32_t watchdogFirings_ = 0;
    TransactionLog<SioRecord> log_;
};

} // namespace sim

#endif
