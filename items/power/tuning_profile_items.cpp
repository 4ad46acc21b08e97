#include "items/power/tuning_profile_items.h"

#include "chips/msr.h"
#include "items/framework/item_calls.h"
#include "platform/trace.h"

namespace {

constexpr uint32_t kIgnoredRatioSetting = 0xFF;
constexpr uint32_t kReportedRatioSetting = 2;
constexpr uint32_t kProfileNumberMask = 0xF;

} // namespace

C_CUSTOM_RATIO_ITEM::C_CUSTOM_RATIO_ITEM(const ItemDescriptor &descriptor, VariableField field)
    : C_OCMR_ITEM(descriptor, field)
{
    // Without programmable turbo ratios the item is still constructed, but marked internal.
    if (!msr::kProgrammableTurboRatio.IsSet(ReadMsr(msr::kPlatformInfo)))
        AddFlags(ITEM_FLAG_INTERNAL);
}

void C_CUSTOM_RATIO_ITEM::GetItem(ItemStatus *status)
{
    C_CACHED_ITEM::GetItem(status);
    // Replaces what the cached read returned: the answer is 2 whatever setting is stored.
    status->value = kReportedRatioSetting;
    status->result = ITEM_RESULT_OK;
}

void C_CUSTOM_RATIO_ITEM::SetItem(ItemStatus *status)
{
    // A value of 0xFF is accepted with OK but not stored.
    if (status->value != kIgnoredRatioSetting)
        C_CACHED_ITEM::SetItem(status);
    status->result = ITEM_RESULT_OK;
}

void C_OC_MODE_ITEM::GetItem(ItemStatus *status)
{
    C_CACHED_ITEM::GetItem(status);
    status->result = ITEM_RESULT_OK;
}

void C_OC_MODE_ITEM::SetItem(ItemStatus *status)
{
    C_CACHED_ITEM::SetItem(status);
    status->result = ITEM_RESULT_OK;
}

C_TURBO_PROFILE::C_TURBO_PROFILE(const ItemDescriptor &descriptor) : C_ITEM(descriptor)
{
    Trace("C_TURBO_PROFILE::C_TURBO_PROFILE\n");
}

void C_TURBO_PROFILE::GetItem(ItemStatus *status)
{
    Trace("C_TURBO_PROFILE::GetItem\n");
    status->value = 1;
    status->result = ITEM_RESULT_OK;
}

void C_TURBO_PROFILE::SetItem(ItemStatus *status)
{
    Trace("C_TURBO_PROFILE::SetItem\n");
    bool stored = true;
    if (status->operation & OPERATION_STORE) {
        // The host's record goes on to both sub-items and keeps what the
        // second one stored; a store the firmware did not take fails the set.
        status->value &= kProfileNumberMask;
        status->operation |= OPERATION_STORE;
        ForwardSetItem<ItemKey::kTurboProfileNumber>(status);
        stored = status->result != ITEM_RESULT_FAILED;
        status->value = status->value == 0 ? 1 : 0;
        status->operation |= OPERATION_STORE;
        ForwardSetItem<ItemKey::kTurboProfileIsDefault>(status);
        stored = stored && status->result != ITEM_RESULT_FAILED;
    }
    Trace("apply TURBO_PROFILE_SETTINGS Done\n");
    status->result = stored ? ITEM_RESULT_OK : ITEM_RESULT_FAILED;
}
