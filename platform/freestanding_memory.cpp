// memcpy for the Windows modules, which link no C library: the compiler
// emits calls to it for copies of records (boardctl32.dll has one; the
// update libraries none). Built with -fno-builtin and without loop-to-call
// rewriting (see platform/CMakeLists.txt), so its loop does not become a
// call to itself. Whole words at a time, bytes only at the end.
#include <stddef.h>
#include <stdint.h>

#include "platform/whole_words.h"

extern "C" void *memcpy(void *destination, const void *source, size_t n)
{
    auto *to = static_cast<uint8_t *>(destination);
    const auto *from = static_cast<const uint8_t *>(source);
    size_t i = 0;
    for (; n - i >= words::kSize; i += words::kSize)
        words::Store(to + i, words::Load(from + i));
    for (; i < n; ++i)
        to[i] = from[i];
    return destination;
}
