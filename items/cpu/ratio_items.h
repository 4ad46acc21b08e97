// Ratio items: the hidden core selectors, the per-core turbo ratio limits
// (staged core by core, then committed to the ratio-limit MSRs or to the
// overclocking firmware variable) and the ring (cache) ratio.
#ifndef ITEMS_CPU_RATIO_ITEMS_H
#define ITEMS_CPU_RATIO_ITEMS_H

#include <stdint.h>

#include "items/framework/item_model.h"

inline constexpr uint32_t kStagedCores = 8;
inline constexpr uint8_t kAllCores = 0xFF; // the selector value that commits

// Ratios staged per core, 0 = not staged. Never cleared: a later commit
// repeats every core staged before.
struct CoreRatioStaging {
    uint8_t apply[kStagedCores]; // for the ratio-limit MSR
    uint8_t store[kStagedCores]; // for the firmware variable
};

extern constinit CoreRatioStaging gPerformanceRatios; // PerformanceRatioApply, PerformanceRatioStore
extern constinit CoreRatioStaging gEfficientRatios;   // EfficientRatioApply, EfficientRatioStore
extern constinit uint8_t PerformanceCoreCount;        // from the performance-core selector

struct CoreSelectRow {
    C_ITEM *const *coreCount; // the sub-item holding the number of cores
    uint8_t *countCopy;       // also receives the count; may be null
};

// Which core the per-core items address; count is the number of cores.
class C_CORE_SELECT_ITEM : public C_ITEM {
public:
    C_CORE_SELECT_ITEM(const ItemDescriptor &descriptor, const CoreSelectRow &row);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    uint8_t SelectedCore = 0;
};

struct TurboRatioRow {
    C_ITEM *const *selector;
    // Byte k of this MSR is the ratio of core k; 0: read core k's member
    // of the defaultRatio run.
    uint32_t ratioLimitMsr;
    C_ITEM *(*defaultRatio)(uint32_t core);
    // The lowest ratio: this sub-item, or MSR 0xCE bits 8-15 when null.
    C_ITEM *const *lowestRatio;
    // Null for an item that only reads (its constructor takes the
    // descriptor as registered, its set is not handled).
    CoreRatioStaging *staging;
    C_ITEM *(*storedRatio)(uint32_t core); // a run's Slot; null with staging null
    C_ITEM *const *ratioMode;              // set to kStoredPerCore by a storing commit
    // A commit on an unlocked processor raises the cores' MaxOcRatio to the
    // highest ratio staged for the first PerformanceCoreCount cores.
    bool raisesMaxOcRatio;
};

class C_TURBO_RATIO_ITEM : public C_ITEM {
public:
    static constexpr uint32_t kStoredPerCore = 2;

    C_TURBO_RATIO_ITEM(const ItemDescriptor &descriptor, const TurboRatioRow *row);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;

private:
    uint32_t SelectorValue() const;
    // The ratio of index value, or false (nothing staged) when it is past count.
    bool RatioOf(uint32_t value, uint8_t *ratio) const;
    void CommitStored(ItemStatus *status, uint32_t operation);
    // Writes the staged bytes into the ratio-limit MSR; false when raising
    // MaxOcRatio failed.
    bool CommitToHardware(ItemStatus *status);

    const TurboRatioRow *row_;
    uint8_t SwPatchFlag = 0;
};

// "CPU Cache Ratio": both ring ratio fields of MSR 0x620 and the ring
// domain's MaxOcRatio, set at once.
class C_RING_RATIO_ITEM : public C_ITEM {
public:
    explicit C_RING_RATIO_ITEM(const ItemDescriptor &descriptor);
    void GetItem(ItemStatus *status) override;
    void SetItem(ItemStatus *status) override;
};

#endif
