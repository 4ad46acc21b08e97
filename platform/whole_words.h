// Whole machine words at any byte address, for the byte helpers and the
// Windows modules' memory functions: copies, compares, fills and searches
// a word at a time instead of a byte at a time, with no call into a C
// library. x86 loads and stores words at any alignment; the type below
// tells the compiler so, and that it may alias any other object.
#ifndef PLATFORM_WHOLE_WORDS_H
#define PLATFORM_WHOLE_WORDS_H

#include <stdint.h>

namespace words {

using Word = uintptr_t;
inline constexpr uint32_t kSize = sizeof(Word);

typedef Word __attribute__((may_alias, aligned(1))) UnalignedWord;

inline Word Load(const void *at)
{
    return *static_cast<const UnalignedWord *>(at);
}

inline void Store(void *at, Word value)
{
    *static_cast<UnalignedWord *>(at) = value;
}

// The byte value in every byte of a word.
constexpr Word Broadcast(uint8_t value)
{
    return ~Word{0} / 0xFF * value;
}

inline constexpr Word kLowSevenBits = Broadcast(0x7F);

// 0x80 in each byte of value that is zero, 0 in every other byte. Exact:
// no carry runs from one byte into the next.
constexpr Word ZeroBytes(Word value)
{
    return ~(((value & kLowSevenBits) + kLowSevenBits) | value | kLowSevenBits);
}

// Index (in memory order, little-endian) of the lowest byte whose bits
// are set in mask; mask is not 0.
inline uint32_t FirstByte(Word mask)
{
    if constexpr (sizeof(Word) == 8)
        return uint32_t(__builtin_ctzll(static_cast<unsigned long long>(mask))) / 8;
    else
        return uint32_t(__builtin_ctz(static_cast<unsigned>(mask))) / 8;
}

// Sixteen bytes at once, through the SSE2 registers that every processor
// of this board has; the 32-bit build enables them only in the functions
// marked WITH_SSE2. Used through pointers only: a vector argument or result
// would change the 32-bit calling convention.
typedef uint8_t Block __attribute__((vector_size(16)));
typedef Block __attribute__((may_alias, aligned(1))) UnalignedBlock;
inline constexpr uint32_t kBlockSize = 16;

} // namespace words

#if defined(__i386__)
#define WITH_SSE2 __attribute__((target("sse2")))
#else
#define WITH_SSE2
#endif

namespace words {

// Bit i set where byte i of a comparison's result is set (its top bit).
typedef char ByteLanes __attribute__((vector_size(16)));
template <typename Lanes> WITH_SSE2 inline uint32_t LaneMask(const Lanes &lanes)
{
    return uint32_t(__builtin_ia32_pmovmskb128((ByteLanes)lanes));
}

} // namespace words

#endif
