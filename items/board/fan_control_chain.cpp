// Group 0x04: fan control items, in registration order.
#include "items/board/fan_control_items.h"
#include "items/board/fan_source_items.h"
#include "items/framework/nvram_item.h"
#include "items/framework/registration_chains.h"

namespace {

// Each fan's control setting: byte 0 of its 28-byte record.
constexpr VariableField kCpuFanSetting{1, 0x00};
// Offsets advance by the record size, 0x1C (28): the fan in place n, counted from 0, starts at n *
// 0x1C, so AUX1 in place 2 is at 0x38.
constexpr VariableField kSysFanSetting{1, 0x1C};
constexpr VariableField kAux1FanSetting{1, 0x38};
constexpr VariableField kAux2FanSetting{1, 0x54};
// Place 4 gives 4 * 0x1C = 0x70. The fan mode steps below repeat these offsets as plain numbers,
// so a moved record must be changed in both places.
constexpr VariableField kAux3FanSetting{1, 0x70};

// Fan is a template parameter because the key computed from it is itself a template argument and
// must be known at compile time.
template <uint32_t Fan>
constexpr RegistrationStep SourceList()
{
    return InternalItem<FanSourceLists::Key(Fan), C_FAN_SOURCE_LIST_ITEM>();
}

// Array order is the registration order. The first number in the mode and low speed entries
// identifies the fan and is not its place in the records: it runs 0, 1, 3, 4, 5, so AUX1 has 3
// here but record place 2. The second number of a low speed entry is a single bit that does not
// follow fan order (CPU 0x02, SYS 0x01), so neither can be derived from the row. The source lists
// need one line per index, 0 to 15.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup04Header>(0x18),
    RegisteredItem<ItemKey::kCpuFanControl, C_FAN_SETUP_ITEM, kCpuFanSetting>(Switch("CPU Fan")),
    RegisteredItem<ItemKey::kSysFanControl, C_FAN_SETUP_ITEM, kSysFanSetting>(Switch("SYS Fan")),
    RegisteredItem<ItemKey::kAux1FanControl, C_FAN_SETUP_ITEM, kAux1FanSetting>(Switch("AUX1 Fan")),
    RegisteredItem<ItemKey::kAux2FanControl, C_FAN_SETUP_ITEM, kAux2FanSetting>(Switch("AUX2 Fan")),
    RegisteredItem<ItemKey::kAux3FanControl, C_FAN_SETUP_ITEM, kAux3FanSetting>(Switch("AUX3 Fan")),
    RegisteredItem<ItemKey::kCpuFanMode, C_FAN_MODE_DETECT_ITEM, FanModeFields{0, 0x00, true}>(
        Setting("CPU fan PWM-DC", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kSysFanMode, C_FAN_MODE_DETECT_ITEM, FanModeFields{1, 0x1C, false}>(
        Setting("SYS fan PWM-DC", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kAux1FanMode, C_FAN_MODE_DETECT_ITEM, FanModeFields{3, 0x38, false}>(
        Setting("AUX1 fan PWM-DC", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kAux2FanMode, C_FAN_MODE_DETECT_ITEM, FanModeFields{4, 0x54, false}>(
        Setting("AUX2 fan PWM-DC", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kAux3FanMode, C_FAN_MODE_DETECT_ITEM, FanModeFields{5, 0x70, false}>(
        Setting("AUX3 fan PWM-DC", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kCpuFanLowSpeedSwitch, C_FAN_LOW_SPEED_SWITCH_ITEM,
                   LowSpeedSwitch{0, 0x02, false}>(
        Setting("CPU Fan Low Speed Control Switch", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kSysFanLowSpeedSwitch, C_FAN_LOW_SPEED_SWITCH_ITEM,
                   LowSpeedSwitch{1, 0x01, false}>(
        Setting("SYS Fan Low Speed Control Switch", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kAux1FanLowSpeedSwitch, C_FAN_LOW_SPEED_SWITCH_ITEM,
                   LowSpeedSwitch{3, 0x08, true}>(
        Setting("AUX1 Fan Low Speed Control Switch", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kAux2FanLowSpeedSwitch, C_FAN_LOW_SPEED_SWITCH_ITEM,
                   LowSpeedSwitch{4, 0x10, false}>(
        Setting("AUX2 Fan Low Speed Control Switch", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kFanTemperatureFeed, C_FAN_TEMPERATURE_FEED_ITEM>(
        Setting("SIO Fan Source", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kFanMultiSource, C_FAN_MULTI_SOURCE_ITEM>(
        Setting("BREEZE Multi Source Switch", ITEM_FLAG_DIRECT)),
    SourceList<0>(),
    SourceList<1>(),
    SourceList<2>(),
    SourceList<3>(),
    SourceList<4>(),
    SourceList<5>(),
    SourceList<6>(),
    SourceList<7>(),
    SourceList<8>(),
    SourceList<9>(),
    SourceList<10>(),
    SourceList<11>(),
    SourceList<12>(),
    SourceList<13>(),
    SourceList<14>(),
    SourceList<15>(),
    RegisteredItem<ItemKey::kGpuTemperature, C_HOST_TEMPERATURE_ITEM>(
        Setting("GPU Temperature", ITEM_FLAG_DIRECT)),
    RegisteredItem<ItemKey::kDramTemperature, C_HOST_TEMPERATURE_ITEM>(
        Setting("DRAM Temperature", ITEM_FLAG_DIRECT)),
};

} // namespace

// constinit makes the build fail if a step cannot be computed at compile time. The chain is
// therefore complete before any constructor runs, and code running during library load can read it
// whatever the initialization order.
constinit const RegistrationChain kFanControlChain = ChainOf(kFanControlShape, kSteps);
