#include "items/framework/item_model.h"

C_ITEM::C_ITEM(const ItemDescriptor &descriptor) : descriptor_(descriptor)
{
}

bool C_ITEM::SetMinimum(int32_t minimum)
{
    if (!MinimumFits(minimum))
        return false;
    // The word also carries a scale code outside the value bits, so it is taken from the old word
    // and packed in again.
    descriptor_.minimum = MinimumWord(minimum, ScaleOf(descriptor_.minimum));
    return true;
}

void C_ITEM::Describe(ItemDescriptor *descriptor)
{
    *descriptor = descriptor_;
}

void C_ITEM::GetItem(ItemStatus *status)
{
    status->result = ITEM_RESULT_UNSUPPORTED;
}

void C_ITEM::SetItem(ItemStatus *status)
{
    status->result = ITEM_RESULT_UNSUPPORTED;
}

C_CONST_ITEM::C_CONST_ITEM(const ItemDescriptor &descriptor, uint32_t constant)
    : C_ITEM(descriptor), constant_(constant)
{
}

void C_CONST_ITEM::GetItem(ItemStatus *status)
{
    status->value = constant_;
    status->result = ITEM_RESULT_OK;
}

void C_CONST_ITEM::SetItem(ItemStatus *status)
{
    status->result = ITEM_RESULT_UNSUPPORTED;
}

C_VALUE_ITEM::C_VALUE_ITEM(const ItemDescriptor &descriptor) : C_ITEM(descriptor)
{
}

void C_VALUE_ITEM::GetItem(ItemStatus *status)
{
    status->value = GetDefault();
    status->result = ITEM_RESULT_OK;
}

void C_VALUE_ITEM::SetItem(ItemStatus *status)
{
    status->result = ITEM_RESULT_UNSUPPORTED;
}

C_CACHED_ITEM::C_CACHED_ITEM(const ItemDescriptor &descriptor) : C_ITEM(descriptor), cache_(kEmpty)
{
}

void C_CACHED_ITEM::GetItem(ItemStatus *status)
{
    if (cache_ == kEmpty) {
        // The storage writes straight into the record; a stored 0xFFFFFFFF
        // is indistinguishable from an empty cache and is read again next time.
        ReadValue(&status->value);
        cache_ = status->value;
    }
    status->value = cache_;
    status->result = ITEM_RESULT_OK;
    if (cache_ == GetDefault())
        status->result |= ITEM_RESULT_DEFAULT;
}

void C_CACHED_ITEM::SetItem(ItemStatus *status)
{
    // The cache takes the value only once the storage holds it.
    if ((status->operation & OPERATION_STORE) != 0) {
        if (WriteValue(status->value) != 0) {
            status->result = ITEM_RESULT_FAILED;
            return;
        }
        cache_ = status->value;
    }
    status->result = ITEM_RESULT_OK;
}

// Without an override the cache stays empty, and each get asks again and answers 0xFFFFFFFF.
void C_CACHED_ITEM::ReadValue(uint32_t *value)
{
    *value = kEmpty;
}

uint32_t C_CACHED_ITEM::WriteValue(uint32_t)
{
    return 0;
}

ItemStatus *HostGetItem(C_ITEM *item, ItemStatus *status)
{
    // An item that returns without writing a result is thereby reported as not handled, rather
    // than with whatever the caller left there.
    status->result = ITEM_RESULT_NOT_HANDLED;
    item->GetItem(status);
    return status;
}

ItemStatus *HostSetItem(C_ITEM *item, ItemStatus *status)
{
    status->result = ITEM_RESULT_NOT_HANDLED;
    item->SetItem(status);
    return status;
}
