#include "platform/byte_helpers.h"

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
    for (uint32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return i + 1;
    }
    return 0;
}

void CopyBytes(void *destination, const void *source, uint32_t n)
{
    const uintptr_t alignment =
        reinterpret_cast<uintptr_t>(destination) | reinterpret_cast<uintptr_t>(source) | n;
    if ((alignment & 3) == 0) {
        uint32_t *to = static_cast<uint32_t *>(destination);
        const uint32_t *from = static_cast<const uint32_t *>(source);
        for (uint32_t i = n / 4; i > 0; --i)
            to[i - 1] = from[i - 1];
        return;
    }
    uint8_t *to = static_cast<uint8_t *>(destination);
    const uint8_t *from = static_cast<const uint8_t *>(source);
    for (uint32_t i = n; i > 0; --i)
        to[i - 1] = from[i - 1];
}

void FillBytes(void *destination, uint8_t value, uint32_t n)
{
    uint8_t *to = static_cast<uint8_t *>(destination);
    for (uint32_t i = n; i > 0; --i)
        to[i - 1] = value;
}
