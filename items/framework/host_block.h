// A view of the data block of one host call (ItemStatus data and length).
// Every access stays inside both the caller's length and the block's own
// size for the item; a null block has no bytes. Words are 32-bit little-
// endian at any alignment; lists end at the word 0xFFFFFFFF.
#ifndef ITEMS_FRAMEWORK_HOST_BLOCK_H
#define ITEMS_FRAMEWORK_HOST_BLOCK_H

#include <stdint.h>

#include "include/itemhub.h"

inline constexpr uint32_t kBlockTerminator = 0xFFFFFFFF;

struct KeyValue {
    uint32_t key;
    uint32_t value;
};

class HostBlock {
public:
    // blockSize: the largest block the item reads or writes.
    HostBlock(ItemStatus *status, uint32_t blockSize);

    bool IsNull() const { return bytes_ == nullptr; }
    // Bytes that may be touched: the smaller of length and the block's size.
    uint32_t Size() const { return size_; }
    // Whole 32-bit words inside Size().
    uint32_t WordCount() const { return size_ / 4; }
    bool Fits(uint32_t byteCount) const { return byteCount <= size_; }

    bool ReadByte(uint32_t offset, uint8_t *value) const;
    bool WriteByte(uint32_t offset, uint8_t value) const;
    bool ReadWord(uint32_t index, uint32_t *value) const;
    bool WriteWord(uint32_t index, uint32_t value) const;

    // Words before the first terminator (or all words when none comes
    // first), at most maxWords.
    uint32_t ListLength(uint32_t maxWords = 0xFFFFFFFF) const;

    // Key/value pairs from the start: pair i is words 2i and 2i + 1. The
    // walk ends at a terminator key or where a whole pair no longer fits.
    class PairWalk {
    public:
        explicit PairWalk(const HostBlock &block) : block_(block) {}
        bool Next(KeyValue *pair);

    private:
        const HostBlock &block_;
        uint32_t next_ = 0;
        bool ended_ = false;
    };
    PairWalk Pairs() const { return PairWalk(*this); }

    // A reply of byteCount bytes: when it fits, copies them, sets length to
    // byteCount and answers ITEM_RESULT_OK; otherwise copies nothing, keeps
    // length and answers ITEM_RESULT_BUFFER_TOO_SMALL.
    void Reply(const void *bytes, uint32_t byteCount) const;
    // Sets the record's length (bytes written by word and byte writes).
    void SetLength(uint32_t byteCount) const { status_->length = byteCount; }

private:
    ItemStatus *status_;
    uint8_t *bytes_;
    uint32_t size_;
};

#endif
