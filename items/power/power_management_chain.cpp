// Group 0x0B: power management and package power items, in registration order.
#include "items/framework/nvram_item.h"
#include "items/framework/registration_chains.h"
#include "items/power/package_power_items.h"
#include "items/power/power_management_items.h"
#include "items/power/tuning_profile_items.h"

namespace {

// Order matters towards the end: the C_PPT_ITEM constructors read the eight storage cells just
// above them through GetOtherItem, so a cell moved below kPptCtrl would give them a zeroed record
// instead. The preset and turbo profile items look up their sub-items when they are used, not when
// they are built. A VariableField is size, then offset, as the cells show: 2 bytes at 12, 2 at 14,
// then single bytes from 16 to 19. An offset counts only together with its class: 83 and 84 appear
// under both C_SETUP_ITEM and C_PCH_SETUP_ITEM.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup0BHeader>(3),
    InternalItem<ItemKey::kTurboProfileNumber, C_OCMR_ITEM, VariableField{1, 48}>(),
    InternalItem<ItemKey::kTurboProfileIsDefault, C_OCMR_ITEM, VariableField{1, 49}>(),
    RegisteredItem<ItemKey::kSystemPerformance, C_SYSTEM_PERFORMANCE>(
        Setting("System Performance", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kSetTurboProfile, C_TURBO_PROFILE>(Range("Set Turbo Profile", {.count = 3})),
    RegisteredItem<ItemKey::kSpeedStep, C_CPU_SETUP_ITEM, VariableField{1, 10}>(
        Setting("Intel(R) SpeedStep(tm)")),
    RegisteredItem<ItemKey::kCpuCStates, C_CPU_SETUP_ITEM, VariableField{1, 21}>(Setting("CPU C states")),
    RegisteredItem<ItemKey::kPackageCStateLimit, C_CPU_SETUP_ITEM, VariableField{1, 76}>(
        Setting("Package C State Limit")),
    RegisteredItem<ItemKey::kPciExpressNativePowerManagement, C_SETUP_ITEM, VariableField{1, 83}>(
        Setting("PCI Express Native Power Management")),
    RegisteredItem<ItemKey::kNativeAspm, C_SETUP_ITEM, VariableField{1, 84}>(Setting("Native ASPM")),
    RegisteredItem<ItemKey::kDmiLinkAspmControl, C_PCH_SETUP_ITEM, VariableField{1, 1304}>(
        Setting("DMI Link ASPM Control")),
    RegisteredItem<ItemKey::kAspm, C_PCH_SETUP_ITEM, VariableField{1, 284}>(Setting("ASPM")),
    RegisteredItem<ItemKey::kDmiAspm, C_SA_SETUP_ITEM, VariableField{1, 174}>(Setting("DMI ASPM")),
    RegisteredItem<ItemKey::kDmiGen3Aspm, C_SA_SETUP_ITEM, VariableField{1, 173}>(Setting("DMI Gen3 ASPM")),
    RegisteredItem<ItemKey::kPegAspm, C_SA_SETUP_ITEM, VariableField{1, 891}>(Setting("PEG - ASPM")),
    RegisteredItem<ItemKey::kHotPlug1, C_PCH_SETUP_ITEM, VariableField{1, 83}>(Setting("Hot Plug 1")),
    RegisteredItem<ItemKey::kHotPlug2, C_PCH_SETUP_ITEM, VariableField{1, 84}>(Setting("Hot Plug 2")),
    RegisteredItem<ItemKey::kHotPlug3, C_PCH_SETUP_ITEM, VariableField{1, 85}>(Setting("Hot Plug 3")),
    RegisteredItem<ItemKey::kHotPlug4, C_PCH_SETUP_ITEM, VariableField{1, 86}>(Setting("Hot Plug 4")),
    RegisteredItem<ItemKey::kHotPlug5, C_PCH_SETUP_ITEM, VariableField{1, 87}>(Setting("Hot Plug 5")),
    RegisteredItem<ItemKey::kHotPlug6, C_PCH_SETUP_ITEM, VariableField{1, 88}>(Setting("Hot Plug 6")),
    RegisteredItem<ItemKey::kSetPowerSaveCState, C_POWER_SAVE_C_STATE>(
        Setting("Set Power Save C-state", ITEM_FLAG_DIRECT)),
    // Storage cells of the package power items.
    InternalItem<ItemKey::kPowerLimit2Override, C_OCMR_ITEM, VariableField{2, 1106}>(),
    InternalItem<ItemKey::kCtdpPowerLimit2, C_OCMR_AP_ITEM, VariableField{2, 14}>(),
    InternalItem<ItemKey::kCpuGeneration, C_OCMR_AP_ITEM, VariableField{1, 16}>(),
    InternalItem<ItemKey::kNumberOfSupportedCores, C_OCMR_AP_ITEM, VariableField{1, 17}>(),
    InternalItem<ItemKey::kNumberOfSupportedAtomCores, C_OCMR_AP_ITEM, VariableField{1, 18}>(),
    InternalItem<ItemKey::kPowerLimit1Override, C_OCMR_ITEM, VariableField{2, 1102}>(),
    InternalItem<ItemKey::kCtdpPowerLimit1, C_OCMR_AP_ITEM, VariableField{2, 12}>(),
    InternalItem<ItemKey::kPowerSavingMode, C_OCMR_AP_ITEM, VariableField{1, 19}>(),
    RegisteredItem<ItemKey::kPptCtrl, C_PPT_ITEM, PptRole::kControl>(Switch("PPT Ctrl", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kPptLimit, C_PPT_ITEM, PptRole::kLimit>(
        Setting("PPT Limit[W]", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kPptValue, C_PPT_ITEM, PptRole::kValue>(
        Range("PPT Value[W]", {.minimum = 0, .step = 100, .count = 40951, .scale = Scale::kTenth})),
    RegisteredItem<ItemKey::kPptPsFlag, C_PPT_ITEM, PptRole::kPowerSavingFlag>(Switch("PPT PS Flag")),
};

} // namespace

// With constinit the compiler refuses an initializer that needs run-time work, so the chain is
// complete before dynamic initialization starts and does not depend on the order in which source
// files are initialized. The steps have static storage, so the chain may refer to them for the
// life of the module. A const variable at namespace scope is local to its source file unless
// declared extern beforehand, so that declaration has to stay in an included header for other
// files to reach the chain.
constinit const RegistrationChain kPowerManagementChain = ChainOf(kPowerManagementShape, kSteps);
