/*
 * Builds the register set that functions have in common, taking identity values from PciIdentity
 * and fixing them with read-only masks. A device then adds its own registers to the same
 * RegisterFile through Registers(), and PciWindow exposes the result at a bus address.
 */
#include "sim/devices/pci/pci_function.h"

namespace sim {

// std::to_string prints the byte-sized fields as decimal numbers, where a stream would print
// characters. PciWindow::Describe uses the text as a JSON key.
std::string PciAddress::Text() const
{
    return std::to_string(bus) + ":" + std::to_string(device) + "." + std::to_string(function);
}

PciFunction::PciFunction(std::string name, const PciIdentity &identity) : name_(std::move(name))
{
    registers_.Define({.offset = kVendorId,
                       .width = 2,
                       .name = "vendor id",
                       .value = identity.vendorId,
                       .readOnly = 0xFFFF});
    registers_.Define({.offset = kDeviceId,
                       .width = 2,
                       .name = "device id",
                       .value = identity.deviceId,
                       .readOnly = 0xFFFF});
    // No read-only mask is given here, unlike the identity registers, and PciWindow sets a
    // starting value for some functions.
    registers_.Define({.offset = kCommand, .width = 2, .name = "command"});
    // Error bits (15..11, 8) are write-1-to-clear; the capability bits read only.
    registers_.Define(
        {.offset = kStatus, .width = 2, .name = "status", .readOnly = 0x06FF, .writeOneToClear = 0xF900});
    // The revision takes the low byte and the class code the upper three: class 0x0C0500 with
    // revision 0x10 gives 0x0C050010.
    registers_.Define({.offset = kRevisionClass,
                       .width = 4,
                       .name = "revision and class",
                       .value = identity.revision | (identity.classCode << 8),
                       .readOnly = 0xFFFFFFFF});
    registers_.Define({.offset = kHeaderType,
                       .width = 1,
                       .name = "header type",
                       .value = identity.headerType,
                       .readOnly = 0xFF});
    registers_.Define({.offset = kSubsystem,
                       .width = 4,
                       .name = "subsystem",
                       .value = identity.subsystemVendorId | (std::uint32_t{identity.subsystemId} << 16),
                       .readOnly = 0xFFFFFFFF});
}

} // namespace sim
