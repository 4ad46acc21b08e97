// memcpy, memmove, memset and memcmp for the Windows modules, which link no
// C library: the compiler emits calls to them for copies and fills of
// records. Built with -fno-builtin and without loop-to-call rewriting (see
// platform/CMakeLists.txt), so none of these loops becomes a call to itself.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void *memcpy(void *destination, const void *source, size_t n)
{
    auto *to = static_cast<uint8_t *>(destination);
    const auto *from = static_cast<const uint8_t *>(source);
    for (size_t i = 0; i < n; ++i)
        to[i] = from[i];
    return destination;
}

void *memmove(void *destination, const void *source, size_t n)
{
    auto *to = static_cast<uint8_t *>(destination);
    const auto *from = static_cast<const uint8_t *>(source);
    // Overlapping ranges: copy from the end when the destination lies
    // behind the source.
    if (reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(from) < n) {
        for (size_t i = n; i != 0; --i)
            to[i - 1] = from[i - 1];
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
    return destination;
}

void *memset(void *destination, int value, size_t n)
{
    auto *to = static_cast<uint8_t *>(destination);
    for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<uint8_t>(value);
    return destination;
}

int memcmp(const void *left, const void *right, size_t n)
{
    const auto *a = static_cast<const uint8_t *>(left);
    const auto *b = static_cast<const uint8_t *>(right);
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}
}
