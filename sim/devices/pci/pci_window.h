// The PCI configuration window: every function's 4 KiB configuration space
// at 0xC0000000 + bus << 20 + device << 15 + function << 12. Functions
// register with it as SMI handlers register with the dispatcher; a
// function nobody registered reads all ones and ignores writes, as on a
// machine. The window itself provides, each from its profile entry and
// each optional, the host bridge (0:0.0: graphics control 0x50, device
// enable 0x54), the integrated graphics device (0:2.0) and the SMBus
// controller function (0:31.4: its I/O base at 0x20, host configuration
// at 0x40).
//
// Accesses come through mappings (plain memory): a function's registers
// are shown when a mapping opens and what the caller changed is written to
// them when it closes (core/memory_registers.h); the writes are logged.
#ifndef SIM_DEVICES_PCI_PCI_WINDOW_H
#define SIM_DEVICES_PCI_PCI_WINDOW_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/memory_registers.h"
#include "sim/core/physical_memory.h"
#include "sim/devices/pci/pci_function.h"

namespace sim {

struct Machine;

struct HostBridgeConfig {
    std::uint16_t vendorId = 0x8086;
    std::uint16_t deviceId = 0;
    std::uint32_t graphicsControl = 0; // 0x50; bit 1: integrated graphics VGA decode disabled
    std::uint32_t deviceEnable = 0;    // 0x54; bit 4: device 2 (integrated graphics) enabled
};

struct GraphicsConfig {
    std::uint16_t vendorId = 0x8086;
    std::uint16_t deviceId = 0;
};

struct SmbusFunctionConfig {
    std::uint16_t vendorId = 0x8086;
    std::uint16_t deviceId = 0;
    std::uint16_t base = 0;  // I/O base, 32-byte aligned
    bool hostEnabled = true; // host configuration 0x40 bit 0
};

struct PciConfig {
    std::optional<HostBridgeConfig> hostBridge;
    std::optional<GraphicsConfig> graphics;
    std::optional<SmbusFunctionConfig> smbus;
};

void ParsePciSection(PciConfig &config, const nlohmann::json &value, const std::string &where);

struct PciConfigWrite {
    std::uint64_t timeMs = 0;
    PciAddress address;
    RegisterAccess access; // offset inside the function's space
};

class PciWindow : public Device, public MemoryDevice {
public:
    static constexpr std::uint64_t kBase = 0xC0000000;
    static constexpr std::uint64_t kSize = 0x10000000; // 256 buses
    static constexpr PciAddress kHostBridge{0, 0, 0};
    static constexpr PciAddress kGraphics{0, 2, 0};
    static constexpr PciAddress kSmbus{0, 31, 4};
    static constexpr std::uint32_t kGraphicsControl = 0x50;
    static constexpr std::uint32_t kDeviceEnable = 0x54;
    static constexpr std::uint32_t kSmbusBase = 0x20;
    static constexpr std::uint32_t kSmbusHostConfig = 0x40;

    static std::uint64_t ConfigAddress(PciAddress address, std::uint32_t offset = 0);

    PciWindow(Machine &machine, const PciConfig &config);

    nlohmann::ordered_json Describe() const override;

    // One function per address; a second registration replaces the first.
    // The function must live as long as the machine.
    void Register(PciAddress address, PciFunction &function);
    void Unregister(PciAddress address);
    PciFunction *Function(PciAddress address) const;
    // In address order.
    std::vector<std::pair<PciAddress, PciFunction *>> Functions() const;

    TransactionLog<PciConfigWrite> &Log() { return log_; }

    void MappingOpened(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override;
    void MappingClosed(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length) override;

private:
    struct Entry {
        PciFunction *function = nullptr;
        std::unique_ptr<MemoryRegisters> view;
    };
    // Each 4 KiB function page of [address, address + length): shown or taken.
    void ForEachPage(PhysicalMemory &memory, std::uint64_t address, std::uint64_t length, bool opened);

    Machine &machine_;
    std::vector<std::unique_ptr<PciFunction>> own_;
    std::map<PciAddress, Entry> functions_;
    std::set<const PciFunction *> observed_;
    TransactionLog<PciConfigWrite> log_;
};

} // namespace sim

#endif
