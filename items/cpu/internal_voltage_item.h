// Internal (FIVR) voltage items: one voltage domain's offset, target and
// target mode as a block of three sub-values for a get, and a list of
// key/value pairs for a set.
#ifndef ITEMS_CPU_INTERNAL_VOLTAGE_ITEM_H
#define ITEMS_CPU_INTERNAL_VOLTAGE_ITEM_H

#include <stdint.h>

#include "chips/fivr.h"
#include "items/framework/item_model.h"

// One sub-value of the block: its key, the current index and a descriptor.
struct VoltageEntry {
    uint32_t key; // kOffsetKey, kTargetKey, kModeKey
    uint32_t value;
    uint32_t flags;
    uint32_t defaultValue;
    uint32_t minimum; // 24-bit two's complement, scale code 0
    uint32_t step;
    uint32_t count;
};

struct VoltageBlock {
    VoltageEntry entries[3];
    uint32_t terminator;
};
static_assert(sizeof(VoltageBlock) == 88);

// What differs between the domains' items.
struct InternalVoltageRow {
    VoltageDomain domain;
    int32_t offsetMinimum; // mV of offset index 0
    uint32_t offsetCount;
    uint32_t targetBase; // mV of target index 0, which itself means no target
    uint32_t targetDefault;
    uint32_t targetCount;
    const char *pairTrace; // the format of the trace of one pair
    // The item is registered only when this sub-item is non-zero (null:
    // always).
    C_ITEM *const *requiredCores;
};

class C_GROUP3_CPU_INTERNAL_VOLTAGE : public C_ITEM {
public:
    static constexpr uint32_t kOffsetKey = 0;
    static constexpr uint32_t kTargetKey = 1;
    static constexpr uint32_t kModeKey = 2;

    C_GROUP3_CPU_INTERNAL_VOLTAGE(const ItemDescriptor &descriptor, const InternalVoltageRow *row);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    void GetInternalVoltage(ItemStatus *status);
    void SetInternalVoltage(ItemStatus *status);
    // Applies one pair; false when its value lies outside the sub-value's
    // indices (unknown keys are skipped).
    bool Apply(uint32_t key, uint32_t value, VfSettings *settings) const;

    const InternalVoltageRow *row_;
    VoltageBlock block_;
};

#endif
