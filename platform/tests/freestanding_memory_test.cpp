// The Windows modules' memcpy, built here under another name: every byte
// of the range copied and none beside it, at every misalignment of either
// side, and nothing read past a source that ends where its mapping ends.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/tests/guarded_bytes.h"

#define memcpy FreestandingMemcpy
#include "platform/freestanding_memory.cpp"
#undef memcpy

namespace {

constexpr uint32_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 65, 200};

TEST(FreestandingMemcpy, CopiesExactlyTheRangeAtEveryAlignment)
{
    for (uint32_t fromMisalign = 0; fromMisalign < 8; ++fromMisalign) {
        for (uint32_t toMisalign = 0; toMisalign < 8; ++toMisalign) {
            for (uint32_t n : kLengths) {
                std::vector<uint8_t> source(n + 16);
                for (size_t i = 0; i < source.size(); ++i)
                    source[i] = uint8_t(i * 7 + 1);
                std::vector<uint8_t> target(n + 16, 0xEE);
                EXPECT_EQ(FreestandingMemcpy(target.data() + toMisalign, source.data() + fromMisalign, n),
                          target.data() + toMisalign);
                for (uint32_t i = 0; i < target.size(); ++i) {
                    const bool inside = i >= toMisalign && i < toMisalign + n;
                    ASSERT_EQ(target[i], inside ? source[fromMisalign + i - toMisalign] : 0xEE)
                        << "from +" << fromMisalign << " to +" << toMisalign << " n " << n << " byte " << i;
                }
            }
        }
    }
}

TEST(FreestandingMemcpy, ReadsNothingPastTheEndOfTheSource)
{
    GuardedBytes source;
    for (uint32_t n : kLengths) {
        const uint8_t *from = source.EndingAtGuard(n);
        std::vector<uint8_t> target(n + 3);
        FreestandingMemcpy(target.data() + 3, from, n);
        EXPECT_EQ(std::vector<uint8_t>(target.begin() + 3, target.end()), std::vector<uint8_t>(from, from + n));
    }
}

} // namespace
