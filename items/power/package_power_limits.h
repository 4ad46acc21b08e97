// The processor's package power limits (RAPL MSRs 0x606, 0x610, 0x614) in
// whole watts, the energy unit of the counter in 0x611, and the
// power-saving limit of the processors that have one.
#ifndef ITEMS_POWER_PACKAGE_POWER_LIMITS_H
#define ITEMS_POWER_PACKAGE_POWER_LIMITS_H

#include <stdint.h>

// 2^PU power units per watt for PU 1 to 7; 0 for PU 0 and PU 8 or more.
uint32_t UnitsPerWatt(uint32_t powerUnitExponent);
// 2^ESU energy units per joule for ESU 1 to 15; 0 for ESU 0 and 16 or more.
uint32_t UnitsPerJoule(uint32_t energyUnitExponent);

// A wattage in power units, first capped at the package's maximum (0x7FFF
// when the package reports none), then raised to its minimum.
uint32_t ClampedPowerUnits(uint64_t watts, uint32_t unitsPerWatt, uint32_t minimum, uint32_t maximum);

// PL1 and PL2 in whole watts (both 0 when the power unit is unusable).
void GetPackagePowerLimits(uint32_t *powerLimit1, uint32_t *powerLimit2);

// Programs and enables both limits, clamped to the package's range; every
// other bit of MSR 0x610 is kept. False, nothing written, when the power
// unit converts no wattage (PU 0 or above 7); false when the register did
// not take the write (the firmware locked it).
bool SetPackagePowerLimits(const uint32_t *powerLimit1, const uint32_t *powerLimit2);

// The power-saving limit in watts of a processor of this generation and
// core counts, from the table; out stays as passed when none is known.
void GetCtdpOptimizeValue(uint32_t generation, uint32_t cores, uint32_t atomCores, uint32_t *out);

#endif
