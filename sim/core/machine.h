// The machine the devices live in: address spaces, memory, clock, the
// state store and the OS services' firmware tables, with the devices built
// so far. A device receives it at construction; the board makes a new one
// for every configuration.
#ifndef SIM_CORE_MACHINE_H
#define SIM_CORE_MACHINE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/access_log.h"
#include "sim/core/cpuid_space.h"
#include "sim/core/debug_capture.h"
#include "sim/core/device.h"
#include "sim/core/faults.h"
#include "sim/core/firmware_table_service.h"
#include "sim/core/msr_space.h"
#include "sim/core/phys_allocator.h"
#include "sim/core/physical_memory.h"
#include "sim/core/port_space.h"
#include "sim/core/state_store.h"
#include "sim/core/virtual_clock.h"

namespace sim {

// What devices publish to the operating system through the ACPI tables.
// Devices fill it when they are built; the ACPI table builder, built after
// them, writes it into the DSDT and the FADT.
struct AcpiAnnouncements {
    // Named 32-bit integers of the DSDT, by their four-character names.
    std::map<std::string, std::uint32_t> dsdtNames;
    std::optional<std::uint32_t> smiCommandPort;
    std::optional<std::uint32_t> pm1aEventBlock;
};

struct Machine {
    PortSpace ports;
    PhysicalMemory memory;
    MsrSpace msrs;
    CpuidSpace cpuid;
    PhysAllocator allocator;
    FirmwareTableService firmwareTables;
    StateStore state;
    AccessLog log;
    AccessFaults faults;
    VirtualClock clock;
    DebugCapture debug;
    AcpiAnnouncements announcements;
    // In the order they were built.
    std::vector<std::shared_ptr<Device>> devices;
    // Where devices report a notice to the user, an error of the caller,
    // and a request the hardware ignores but that is surely the caller's
    // mistake (an unknown SMI value, a variable that does not exist): an
    // error in strict mode only.
    std::function<void(const std::string &)> notice;
    std::function<void(const std::string &)> error;
    std::function<void(const std::string &)> strictError;

    // The first device of type T built so far, or null.
    template <class T>
    T *Find() const
    {
        for (const auto &device : devices) {
            if (auto *found = dynamic_cast<T *>(device.get())) {
                return found;
            }
        }
        return nullptr;
    }
    void Notice(const std::string &text) const
    {
        if (notice) {
            notice(text);
        }
    }
    void Error(const std::string &text) const
    {
        if (error) {
            error(text);
        }
    }
    void StrictError(const std::string &text) const
    {
        if (strictError) {
            strictError(text);
        }
    }
};

} // namespace sim

#endif
