#include "items/framework/host_block.h"

#include <stdint.h>
#include <string.h>

#include "platform/little_endian.h"

HostBlock::HostBlock(ItemStatus *status, uint32_t blockSize)
    : status_(status), bytes_(reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(status->data))),
      size_(bytes_ == nullptr ? 0 : (status->length < blockSize ? status->length : blockSize))
{
}

bool HostBlock::ReadByte(uint32_t offset, uint8_t *value) const
{
    if (offset >= size_)
        return false;
    *value = bytes_[offset];
    return true;
}

bool HostBlock::WriteByte(uint32_t offset, uint8_t value) const
{
    if (offset >= size_)
        return false;
    bytes_[offset] = value;
    return true;
}

bool HostBlock::ReadWord(uint32_t index, uint32_t *value) const
{
    if (index >= WordCount())
        return false;
    *value = LoadU32(bytes_ + index * 4);
    return true;
}

bool HostBlock::WriteWord(uint32_t index, uint32_t value) const
{
    if (index >= WordCount())
        return false;
    StoreU32(bytes_ + index * 4, value);
    return true;
}

uint32_t HostBlock::ListLength(uint32_t maxWords) const
{
    uint32_t count = 0;
    uint32_t word = 0;
    while (count < maxWords && ReadWord(count, &word) && word != kBlockTerminator)
        ++count;
    return count;
}

bool HostBlock::PairWalk::Next(KeyValue *pair)
{
    if (ended_)
        return false;
    // The pair is read into a local, so the caller's pair stays unchanged when the walk ends.
    KeyValue read{};
    if (!block_.ReadWord(next_, &read.key) || read.key == kBlockTerminator ||
        !block_.ReadWord(next_ + 1, &read.value)) {
        ended_ = true;
        return false;
    }
    next_ += 2;
    *pair = read;
    return true;
}

void HostBlock::Reply(const void *bytes, uint32_t byteCount) const
{
    if (!Fits(byteCount)) {
        status_->result = ITEM_RESULT_BUFFER_TOO_SMALL;
        return;
    }
    // An empty reply fits even a null block, so memcpy is skipped rather than given a null
    // pointer.
    if (byteCount != 0)
        memcpy(bytes_, bytes, byteCount);
    status_->length = byteCount;
    status_->result = ITEM_RESULT_OK;
}
