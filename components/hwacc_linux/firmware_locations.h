// Where the firmware of a real machine puts what the read table counts
// from: the FACS, the SMI command and PM1a event ports (FADT), the variable
// mailbox buffer (the DSDT's "RAMB" region) and the SMBus host
// controller's I/O base (PCI 0:31.4 configuration, register 0x20), read from
// the bytes the kernel exports. A table too short for a field leaves it 0.
#ifndef COMPONENTS_HWACC_LINUX_FIRMWARE_LOCATIONS_H
#define COMPONENTS_HWACC_LINUX_FIRMWARE_LOCATIONS_H

#include <cstdint>
#include <span>

#include "components/hwacc_linux/read_table.h"

namespace hwacc_policy {

Firmware FirmwareFromTables(std::span<const uint8_t> fadt, std::span<const uint8_t> dsdt,
                            std::span<const uint8_t> smbusConfig);

} // namespace hwacc_policy

#endif
