// The byte helpers at the edges their word loops must respect: a compare
// whose first difference shares its word with later ones, and a copy and a
// compare whose source ends exactly where its mapping ends (the next page
// cannot be read), at every misalignment and at lengths around the word
// and block sizes.
#include "platform/byte_helpers.h"

#include <gtest/gtest.h>


#include <cstdint>
#include <vector>

#include "platform/tests/guarded_bytes.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace byte_helpers_bounds_test {

namespace {

constexpr uint32_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200};

std::vector<uint8_t> Numbered(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// Every byte behind the first difference differs too, so each word that
// holds the first difference holds later ones: only the lowest of them is
// the answer.
TEST(CompareBytes, ReportsTheFirstOfSeveralDifferencesInOneWord)
{
    for (uint32_t misalign = 0; misalign < 8; ++misalign) {
        for (uint32_t n : kLengths) {
            const std::vector<uint8_t> left = Numbered(n + 8);
            for (uint32_t at = 0; at < n; ++at) {
                std::vector<uint8_t> right = left;
                for (uint32_t i = at; i < n; ++i)
                    right[misalign + i] ^= 0x40;
                ASSERT_EQ(CompareBytes(left.data() + misalign, right.data() + misalign, n), at + 1)
                    << "misalign " << misalign << " n " << n;
            }
        }
    }
}

TEST(CopyBytes, ReadsNothingPastTheEndOfTheSource)
{
    GuardedBytes source;
    for (uint32_t n : kLengths) {
        for (uint32_t misalign = 0; misalign < 8; ++misalign) {
            const uint8_t *from = source.EndingAtGuard(n);
            std::vector<uint8_t> to(n + 8, 0xEE);
            CopyBytes(to.data() + misalign, from, n);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(to[misalign + i], from[i]) << "n " << n << " misalign " << misalign;
        }
    }
}

TEST(CompareBytes, ReadsNothingPastTheEndOfEitherSide)
{
    GuardedBytes left, right;
    for (uint32_t n : kLengths) {
        const uint8_t *a = left.EndingAtGuard(n);
        uint8_t *b = right.EndingAtGuard(n);
        EXPECT_EQ(CompareBytes(a, b, n), 0u) << "n " << n;
        if (n > 0) {
            b[n - 1] ^= 0x01;
            EXPECT_EQ(CompareBytes(a, b, n), n) << "the last byte differs, n " << n;
            b[n - 1] ^= 0x01;
        }
        // The other side of a pair misaligned against it, the left one ending at its guard.
        std::vector<uint8_t> copy(a, a + n);
        copy.insert(copy.begin(), 3, 0);
        EXPECT_EQ(CompareBytes(a, copy.data() + 3, n), 0u) << "n " << n;
    }
}

} // namespace

} // namespace byte_helpers_bounds_test
