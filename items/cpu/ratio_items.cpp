#include "items/cpu/ratio_items.h"

#include "chips/cpuid.h"
#include "chips/fivr.h"
#include "chips/msr.h"
#include "chips/oc_conversions.h"
#include "platform/trace.h"

// A slot of 0 means nothing is staged for that core, and both commits skip it. The commits leave
// the slots filled, so a later commit sends the same ratios again.
constinit CoreRatioStaging gPerformanceRatios{};
constinit CoreRatioStaging gEfficientRatios{};
// Bounds the search for the highest ratio in CommitToHardware. While it is 0, that search finds
// nothing and the voltage/frequency record is left alone.
constinit uint8_t PerformanceCoreCount = 0;

namespace {

constexpr uint32_t kByteRatioMax = 0xFF;
constexpr uint32_t kRingRatioMax = 0x7F; // the 7-bit fields of MSR 0x620
constexpr uint32_t kRingMinimum = 8;

constexpr uint32_t kPowerManagementLeaf = 6;
constexpr BitField kTurboAvailable{1, 1}; // CPUID leaf 6 EAX

uint8_t LowByte(uint32_t value)
{
    return uint8_t(value & 0xFF);
}

ItemStatus GetFrom(C_ITEM *const *slot)
{
    // An empty slot yields the zeroed status, so callers read value 0 instead of needing their own
    // null check.
    ItemStatus status{};
    if (C_ITEM *item = *slot)
        item->GetItem(&status);
    return status;
}

ItemStatus GetOf(C_ITEM *item)
{
    ItemStatus status{};
    if (item != nullptr)
        item->GetItem(&status);
    return status;
}

bool TurboAvailable()
{
    uint32_t regs[4] = {0, 0, 0, 0};
    ReadCpuid(kPowerManagementLeaf, 0, regs);
    return kTurboAvailable.IsSet(regs[0]);
}

} // namespace

C_CORE_SELECT_ITEM::C_CORE_SELECT_ITEM(const ItemDescriptor &descriptor, const CoreSelectRow &row)
    : C_ITEM(descriptor)
{
    // The core count item must already be in its slot here, otherwise this item gets a count of 0.
    const uint32_t cores = GetFrom(row.coreCount).value;
    SetCount(cores);
    if (row.countCopy != nullptr)
        *row.countCopy = LowByte(cores);
}

void C_CORE_SELECT_ITEM::GetItem(ItemStatus *status)
{
    status->value = SelectedCore;
    status->result = ITEM_RESULT_OK;
}

void C_CORE_SELECT_ITEM::SetItem(ItemStatus *status)
{
    // Only the low byte is kept: 0x1FF selects 0xFF.
    SelectedCore = LowByte(status->value);
    status->result = ITEM_RESULT_OK;
}

C_TURBO_RATIO_ITEM::C_TURBO_RATIO_ITEM(const ItemDescriptor &descriptor, const TurboRatioRow *row)
    : C_ITEM(descriptor), row_(row)
{
    // Without a staging table the item keeps its descriptor's range, and SetItem returns without
    // touching the status.
    if (row->staging == nullptr)
        return;
    const uint64_t platformInfo = ReadMsr(msr::kPlatformInfo);
    const uint64_t flexRatio = ReadMsr(msr::kFlexRatio);
    const uint32_t lowest = row->lowestRatio != nullptr ? GetFrom(row->lowestRatio).value
                                                        : uint32_t(msr::kMaxNonTurboRatio.Get(platformInfo));
    const uint32_t flex = uint32_t(msr::kFlexRatioValue.Get(flexRatio));
    // The flex ratio becomes the minimum only if the turbo ratio is programmable, turbo is enabled
    // and the flex value is non-zero. Otherwise the lowest ratio from the row's item, or the
    // maximum non-turbo ratio, is used.
    if (!msr::kProgrammableTurboRatio.IsSet(platformInfo)) {
        SetMinimum(int32_t(lowest));
        AddFlags(ITEM_FLAG_HIDDEN);
    } else if (msr::kTurboDisable.IsSet(ReadMsr(msr::kMiscEnable)) || flex == 0) {
        SetMinimum(int32_t(lowest));
    } else {
        SetMinimum(int32_t(flex));
    }
    if (!TurboAvailable())
        AddFlags(ITEM_FLAG_HIDDEN);

    OcCapability capability{};
    capability.DomainId = uint8_t(VoltageDomain::kCores);
    uint32_t completionCode = 0;
    // Without a capability answer the count is not derived; the minimum and any hidden flag set
    // above remain.
    if (!ExchangeSucceeded(ReadOcCapability(&capability, &completionCode), completionCode))
        return;
    if (capability.RatioSettable == 0)
        AddFlags(ITEM_FLAG_HIDDEN);
    // An unlocked processor may go up to the domain's capability limit; any other is held to the
    // limit group 0 has in the register now.
    const uint32_t highest = msr::kOverclockingBins.Get(flexRatio) == msr::kOverclockingUnlimited
                                 ? capability.RatioLimit
                                 : uint32_t(msr::TurboRatioByte(0).Get(ReadMsr(row->ratioLimitMsr)));
    // A minimum of 36 and a highest ratio of 60 give 25 indices.
    SetCount(RatioCount(highest, GetMinimum()));
}

uint32_t C_TURBO_RATIO_ITEM::SelectorValue() const
{
    return GetFrom(row_->selector).value;
}

bool C_TURBO_RATIO_ITEM::RatioOf(uint32_t value, uint8_t *ratio) const
{
    uint32_t wide = 0;
    // With minimum 36, index 4 is ratio 40. The 0xFF limit means the narrowing below loses
    // nothing.
    if (!RatioFromIndex(value, GetMinimum(), GetCount(), kByteRatioMax, &wide))
        return false;
    *ratio = uint8_t(wide);
    return true;
}

void C_TURBO_RATIO_ITEM::GetItem(ItemStatus *status)
{
    const uint32_t core = SelectorValue();
    Trace("C_TURBO_RATIO_ITEM::GetItem  = 0x%X, ItemStatus.value = 0x%X\n", GetId(), core);
    if (core < kStagedCores) {
        if (msr::kTurboDisable.IsSet(ReadMsr(msr::kMiscEnable))) {
            status->value = 0;
        } else {
            const uint32_t ratio = row_->ratioLimitMsr != 0
                                       ? uint32_t(msr::TurboRatioByte(core).Get(ReadMsr(row_->ratioLimitMsr)))
                                       : GetOf(row_->defaultRatio(core)).value;
            status->value = IndexFromRatio(ratio, GetMinimum());
        }
    }
    Trace("C_TURBO_RATIO_ITEM::GetItem  = 0x%X\n", status->value);
    status->result = ITEM_RESULT_OK;
}

// The record answers the last sub-item's result, or ITEM_RESULT_FAILED when
// any of the stores did not reach the firmware.
void C_TURBO_RATIO_ITEM::CommitStored(ItemStatus *status, uint32_t operation)
{
    bool failed = false;
    for (uint32_t core = 0; core < kStagedCores; ++core) {
        const uint8_t ratio = row_->staging->store[core];
        if (ratio == 0)
            continue;
        status->value = ratio;
        status->operation = operation;
        if (C_ITEM *stored = row_->storedRatio(core)) {
            stored->SetItem(status);
            failed = failed || status->result == ITEM_RESULT_FAILED;
        }
    }
    if (failed)
        status->result = ITEM_RESULT_FAILED;
}

bool C_TURBO_RATIO_ITEM::CommitToHardware(ItemStatus *status)
{
    const uint8_t *apply = row_->staging->apply;
    uint64_t limits = ReadMsr(row_->ratioLimitMsr);
    for (uint32_t core = 0; core < kStagedCores; ++core) {
        if (apply[core] != 0 && !msr::TurboRatioByte(core).Set(&limits, apply[core])) {
            status->result = ITEM_RESULT_FAILED;
            return false;
        }
    }
    WriteMsr(row_->ratioLimitMsr, limits);
    if (!row_->raisesMaxOcRatio || !OverclockingUnlocked())
        return true;
    uint8_t highest = 0;
    for (uint32_t core = 0; core < PerformanceCoreCount && core < kStagedCores; ++core) {
        if (apply[core] > highest)
            highest = apply[core];
    }
    // Nothing staged for the counted cores: there is no ratio to raise the
    // domain to, and a MaxOcRatio of 0 would not be one.
    if (highest == 0)
        return true;
    if (!WriteMaxOcRatio(VoltageDomain::kCores, highest, "C_TURBO_RATIO_ITEM::SetItem", VfTrace::kRecord)) {
        status->result = ITEM_RESULT_FAILED;
        return false;
    }
    return true;
}

void C_TURBO_RATIO_ITEM::SetItem(ItemStatus *status)
{
    if (row_->staging == nullptr)
        return;
    Trace("C_TURBO_RATIO_ITEM::SetItem 0x%X, pStatus->value = 0x%X, pStatus->operation = 0x%X\n", GetId(),
          status->value, status->operation);
    const uint32_t core = SelectorValue();
    Trace("C_TURBO_RATIO_ITEM::SetItem ItemStatus.value = 0x%X, SwPatchFlag = 0x%X\n", core, SwPatchFlag);
    status->result = ITEM_RESULT_OK;
    uint8_t ratio = 0;
    if (status->operation & OPERATION_APPLY) {
        if (core == kAllCores && SwPatchFlag == 1) {
            CommitStored(status, OPERATION_STORE);
        } else if (core == kAllCores) {
            if (!CommitToHardware(status))
                return;
        } else if (core < kStagedCores && RatioOf(status->value, &ratio)) {
            row_->staging->apply[core] = ratio;
        } else {
            status->result = ITEM_RESULT_FAILED;
        }
        SwPatchFlag = 0;
        return;
    }
    if (!(status->operation & OPERATION_STORE))
        return;
    if (core == kAllCores) {
        CommitStored(status, status->operation);
        ItemStatus mode = GetFrom(row_->ratioMode);
        mode.operation = OPERATION_STORE;
        mode.value = kStoredPerCore;
        if (C_ITEM *item = *row_->ratioMode) {
            item->SetItem(&mode);
            if (mode.result == ITEM_RESULT_FAILED)
                status->result = ITEM_RESULT_FAILED;
        }
    } else if (core < kStagedCores && RatioOf(status->value, &ratio)) {
        row_->staging->store[core] = ratio;
    } else {
        status->result = ITEM_RESULT_FAILED;
    }
    SwPatchFlag = 1;
}

C_RING_RATIO_ITEM::C_RING_RATIO_ITEM(const ItemDescriptor &descriptor) : C_ITEM(descriptor)
{
    Trace("C_RING_RATIO_ITEM::Constructor Start...\n");
    OcCapability capability{};
    capability.DomainId = uint8_t(VoltageDomain::kRing);
    uint32_t completionCode = 0;
    ReadOcCapability(&capability, &completionCode);
    // A ring whose ratio cannot be set is marked internal and keeps its descriptor's range.
    if (capability.RatioSettable == 0) {
        AddFlags(ITEM_FLAG_INTERNAL);
        return;
    }
    SetMinimum(int32_t(kRingMinimum));
    const uint32_t highest = OverclockingUnlocked()
                                 ? capability.RatioLimit
                                 : uint32_t(msr::kRingMax.Get(ReadMsr(msr::kRingRatioLimit)));
    // A highest ratio of 50 gives 43 indices, for ratios 8 to 50.
    SetCount(RatioCount(highest, kRingMinimum));
    Trace("C_RING_RATIO_ITEM::Constructor End...\n");
}

void C_RING_RATIO_ITEM::GetItem(ItemStatus *status)
{
    // The maximum field stands for the ring ratio: 45 reads as index 37.
    status->value = IndexFromRatio(uint32_t(msr::kRingMax.Get(ReadMsr(msr::kRingRatioLimit))), GetMinimum());
    status->result = ITEM_RESULT_OK;
}

void C_RING_RATIO_ITEM::SetItem(ItemStatus *status)
{
    uint32_t ratio = 0;
    if (!RatioFromIndex(status->value, GetMinimum(), GetCount(), kRingRatioMax, &ratio)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    uint64_t limits = ReadMsr(msr::kRingRatioLimit);
    // Maximum and minimum get the same ratio, which pins the ring to it. Both are set in the copy,
    // so the register sees a single write and its other bits are kept.
    if (!msr::kRingMax.Set(&limits, ratio) || !msr::kRingMin.Set(&limits, ratio)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    WriteMsr(msr::kRingRatioLimit, limits);

    // The domain's MaxOcRatio follows the register write; if it fails, the result is FAILED
    // although the register already holds the new ratio.
    if (!WriteMaxOcRatio(VoltageDomain::kRing, uint8_t(ratio), "C_RING_RATIO_ITEM::SetItem")) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    status->result = ITEM_RESULT_OK;
}
