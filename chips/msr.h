// Model-specific register access and the registers the items read, with
// the bit fields they rely on.
#ifndef CHIPS_MSR_H
#define CHIPS_MSR_H

#include <stdint.h>

#include "platform/register_field.h"

namespace msr {
inline constexpr uint32_t kOcMailbox = 0x150;

inline constexpr uint32_t kPlatformInfo = 0xCE;
inline constexpr BitField kMaxNonTurboRatio{8, 8};
inline constexpr BitField kProgrammableTurboRatio{28, 1};

inline constexpr uint32_t kFlexRatio = 0x194;
inline constexpr BitField kFlexRatioValue{8, 8};
inline constexpr BitField kOverclockingBins{17, 3};
inline constexpr uint64_t kOverclockingUnlimited = 7; // bins value of an unlocked processor

inline constexpr uint32_t kMiscEnable = 0x1A0;
inline constexpr BitField kTurboDisable{38, 1};

// Byte i: the turbo ratio limit of core group i.
inline constexpr uint32_t kPerformanceTurboRatioLimit = 0x1AD;
inline constexpr uint32_t kEfficientTurboRatioLimit = 0x650;
inline constexpr uint32_t kTurboRatioGroups = 8;
constexpr BitField TurboRatioByte(uint32_t group)
{
    return {uint8_t(group * 8), 8};
}

inline constexpr uint32_t kRingRatioLimit = 0x620;
inline constexpr BitField kRingMax{0, 7}, kRingMin{8, 7};

// Package power (RAPL).
inline constexpr uint32_t kPackagePowerUnit = 0x606;
inline constexpr BitField kPowerUnit{0, 4}, kEnergyUnit{8, 5};
inline constexpr uint32_t kPackagePowerLimit = 0x610;
inline constexpr BitField kPowerLimit1{0, 15}, kPowerLimit1Enable{15, 1};
inline constexpr BitField kPowerLimit2{32, 15}, kPowerLimit2Enable{47, 1};
inline constexpr uint32_t kPackageEnergyStatus = 0x611;
inline constexpr BitField kEnergyCounter{0, 32};
inline constexpr uint32_t kPackagePowerInfo = 0x614;
inline constexpr BitField kMinimumPower{16, 15}, kMaximumPower{32, 15};
} // namespace msr

// Through the hardware-access library (Hwacc()); MsrRegister of
// chips/registers.h takes another I/O object.
uint64_t ReadMsr(uint32_t index);
void WriteMsr(uint32_t index, uint64_t value);

// MSR 0x194 reports every overclocking bin (the processor is unlocked).
bool OverclockingUnlocked();

#endif
