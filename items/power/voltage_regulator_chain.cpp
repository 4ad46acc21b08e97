// Group 0x0E: voltage regulator settings, in registration order.
#include "items/framework/code_table.h"
#include "items/framework/registration_chains.h"
#include "items/power/voltage_regulator_items.h"
#include "chips/regulator_registers.h"

namespace {

// The position in this list is the index, so its order must match kLoadLineCodes: "Level 1" is
// index 0 and code 0xEE, "Level 7" is index 6 and code 0x22. The CPU and the graphics item share
// both lists.
constexpr const char *kLoadLineLevels[] = {"Level 1", "Level 2", "Level 3", "Level 4",
                                           "Level 5", "Level 6", "Level 7"};
constexpr const char *kCoreCurrentLevels[] = {"100%", "110%", "120%", "130%", "140%"};
// Same names as the core list but different codes: 100% is 0x60 here and 0x20 there.
constexpr const char *kGraphicsCurrentLevels[] = {"100%", "110%", "120%", "130%", "140%"};
constexpr const char *kDutyModes[] = {"Pulsar", "Extreme"};
// The index picks the column of kPhaseRows: "Standard" writes values[0] of each row, "Extreme"
// values[1].
constexpr const char *kPhaseModes[] = {"Standard", "Extreme"};

// The regulator's codes, one per offered value. The load-line code 0x00
// has no option name and is not offered; it is also what a failed read
// gives, so it never stands for a level.
constexpr auto kLoadLineCodes =
    CodesFor<uint8_t>(kLoadLineLevels, {0xEE, 0xCC, 0x99, 0x88, 0x66, 0x44, 0x22});
constexpr auto kCoreCurrentCodes = CodesFor<uint8_t>(kCoreCurrentLevels, {0x20, 0x30, 0x40, 0x50, 0x60});
// Each code keeps bits 3-0 clear because the setting's mask is 0xF0; a code with a low bit set
// would never match a masked read.
constexpr auto kGraphicsCurrentCodes =
    CodesFor<uint8_t>(kGraphicsCurrentLevels, {0x60, 0x70, 0x80, 0x90, 0xA0});
// Sizes both frequency code tables and both fixed frequency ranges, so each value offered has a
// code.
constexpr uint32_t kFixedFrequencyCount = 6; // 25 + 5k for k = 0 .. 5
// The codes are not evenly spaced, so they are looked up rather than computed: 35 is index 2 and
// code 0x55, 50 is index 5 and code 0x99.
constexpr auto kCoreFrequencyCodes =
    CodesForCount<kFixedFrequencyCount, uint8_t>({0x22, 0x44, 0x55, 0x66, 0x88, 0x99});
constexpr auto kGraphicsFrequencyCodes =
    CodesForCount<kFixedFrequencyCount, uint8_t>({0x22, 0x33, 0x44, 0x55, 0x66, 0x77});

// Power duty control, index 0 and 1: registers 0x0F-0x11 change bits 6-4
// and 2-0, register 0x12 bits 6-4.
constexpr VrRegisterRow kDutyRows[] = {
    {0x0F, 0x77, {0x53, 0x44}},
    {0x10, 0x77, {0x53, 0x44}},
    {0x11, 0x77, {0x35, 0x44}},
    {0x12, 0x70, {0x30, 0x40}},
};

// Power phase control, index 0 and 1, in the order written.
constexpr VrRegisterRow kPhaseRows[] = {
    {0x1D, 0x20, {0x00, 0x20}}, {0x1E, 0x10, {0x00, 0x10}}, {0x01, 0xFF, {0x00, 0x33}},
    {0x02, 0xFF, {0x00, 0x33}}, {0x03, 0xFF, {0x00, 0x19}}, {0x04, 0xFF, {0x00, 0x00}},
    {0x05, 0x70, {0x00, 0x00}}, {0x06, 0xFF, {0x00, 0x00}}, {0x0B, 0xFF, {0x55, 0x55}},
    {0x0C, 0xFF, {0x55, 0x55}},
};


// A phase-control value the firmware's setup uses: answered, nothing changed.
constexpr uint32_t kPhaseLeaveAlone = 3;

using namespace regulator;

constexpr VrSetting kCoreLoadLineSetting = VrCodes(kLoadLineCodes, regulator::kCoreLoadLine, 2);
constexpr VrSetting kCoreCurrentSetting = VrCodes(kCoreCurrentCodes, {kCoreCurrent, 0}, 1);
constexpr VrSetting kCoreFrequencyMode{.action = VrAction::kRemembered, .count = 2};
constexpr VrSetting kCoreFixedFrequency = VrCodes(kCoreFrequencyCodes, regulator::kCoreFrequency, 2);
constexpr VrSetting kDutySetting = VrRows(kDutyRows);
constexpr VrSetting kPhaseSetting = VrRows(kPhaseRows, kPhaseLeaveAlone);
constexpr VrSetting kGraphicsLoadLineSetting =
    VrCodes(kLoadLineCodes, {regulator::kGraphicsLoadLine, 0}, 1, 0xFF, true);
constexpr VrSetting kGraphicsCurrentSetting =
    VrCodes(kGraphicsCurrentCodes, {regulator::kGraphicsCurrent, 0}, 1, kGraphicsCurrentCode, true);
constexpr VrSetting kGraphicsFrequencyMode{.action = VrAction::kRemembered, .count = 2, .graphics = true};
constexpr VrSetting kGraphicsFixedFrequency =
    VrCodes(kGraphicsFrequencyCodes, {regulator::kGraphicsFrequency, 0}, 1, 0xFF, true);

// The bool after an option item's field is plusOne, which must match how that field is stored. The
// frequency items have none, since they start from defaultValue.
constexpr RegistrationStep kSteps[] = {
    GroupHeaderItem<ItemKey::kGroup0EHeader>(3),
    RegisteredItem<ItemKey::kCpuLoadLineCalibration, C_VR_OPTION_ITEM, VariableField{1, 1280}, true,
                   &kCoreLoadLineSetting>(Options("CPU Load-line Calibration", kLoadLineLevels)),
    RegisteredItem<ItemKey::kCpuCurrentCapability, C_VR_OPTION_ITEM, VariableField{1, 1281}, true,
                   &kCoreCurrentSetting>(Options("CPU Current Capability", kCoreCurrentLevels)),
    RegisteredItem<ItemKey::kCpuVrmSwitchingFrequency, C_VR_OPTION_ITEM, VariableField{1, 1283}, false,
                   &kCoreFrequencyMode>(Range("CPU VRM Switching Frequency", {.count = 2})),
    RegisteredItem<ItemKey::kFixedCpuVrmSwitchingFrequency, C_VR_FREQUENCY_ITEM, VariableField{2, 1284},
                   &kCoreFixedFrequency>(
        Range("Fixed CPU VRM Switching Frequency",
              {.minimum = 25, .step = 5, .count = kFixedFrequencyCount, .defaultValue = 35})),
    RegisteredItem<ItemKey::kCpuPowerDutyControl, C_VR_OPTION_ITEM, VariableField{1, 1288}, false,
                   &kDutySetting>(Options("CPU Power Duty Control", kDutyModes)),
    RegisteredItem<ItemKey::kCpuPowerPhaseControl, C_VR_OPTION_ITEM, VariableField{1, 1289}, true,
                   &kPhaseSetting>(Options("CPU Power Phase Control", kPhaseModes)),
    RegisteredItem<ItemKey::kCpuGraphicsLoadLineCalibration, C_VR_OPTION_ITEM, VariableField{1, 1293}, true,
                   &kGraphicsLoadLineSetting>(Options("CPU Graphics Load-line Calibration", kLoadLineLevels)),
    RegisteredItem<ItemKey::kCpuGraphicsCurrentCapability, C_VR_OPTION_ITEM, VariableField{1, 1294}, true,
                   &kGraphicsCurrentSetting>(
        Options("CPU Graphics Current Capability", kGraphicsCurrentLevels)),
    RegisteredItem<ItemKey::kCpuGraphicsVrmSwitchingFrequency, C_VR_OPTION_ITEM, VariableField{1, 1295},
                   false, &kGraphicsFrequencyMode>(
        Range("CPU Graphics VRM Switching Frequency", {.count = 2})),
    RegisteredItem<ItemKey::kFixedCpuGraphicsSwitchingFrequency, C_VR_FREQUENCY_ITEM, VariableField{2, 1296},
                   &kGraphicsFixedFrequency>(
        Range("Fixed CPU Graphics Switching Frequency",
              {.minimum = 25, .step = 5, .count = kFixedFrequencyCount, .defaultValue = 30})),
};

} // namespace

constinit const RegistrationChain kVoltageRegulatorChain = ChainOf(kVoltageRegulatorShape, kSteps);
