// memcpy, memmove, memset and memcmp for the Windows modules, which link no
// C library: the compiler emits calls to them for copies and fills of
// records. Built with -fno-builtin and without loop-to-call rewriting (see
// platform/CMakeLists.txt), so none of these loops becomes a call to itself.
// Whole words at a time, bytes only at the ends.
#include <stddef.h>
#include <stdint.h>

#include "platform/whole_words.h"

namespace {

using words::kSize;

void CopyForward(uint8_t *to, const uint8_t *from, size_t n)
{
    size_t i = 0;
    for (; n - i >= kSize; i += kSize)
        words::Store(to + i, words::Load(from + i));
    for (; i < n; ++i)
        to[i] = from[i];
}

void CopyBackward(uint8_t *to, const uint8_t *from, size_t n)
{
    size_t i = n;
    for (; i >= kSize; i -= kSize)
        words::Store(to + i - kSize, words::Load(from + i - kSize));
    for (; i > 0; --i)
        to[i - 1] = from[i - 1];
}

} // namespace

extern "C" {

void *memcpy(void *destination, const void *source, size_t n)
{
    CopyForward(static_cast<uint8_t *>(destination), static_cast<const uint8_t *>(source), n);
    return destination;
}

void *memmove(void *destination, const void *source, size_t n)
{
    auto *to = static_cast<uint8_t *>(destination);
    const auto *from = static_cast<const uint8_t *>(source);
    // Overlapping ranges: copy from the end when the destination lies
    // behind the source.
    if (reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from) < n)
        CopyBackward(to, from, n);
    else
        CopyForward(to, from, n);
    return destination;
}

void *memset(void *destination, int value, size_t n)
{
    auto *to = static_cast<uint8_t *>(destination);
    const words::Word filled = words::Broadcast(static_cast<uint8_t>(value));
    size_t i = 0;
    for (; n - i >= kSize; i += kSize)
        words::Store(to + i, filled);
    for (; i < n; ++i)
        to[i] = static_cast<uint8_t>(value);
    return destination;
}

int memcmp(const void *left, const void *right, size_t n)
{
    const auto *a = static_cast<const uint8_t *>(left);
    const auto *b = static_cast<const uint8_t *>(right);
    size_t i = 0;
    for (; n - i >= kSize; i += kSize) {
        const words::Word differ = words::Load(a + i) ^ words::Load(b + i);
        if (differ != 0) {
            i += words::FirstByte(differ);
            return a[i] < b[i] ? -1 : 1;
        }
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
}
