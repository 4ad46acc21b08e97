#include "components/hwacc_linux/firmware_locations.h"

#include <cstring>

namespace hwacc_policy {
namespace {

uint32_t U32(std::span<const uint8_t> bytes, size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return 0;
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// FADT fields; the "RAMB" name is followed by the region's space byte and
// its 32-bit address.
constexpr size_t kFacsField = 36, kSmiCommandField = 48, kPm1aEventField = 56;
constexpr size_t kRegionAddressAfterName = 5;
constexpr size_t kSmbusBaseRegister = 0x20;

} // namespace

Firmware FirmwareFromTables(std::span<const uint8_t> fadt, std::span<const uint8_t> dsdt,
                            std::span<const uint8_t> smbusConfig)
{
    Firmware firmware;
    firmware.facs = U32(fadt, kFacsField);
    firmware.smiCommand = U32(fadt, kSmiCommandField) & 0xFFFF;
    firmware.pm1aEvent = U32(fadt, kPm1aEventField) & 0xFFFF;
    static const uint8_t kName[] = {'R', 'A', 'M', 'B'};
    for (size_t i = 0; i + kRegionAddressAfterName + 4 <= dsdt.size(); ++i) {
        if (std::memcmp(&dsdt[i], kName, 4) == 0) {
            firmware.mailbox = U32(dsdt, i + kRegionAddressAfterName);
            break;
        }
    }
    firmware.smbusBase = U32(smbusConfig, kSmbusBaseRegister) & 0xFFF0;
    return firmware;
}

} // namespace hwacc_policy
