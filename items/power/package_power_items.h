// Package power items: the power-saving switch ("PPT Ctrl"), both package
// limits at once ("PPT Limit[W]"), the measured package power ("PPT
// Value[W]", tenths of a watt from the energy counter) and whether the
// limits in force are the power-saving or the configured ones ("PPT PS
// Flag"). Every operation answers OK but a limit write the processor did
// not take.
#ifndef ITEMS_POWER_PACKAGE_POWER_ITEMS_H
#define ITEMS_POWER_PACKAGE_POWER_ITEMS_H

#include <stdint.h>

#include "items/framework/item_model.h"

enum class PptRole : uint8_t {
    kControl,
    kLimit,
    kValue,
    kPowerSavingFlag,
};

class C_PPT_ITEM : public C_ITEM {
public:
    C_PPT_ITEM(const ItemDescriptor &descriptor, PptRole role);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    void GetPackagePower(ItemStatus *status);
    void GetPowerSavingFlag(ItemStatus *status);
    void SetPowerSavingMode(ItemStatus *status);
    void SetLimits(ItemStatus *status);

    PptRole role_;
    uint8_t PowerSavingMode = 0;
    uint64_t PrevData = 0;  // energy counter at the previous sample; 0 = none
    uint32_t PrevCount = 0; // tick count of the previous sample; 0 = none
    uint32_t LastValue = 0; // the last package power answered
    uint32_t CtdpPowerLimit1 = 0;
    uint32_t CtdpPowerLimit2 = 0;
    uint32_t CtdpOptimizeValue = 0; // the power-saving limit in watts; 0 = none known
};

#endif
