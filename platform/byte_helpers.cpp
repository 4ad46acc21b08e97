#include "platform/byte_helpers.h"

#include "platform/whole_words.h"

using words::kSize;

uint32_t WideStringLength(const char16_t *text)
{
    uint32_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

uint32_t CompareBytes(const void *left, const void *right, uint32_t n)
{
    const uint8_t *a = static_cast<const uint8_t *>(left);
    const uint8_t *b = static_cast<const uint8_t *>(right);
    uint32_t i = 0;
    // Four words at a time while they are equal; the word loop below then
    // finds the difference in a group that has one.
    for (; n - i >= 4 * kSize; i += 4 * kSize) {
        const words::Word differ = (words::Load(a + i) ^ words::Load(b + i)) |
                                   (words::Load(a + i + kSize) ^ words::Load(b + i + kSize)) |
                                   (words::Load(a + i + 2 * kSize) ^ words::Load(b + i + 2 * kSize)) |
                                   (words::Load(a + i + 3 * kSize) ^ words::Load(b + i + 3 * kSize));
        if (differ != 0)
            break;
    }
    for (; n - i >= kSize; i += kSize) {
        const words::Word differ = words::Load(a + i) ^ words::Load(b + i);
        if (differ != 0)
            return i + words::FirstByte(differ) + 1;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return i + 1;
    }
    return 0;
}

namespace {

// The copy element by element, last first: 32-bit words when both
// addresses and n are multiples of 4, bytes otherwise.
void CopyElements(uint8_t *to, const uint8_t *from, uint32_t n)
{
    const uintptr_t alignment = reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(from) | n;
    if ((alignment & 3) == 0) {
        uint32_t *toWords = reinterpret_cast<uint32_t *>(to);
        const uint32_t *fromWords = reinterpret_cast<const uint32_t *>(from);
        for (uint32_t i = n / 4; i > 0; --i)
            toWords[i - 1] = fromWords[i - 1];
        return;
    }
    for (uint32_t i = n; i > 0; --i)
        to[i - 1] = from[i - 1];
}

} // namespace

WITH_SSE2 void CopyBytes(void *destination, const void *source, uint32_t n)
{
    uint8_t *to = static_cast<uint8_t *>(destination);
    const uint8_t *from = static_cast<const uint8_t *>(source);
    // A destination that begins below the source and runs into it sees the
    // last-first order element by element: keep that order exactly there.
    const uintptr_t toAt = reinterpret_cast<uintptr_t>(to), fromAt = reinterpret_cast<uintptr_t>(from);
    if (toAt < fromAt && fromAt - toAt < n) {
        CopyElements(to, from, n);
        return;
    }
    // Otherwise whole blocks from the end give the same bytes: every block
    // is read before anything above it is written.
    using Block = words::UnalignedBlock;
    constexpr uint32_t kBlock = words::kBlockSize;
    uint32_t i = n;
    for (; i >= 4 * kBlock; i -= 4 * kBlock) {
        const words::Block b3 = *reinterpret_cast<const Block *>(from + i - kBlock);
        const words::Block b2 = *reinterpret_cast<const Block *>(from + i - 2 * kBlock);
        const words::Block b1 = *reinterpret_cast<const Block *>(from + i - 3 * kBlock);
        const words::Block b0 = *reinterpret_cast<const Block *>(from + i - 4 * kBlock);
        *reinterpret_cast<Block *>(to + i - kBlock) = b3;
        *reinterpret_cast<Block *>(to + i - 2 * kBlock) = b2;
        *reinterpret_cast<Block *>(to + i - 3 * kBlock) = b1;
        *reinterpret_cast<Block *>(to + i - 4 * kBlock) = b0;
    }
    for (; i >= kSize; i -= kSize)
        words::Store(to + i - kSize, words::Load(from + i - kSize));
    for (; i > 0; --i)
        to[i - 1] = from[i - 1];
}

void FillBytes(void *destination, uint8_t value, uint32_t n)
{
    uint8_t *to = static_cast<uint8_t *>(destination);
    const words::Word filled = words::Broadcast(value);
    uint32_t i = n;
    for (; i >= kSize; i -= kSize)
        words::Store(to + i - kSize, filled);
    for (; i > 0; --i)
        to[i - 1] = value;
}
