#include "platform/byte_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

TEST(WideStringLength, CountsUpToTheNul)
{
    const char16_t empty[] = {0};
    const char16_t setup[] = {'S', 'e', 't', 'u', 'p', 0, 'x', 0};
    EXPECT_EQ(WideStringLength(empty), 0u);
    EXPECT_EQ(WideStringLength(setup), 5u);
}

TEST(CompareBytes, ReportsOneBasedPositionOfFirstDifference)
{
    const uint8_t a[] = {1, 2, 3, 4};
    const uint8_t b[] = {1, 2, 9, 9};
    EXPECT_EQ(CompareBytes(a, a, 4), 0u);
    EXPECT_EQ(CompareBytes(a, b, 4), 3u);
    EXPECT_EQ(CompareBytes(a, b, 2), 0u);
    EXPECT_EQ(CompareBytes(a, b, 0), 0u);
}

TEST(CopyBytes, CopiesAlignedAndUnalignedBlocks)
{
    alignas(4) std::array<uint8_t, 16> source{};
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);

    for (uint32_t offset : {0u, 1u}) {
        for (uint32_t n : {0u, 3u, 8u, 12u}) {
            alignas(4) std::array<uint8_t, 20> target;
            target.fill(0xEE);
            CopyBytes(target.data() + offset, source.data() + offset, n);
            for (uint32_t i = 0; i < target.size(); ++i) {
                const bool inside = i >= offset && i < offset + n;
                EXPECT_EQ(target[i], inside ? source[i] : 0xEE)
                    << "offset " << offset << " n " << n << " byte " << i;
            }
        }
    }
}

TEST(CopyBytes, OverlapShowsTheLastToFirstOrder)
{
    // Copying one byte up within the same buffer works only when the copy
    // runs from the end, which is the order callers rely on.
    uint8_t bytes[] = {1, 2, 3, 4, 5, 0};
    CopyBytes(bytes + 1, bytes, 5);
    const uint8_t expected[] = {1, 1, 2, 3, 4, 5};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

TEST(FillBytes, FillsExactlyNBytes)
{
    uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};
    FillBytes(bytes + 1, 0xA5, 4);
    const uint8_t expected[] = {0, 0xA5, 0xA5, 0xA5, 0xA5, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof bytes), 0);
}

} // namespace
