#include "platform/byte_helpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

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

// The helpers copy, compare and fill whole words; these cases check them
// against the element-by-element order they stand for, at every start
// misalignment and at lengths around the word and block sizes.
constexpr uint32_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200};

std::vector<uint8_t> Numbered(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// The copy as the last-first element order defines it.
void ReferenceCopy(uint8_t *to, const uint8_t *from, uint32_t n)
{
    const uintptr_t alignment = reinterpret_cast<uintptr_t>(to) | reinterpret_cast<uintptr_t>(from) | n;
    const uint32_t element = (alignment & 3) == 0 ? 4 : 1;
    for (uint32_t i = n; i >= element; i -= element) {
        uint8_t held[4];
        std::memcpy(held, from + i - element, element);
        std::memcpy(to + i - element, held, element);
    }
}

TEST(CopyBytes, MatchesTheLastFirstOrderAtEveryAlignmentAndOverlap)
{
    // Distances of destination from source in one buffer: apart, and
    // overlapping from above and from below by less than a word and by more
    // than a block.
    const long distances[] = {-300, -70, -17, -8, -5, -1, 1, 3, 4, 8, 13, 64, 67, 300};
    for (long distance : distances) {
        for (uint32_t misalign = 0; misalign < 8; ++misalign) {
            for (uint32_t n : kLengths) {
                std::vector<uint8_t> got = Numbered(1024), want = got;
                const size_t from = 400 + misalign;
                const size_t to = size_t(long(from) + distance);
                CopyBytes(got.data() + to, got.data() + from, n);
                ReferenceCopy(want.data() + to, want.data() + from, n);
                ASSERT_EQ(got, want) << "distance " << distance << " misalign " << misalign << " n " << n;
            }
        }
    }
}

TEST(CompareBytes, FindsTheFirstDifferenceAtEveryPosition)
{
    for (uint32_t misalign = 0; misalign < 8; ++misalign) {
        for (uint32_t n : kLengths) {
            const std::vector<uint8_t> left = Numbered(n + 8);
            EXPECT_EQ(CompareBytes(left.data() + misalign, left.data() + misalign, n), 0u);
            for (uint32_t at = 0; at < n; ++at) {
                std::vector<uint8_t> right = left;
                right[misalign + at] ^= 0x40;
                // A second difference further on must not be the one reported.
                if (at + 9 < n)
                    right[misalign + at + 9] ^= 0x01;
                ASSERT_EQ(CompareBytes(left.data() + misalign, right.data() + misalign, n), at + 1)
                    << "misalign " << misalign << " n " << n;
                ASSERT_EQ(CompareBytes(left.data() + misalign, right.data() + misalign, at), 0u)
                    << "the bytes before the difference are equal";
            }
        }
    }
}

TEST(FillBytes, FillsExactlyTheRangeAtEveryAlignment)
{
    for (uint32_t misalign = 0; misalign < 8; ++misalign) {
        for (uint32_t n : kLengths) {
            std::vector<uint8_t> bytes(n + 16, 0x11);
            FillBytes(bytes.data() + misalign, 0xC3, n);
            for (uint32_t i = 0; i < bytes.size(); ++i) {
                const bool inside = i >= misalign && i < misalign + n;
                ASSERT_EQ(bytes[i], inside ? 0xC3 : 0x11) << "misalign " << misalign << " n " << n << " byte " << i;
            }
        }
    }
}

} // namespace
