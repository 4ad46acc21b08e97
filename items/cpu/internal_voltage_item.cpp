#include "items/cpu/internal_voltage_item.h"

#include "chips/msr.h"
#include "items/framework/host_block.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kModeCount = 2;

enum Entry : uint32_t { kOffset, kTarget, kMode };

// An empty slot yields a zeroed status, so a missing item counts as value 0.
ItemStatus GetFrom(C_ITEM *const *slot)
{
    ItemStatus status{};
    if (C_ITEM *item = *slot)
        item->GetItem(&status);
    return status;
}

// An index inside [0, count - 1]: hardware values outside the item's range
// read as its nearest end.
uint32_t IndexIn(int64_t index, uint32_t count)
{
    if (index < 0)
        return 0;
    return index >= int64_t{count} ? count - 1 : uint32_t(index);
}

} // namespace

C_GROUP3_CPU_INTERNAL_VOLTAGE::C_GROUP3_CPU_INTERNAL_VOLTAGE(const ItemDescriptor &descriptor,
                                                             const InternalVoltageRow *row)
    : C_ITEM(descriptor), row_(row), block_{}
{
    if (row->requiredCores != nullptr && GetFrom(row->requiredCores).value == 0)
        AddFlags(ITEM_FLAG_INTERNAL);
    // The minimum may be negative: -999 becomes 0xFFFFFC19 as unsigned, and the mask keeps only
    // the bits that belong to the minimum field.
    block_.entries[kOffset] = {
        kOffsetKey,      0, ITEM_FLAG_DIRECT, 0, uint32_t(row->offsetMinimum) & kMinimumValueMask, 1,
        row->offsetCount};
    block_.entries[kTarget] = {kTargetKey,      0, ITEM_FLAG_DIRECT, row->targetDefault,
                               row->targetBase, 1, row->targetCount};
    block_.entries[kMode] = {kModeKey, 0, ITEM_FLAG_DIRECT, 0, 0, 1, kModeCount};
    block_.terminator = kBlockTerminator;
}

void C_GROUP3_CPU_INTERNAL_VOLTAGE::GetItem(ItemStatus *status)
{
    GetInternalVoltage(status);
    Trace("C_GROUP3_CPU_INTERNAL_VOLTAGE::GetItem case 0x%08X\n", GetId());
}

void C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage(ItemStatus *status)
{
    Trace("C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage\n");
    VfItem record = VfItemOf(row_->domain);
    uint32_t completionCode = 0;
    if (!ExchangeSucceeded(ReadVfSettings(&record, &completionCode), completionCode)) {
        Trace("C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage error!!! error code:0x%x \n",
              completionCode);
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const VfSettings &settings = record.VfSettings;
    block_.entries[kOffset].value =
        IndexIn(int64_t{settings.VoltageOffset} - row_->offsetMinimum, row_->offsetCount);
    // The comparison comes first because a target at or below the base, including 0, has to read
    // as index 0. With a base of 250, 1100 mV reads as 850.
    block_.entries[kTarget].value =
        settings.VoltageTarget > row_->targetBase
            ? IndexIn(settings.VoltageTarget - row_->targetBase, row_->targetCount)
            : 0;
    block_.entries[kMode].value = settings.VoltageTargetMode;
    HostBlock(status, sizeof block_).Reply(&block_, sizeof block_);
    TraceVfSettings(record, true);
}

void C_GROUP3_CPU_INTERNAL_VOLTAGE::SetItem(ItemStatus *status)
{
    SetInternalVoltage(status);
    Trace("C_GROUP3_CPU_INTERNAL_VOLTAGE::SetItem case 0x%08X\n", GetId());
}

bool C_GROUP3_CPU_INTERNAL_VOLTAGE::Apply(uint32_t key, uint32_t value, VfSettings *settings) const
{
    switch (key) {
    case kOffsetKey:
        if (value >= row_->offsetCount)
            return false;
        settings->VoltageOffset = int16_t(int32_t(value) + row_->offsetMinimum);
        return true;
    case kTargetKey:
        if (value >= row_->targetCount)
            return false;
        // Index 0 clears the target instead of selecting the base voltage; index 850 with a base
        // of 250 gives 1100 mV.
        settings->VoltageTarget = uint16_t(value == 0 ? 0 : value + row_->targetBase);
        return true;
    case kModeKey:
        if (value >= kModeCount)
            return false;
        settings->VoltageTargetMode = uint8_t(value);
        return true;
    // Unknown keys are accepted and change nothing.
    default:
        return true;
    }
}

void C_GROUP3_CPU_INTERNAL_VOLTAGE::SetInternalVoltage(ItemStatus *status)
{
    Trace("C_GROUP3_CPU_INTERNAL_VOLTAGE::SetInternalVoltage\n");
    // The pairs are checked before anything is sent: a value outside its
    // sub-value's range, or no list at all, changes nothing.
    const HostBlock pairs(status, status->length);
    VfSettings checked{};
    KeyValue pair{};
    bool fits = !pairs.IsNull();
    // This pass applies the pairs to a scratch record and stops at the first value out of range,
    // before any mailbox traffic.
    for (HostBlock::PairWalk walk = pairs.Pairs(); fits && walk.Next(&pair);)
        fits = Apply(pair.key, pair.value, &checked);
    if (!fits) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }

    FivrConfig fivr{};
    uint32_t completionCode = 0;
    const uint32_t fivrStatus = GetFivrConfig(&fivr, &completionCode);
    if (completionCode != 0)
        Trace("GetFivrConfig error!!! error code:0x%x \n", completionCode);
    // Flags nobody read are not written back.
    if (ExchangeSucceeded(fivrStatus, completionCode)) {
        // Only this flag is cleared; the other goes back as it was read. A failure here is traced
        // but does not stop the voltage change.
        fivr.FivrBit3 = 0;
        completionCode = 0;
        SetFivrConfig(fivr, &completionCode);
        if (completionCode != 0)
            Trace("SetFivrConfig error!!! error code:0x%x \n", completionCode);
    }

    VfItem record = VfItemOf(row_->domain);
    completionCode = 0;
    if (!ExchangeSucceeded(ReadVfSettings(&record, &completionCode), completionCode)) {
        Trace("C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage error!!! error code:0x%x \n",
              completionCode);
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    // Pairs are applied in list order, so the last of several with the same key wins. Settings
    // that no pair names, such as MaxOcRatio, keep the values just read.
    for (HostBlock::PairWalk walk = pairs.Pairs(); walk.Next(&pair);) {
        Trace(row_->pairTrace, pair.key, pair.value);
        Apply(pair.key, pair.value, &record.VfSettings);
    }
    TraceVfSettings(record, false);
    // When OverclockingUnlocked() is false and the mode is 0, the target is sent as 0 whatever the
    // pairs asked for. The trace above still shows the requested target.
    if (!OverclockingUnlocked() && record.VfSettings.VoltageTargetMode == 0)
        record.VfSettings.VoltageTarget = 0;
    completionCode = 0;
    if (!ExchangeSucceeded(WriteVfSettings(record, &completionCode), completionCode)) {
        Trace("C_GROUP3_CPU_INTERNAL_VOLTAGE::SetInternalVoltage error!!! error code:0x%x \n",
              completionCode);
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    status->result = ITEM_RESULT_OK;
}
