#include "items/cpu/avx_offset_item.h"

#include "chips/oc_mailbox.h"
#include "platform/trace.h"

namespace {

constexpr BitField kAvxOffset{5, 5};

// The data word of command 0x1A, or false when the exchange failed.
bool ReadAvxWord(uint32_t *word)
{
    const OcMailboxAnswer answer = ExchangeOcMailbox({OcCommand::kAvxOffset}, 0);
    if (!answer.Succeeded())
        return false;
    *word = answer.data;
    return true;
}

} // namespace

C_AVX_OFFSET_ITEM::C_AVX_OFFSET_ITEM(const ItemDescriptor &descriptor) : C_ITEM(descriptor)
{
    uint32_t word = 0;
    // The offset found at construction becomes the item's default; after a failed exchange
    // SetDefault is not called.
    if (ReadAvxWord(&word))
        SetDefault(uint32_t(kAvxOffset.Get(word)));
}

void C_AVX_OFFSET_ITEM::GetItem(ItemStatus *status)
{
    Trace("C_AVX_OFFSET_ITEM::GetItem\n");
    uint32_t word = 0;
    if (ReadAvxWord(&word))
        status->value = uint32_t(kAvxOffset.Get(word));
    status->result = ITEM_RESULT_OK;
}

void C_AVX_OFFSET_ITEM::SetItem(ItemStatus *status)
{
    Trace("C_AVX_OFFSET_ITEM::SetItem\n");
    if (status->value >= GetCount()) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    uint32_t word = 0;
    if (!ReadAvxWord(&word) || !kAvxOffset.Set(&word, status->value) ||
        !ExchangeOcMailbox({OcCommand::kAvxOffset}, word).Succeeded()) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    // The mailbox takes a data word of 0 for a read: an offset of 0 with the
    // word's other bits 0 is written only if the offset reads back as 0.
    uint32_t after = 0;
    if (word == 0 && (!ReadAvxWord(&after) || kAvxOffset.Get(after) != 0)) {
        status->result = ITEM_RESULT_FAILED;
        return;
    }
    status->result = ITEM_RESULT_OK;
}
