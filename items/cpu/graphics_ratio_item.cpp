#include "items/cpu/graphics_ratio_item.h"

#include "chips/fivr.h"
#include "items/framework/item_calls.h"
#include "chips/graphics_probe.h"
#include "chips/mmio.h"
#include "platform/hardware_status.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kGraphicsRatioLimit = 0xFEDC5994; // written by software; 0xFF: none set
constexpr uint32_t kGraphicsMaximumRatio = 0xFEDC5998;
constexpr uint8_t kNoLimit = 0xFF;

uint8_t ReadByteAt(uint32_t address)
{
    uint8_t value = 0;
    ReadMmioByte(address, &value);
    return value;
}

// The item's value of a ratio; a ratio of 0 (none reported) reads as 0.
uint32_t IndexOf(uint32_t ratio)
{
    return ratio > 0 ? ratio - 1 : 0;
}

} // namespace

GT_RATIO_ITEM::GT_RATIO_ITEM(const ItemDescriptor &descriptor) : C_ITEM(descriptor)
{
    Trace("GT_RATIO_ITEM::Constructor Start...\n");
    DetectIntegratedGraphics(&IGD_OR_OGD);
    uint16_t vendorId = 0;
    ReadGraphicsVendorId(&vendorId);
    if (vendorId != kIntelVendorId) {
        AddFlags(ITEM_FLAG_INTERNAL);
        return;
    }
    SetDefault(IndexOf(ReadByteAt(kGraphicsMaximumRatio)));
    OcCapability capability{};
    capability.DomainId = uint8_t(VoltageDomain::kGraphics);
    uint32_t completionCode = 0;
    ReadOcCapability(&capability, &completionCode);
    // The capability record starts zeroed, so a failed mailbox read also hides the item. Otherwise
    // a limit of 60 allows values 0 to 59, which are ratios 1 to 60.
    if (capability.RatioSettable == 0)
        AddFlags(ITEM_FLAG_HIDDEN);
    else
        SetCount(capability.RatioLimit);
    Trace("GT_RATIO_ITEM::Constructor End...\n");
}

void GT_RATIO_ITEM::GetItem(ItemStatus *status)
{
    VfItem record = VfItemOf(VoltageDomain::kGraphics);
    uint32_t completionCode = 0;
    if (!ExchangeSucceeded(ReadVfSettings(&record, &completionCode), completionCode)) {
        Trace("[GT_RATIO_ITEM::GetItem]C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage error!!! error "
              "code:0x%x \n",
              completionCode);
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    uint32_t ratio = record.VfSettings.MaxOcRatio;
    if (ratio == 0) {
        // A ratio byte that cannot be read is no ratio of 0.
        uint8_t byte = 0;
        if (ReadMmioByte(kGraphicsRatioLimit, &byte) != kStatusSuccess ||
            (byte == kNoLimit && ReadMmioByte(kGraphicsMaximumRatio, &byte) != kStatusSuccess)) {
            status->result = ITEM_RESULT_FAILED;
            return;
        }
        ratio = byte;
    }
    Trace("[GT_RATIO_ITEM::GetItem]pStatus->value = %d \n", ratio);
    status->value = IndexOf(ratio);
    status->result = ITEM_RESULT_OK;
}

void GT_RATIO_ITEM::SetItem(ItemStatus *status)
{
    // A value past the count is no ratio the domain takes (and past 254 it
    // would wrap the ratio byte): nothing is sent.
    if (status->value >= GetCount()) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    const uint32_t ratio = status->value + 1;
    if (!WriteMaxOcRatio(VoltageDomain::kGraphics, uint8_t(ratio), "GT_RATIO_ITEM::SetItem")) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    if (WriteMmioByte(kGraphicsRatioLimit, uint8_t(ratio)) != kStatusSuccess) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    // The stored ratio follows only a storing set.
    status->operation |= OPERATION_APPLY;
    status->value = ratio;
    ForwardSetItem<ItemKey::kStoredGraphicsRatio>(status);
    const bool stored = status->result != ITEM_RESULT_FAILED;
    status->value = IndexOf(ratio);
    Trace("[GT_RATIO_ITEM::SetItem]pStatus->value = %X \n", status->value);
    status->result = stored ? ITEM_RESULT_OK : ITEM_RESULT_FAILED;
}
