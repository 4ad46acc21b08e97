// The chipset's ACPI power-management I/O block, the parts the global lock
// uses: the PM1 event block at its port (status, 16 bits at +0, bits
// written 1 are cleared; enable, 16 bits at +2; a 32-bit read at +0 gives
// status low and enable high) and the SMI enable register at +0x30, whose
// bit 7 (BIOS release, reads 0) sets the global-lock status bit and raises
// the operating system's ACPI interrupt when the global-lock enable bit is
// set.
#ifndef SIM_DEVICES_PM1_PM1_EVENT_BLOCK_H
#define SIM_DEVICES_PM1_PM1_EVENT_BLOCK_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/port_space.h"
#include "sim/core/register_file.h"

namespace sim {

struct Machine;

struct Pm1Config {
    std::uint32_t port = 0x1800;
    std::uint16_t status = 0;
    std::uint16_t enable = 0;
    std::uint32_t smiEnable = 0;
    // Enable bit 5, over whatever enable gives.
    std::optional<bool> globalLockEnable;
    // The firmware sets enable bit 5 this long after the start.
    std::optional<std::uint64_t> globalLockEnableAfterMs;
};

void ParsePm1Section(Pm1Config &config, const nlohmann::json &value, const std::string &where);

enum class Pm1Register : std::uint8_t { kStatus, kEnable, kSmiEnable };

// One register written, with the part of the write that fell on it.
struct Pm1Write {
    std::uint64_t timeMs = 0;
    Pm1Register reg{};
    std::uint32_t port = 0;  // the port written
    std::uint32_t size = 0;  // the access size
    std::uint32_t mask = 0;  // the register bits the access covered
    std::uint32_t value = 0; // the bits written, in register position
    std::uint32_t before = 0;
    std::uint32_t after = 0;
    bool biosRelease = false;   // SMI enable bit 7 written 1
    bool acpiInterrupt = false; // ... and the interrupt was raised

    bool operator==(const Pm1Write &) const = default;
};

class Pm1EventBlock : public Device, public PortDevice {
public:
    static constexpr std::uint16_t kGlobalLockBit = 1u << 5; // status and enable
    static constexpr std::uint32_t kBiosRelease = 1u << 7;   // SMI enable
    static constexpr std::uint32_t kSmiEnableOffset = 0x30;

    Pm1EventBlock(Machine &machine, const Pm1Config &config);

    nlohmann::ordered_json Describe() const override;

    std::uint32_t Port() const { return port_; }
    std::uint16_t Status() const { return static_cast<std::uint16_t>(registers_.Get(kStatusOffset)); }
    std::uint16_t Enable() const { return static_cast<std::uint16_t>(registers_.Get(kEnableOffset)); }
    std::uint32_t SmiEnable() const { return registers_.Get(kSmiEnableOffset); }
    void SetGlobalLockEnable(bool enabled);
    // The firmware sets the global-lock enable bit after ms of virtual time.
    void SetGlobalLockEnableAfter(std::uint64_t ms);
    // How often the BIOS-release bit raised the ACPI interrupt.
    std::uint32_t AcpiInterrupts() const { return acpiInterrupts_; }

    // Told of every register write, after it took effect.
    void AddWriteObserver(std::function<void(const Pm1Write &)> observer);
    TransactionLog<Pm1Write> &Log() { return log_; }

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override;
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override;

private:
    static constexpr std::uint32_t kStatusOffset = 0;
    static constexpr std::uint32_t kEnableOffset = 2;

    void Written(Pm1Register reg, const RegisterAccess &access);

    Machine &machine_;
    std::uint32_t port_;
    RegisterFile registers_{kSmiEnableOffset + 4};
    // The access being served, for the log.
    std::uint32_t accessPort_ = 0;
    std::uint32_t accessSize_ = 0;
    std::uint32_t acpiInterrupts_ = 0;
    std::vector<std::function<void(const Pm1Write &)>> observers_;
    TransactionLog<Pm1Write> log_;
};

} // namespace sim

#endif
