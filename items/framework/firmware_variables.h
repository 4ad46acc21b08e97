// The firmware variables the items read and write: name and vendor GUID,
// one row each, and the record naming one field of a variable.
#ifndef ITEMS_FRAMEWORK_FIRMWARE_VARIABLES_H
#define ITEMS_FRAMEWORK_FIRMWARE_VARIABLES_H

#include <stddef.h>
#include <stdint.h>

#include "platform/firmware_variable.h"

struct FirmwareVariable {
    const char16_t *name;
    Guid guid;
};

enum class VariableName : uint8_t {
    kSetup,
    kZentBreezeSetupData,
    kZentFanSetupFeatures,
    kZentHwmDeviceStatus,
    kSetupLedData,
    kCpuSetup,
    kPchSetup,
    kSaSetup,
    kOcmrSettings,
    kOcmrApData,
    kCpuTempMaxLimit,
    kOsIndications,
};

namespace guids {
inline constexpr Guid kSetup = MakeGuid(0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9});
inline constexpr Guid kCpuSetup =
    MakeGuid(0xB08F97FF, 0xE6E8, 0x4193, {0xA9, 0x97, 0x5E, 0x9E, 0x9B, 0x0A, 0xDB, 0x32});
inline constexpr Guid kPchSetup =
    MakeGuid(0x4570B7F1, 0xADE8, 0x4943, {0x8D, 0xC3, 0x40, 0x64, 0x72, 0x84, 0x23, 0x84});
inline constexpr Guid kSaSetup = MakeGuid(0x72C5E28C, 0x7783, 0x43A1, {0x87, 0x67, 0xFA, 0xD7, 0x3F, 0xCC, 0xAF, 0xA4});
inline constexpr Guid kOcmr = MakeGuid(0xA3A3B874, 0x7636, 0x4182, {0xBA, 0x1E, 0xF5, 0x2C, 0x58, 0x44, 0x94, 0xE3});
// The UEFI global-variable GUID.
inline constexpr Guid kGlobalVariable =
    MakeGuid(0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C});
inline constexpr Guid kCpuTempMaxLimit =
    MakeGuid(0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2});
} // namespace guids

// Indexed by VariableName.
inline constexpr FirmwareVariable kFirmwareVariables[] = {
    {u"Setup", guids::kSetup},
    {u"ZentBreezeSetupData", guids::kSetup},
    {u"ZentFanSetupFeatures", guids::kSetup},
    {u"ZentHwmDeviceStatus", guids::kSetup},
    {u"SetupLedData", guids::kSetup},
    {u"CpuSetup", guids::kCpuSetup},
    {u"PchSetup", guids::kPchSetup},
    {u"SaSetup", guids::kSaSetup},
    {u"VARSTORE_OCMR_SETTINGS_NAME", guids::kOcmr},
    {u"VARSTORE_OCMR_SETTINGS_AP_DATA_NAME", guids::kOcmr},
    {u"CpuTempMaxLimit", guids::kCpuTempMaxLimit},
    {u"OsIndications", guids::kGlobalVariable},
};
static_assert(sizeof kFirmwareVariables / sizeof kFirmwareVariables[0] == size_t(VariableName::kOsIndications) + 1);

constexpr const FirmwareVariable &VariableOf(VariableName name)
{
    return kFirmwareVariables[static_cast<uint8_t>(name)];
}

// One field of a variable's data: size in bytes (1, 2 or 4) at a byte offset.
struct VariableField {
    uint32_t size;
    uint32_t offset;
};

#endif
