// The "SICF" merge, the "BSA_" carry-over, the tag block search and the
// block checksum on plain buffers: bounds, record order, padding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "romwriter/bsa_carry_over.h"
#include "romwriter/flash_requests.h"
#include "romwriter/image_checks.h"
#include "romwriter/sicf_merge.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace record_walks_test {

namespace {

// Feeds hand-built buffers to the merge, the carry-over, the tag search and the checksum, with no
// board or fresh process needed. The merge tests build both areas with one helper, so an expected
// result is simply another area with the records in their final order. Cases that must not apply
// compare the whole image with a copy taken before the call, which shows that a refusal leaves no
// partial change behind.
constexpr uint32_t kAreaSize = 0x4000;

void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// An area with an 8-byte header and the records given (signature, data).
std::vector<uint8_t> Area(const std::string &header, const std::vector<std::pair<std::string, std::string>> &records)
{
    // The 0xFF fill doubles as the end marker: the walk stops at the first signature that reads
    // 0xFFFFFFFF, so no explicit terminator is written.
    std::vector<uint8_t> area(kAreaSize, 0xFF);
    std::memcpy(area.data(), header.data(), 8);
    size_t at = 8;
    for (const auto &[signature, data] : records) {
        std::memcpy(&area[at], signature.data(), 4);
        Put32(area, at + 4, uint32_t(data.size()));
        std::memcpy(&area[at + 8], data.data(), data.size());
        // Data is padded to four bytes while the length field keeps the true size: "12345" stores
        // 5 and takes 8, so its record spans 16 bytes.
        const size_t padded = (data.size() + 3) & ~size_t(3);
        // Padding is zero, not 0xFF, so a merge that drops or re-creates padding shows up in the
        // comparison.
        std::fill(area.begin() + long(at + 8 + data.size()), area.begin() + long(at + 8 + padded), 0);
        at += 8 + padded;
    }
    return area;
}

// The result is written over the image's area, with scratch as working space. The installed "SICF"
// record and the image's own "CCCC" record both disappear. The new record starts at 36: 8 for the
// header, 16 for "AAAA" and 12 for "BBBB".
TEST(SicfMerge, KeepsInstalledRecordsAndAppendsTheImagesSicfRecord)
{
    const auto installed = Area("INSTHDR!", {{"AAAA", "12345"}, {"SICF", "old"}, {"BBBB", "xy"}});
    auto image = Area("IMAGEHDR", {{"CCCC", "zz"}, {"SICF", "new-data"}});
    std::vector<uint8_t> scratch(kAreaSize);
    ASSERT_TRUE(MergeSicfArea(installed.data(), image.data(), scratch.data(), kAreaSize));
    // Installed header, its non-SICF records (padding kept), then the
    // image's SICF record; the rest erased.
    const auto expected = Area("INSTHDR!", {{"AAAA", "12345"}, {"BBBB", "xy"}, {"SICF", "new-data"}});
    EXPECT_EQ(image, expected);
}

TEST(SicfMerge, DoesNotApplyWithoutAnSicfRecordInTheImage)
{
    const auto installed = Area("INSTHDR!", {{"SICF", "old"}});
    // A SICF signature behind the end marker is not a record.
    auto image = Area("IMAGEHDR", {{"CCCC", "zz"}});
    // The only record ends at 20, where the erased marker stands; this signature sits at 28, eight
    // bytes behind it.
    std::memcpy(&image[8 + 12 + 8], "SICF", 4);
    const auto before = image;
    std::vector<uint8_t> scratch(kAreaSize);
    EXPECT_EQ(FindSicfRecord(image.data(), kAreaSize), -1);
    EXPECT_FALSE(MergeSicfArea(installed.data(), image.data(), scratch.data(), kAreaSize));
    EXPECT_EQ(image, before);
}

TEST(SicfMerge, RecordReachingPastTheAreaEndsTheWalk)
{
    auto image = Area("IMAGEHDR", {{"CCCC", "zz"}});
    Put32(image, 8 + 4, 0x7FFFFFF0); // the first record claims more than the area
    // Placed at 20, where the walk would arrive if it ignored the claimed length and used the true
    // one.
    std::memcpy(&image[8 + 12], "SICF", 4);
    EXPECT_EQ(FindSicfRecord(image.data(), kAreaSize), -1);
    // A length whose padding would wrap 32 bits does not wrap.
    Put32(image, 8 + 4, 0xFFFFFFFE);
    EXPECT_EQ(FindSicfRecord(image.data(), kAreaSize), -1);
}

TEST(SicfMerge, RecordThatNoLongerFitsBehindTheInstalledRecordsDoesNotApply)
{
    // Each area is valid alone, but the merged one would need 8 + 0x3008 + 0x2008 = 0x5018 bytes,
    // more than 0x4000.
    const auto installed = Area("INSTHDR!", {{"AAAA", std::string(0x3000, 'a')}});
    auto image = Area("IMAGEHDR", {{"SICF", std::string(0x2000, 's')}});
    const auto before = image;
    std::vector<uint8_t> scratch(kAreaSize);
    EXPECT_FALSE(MergeSicfArea(installed.data(), image.data(), scratch.data(), kAreaSize));
    EXPECT_EQ(image, before);
}

constexpr uint32_t kRegionSize = 0x40000;

struct BsaCase {
    const char *name;
    uint32_t installedAt, installedLength;
    uint32_t imageAt, imageLength;
    bool carried;
};

// At kRegionSize - 12 the signature and length fit, but only 4 of the 16 data bytes do; at
// kRegionSize - 6 only half the length field is left. The huge length makes a 32-bit end wrap:
// 0x100 + 8 + 0xFFFFFFF0 gives 0xF8, which would seem to lie inside the region. The odd offset
// 0x2003 shows that the search is not aligned.
constexpr BsaCase kBsaCases[] = {
    {"equal lengths", 0x100, 16, 0x2003, 16, true},
    {"lengths differ", 0x100, 16, 0x200, 17, false},
    {"data past the region", kRegionSize - 12, 16, 0x200, 16, false},
    {"length field cut by the region end", kRegionSize - 6, 16, 0x200, 16, false},
    {"huge length", 0x100, 0xFFFFFFF0, 0x200, 0xFFFFFFF0, false},
};

TEST(BsaCarryOver, CopiesTheInstalledDataOnlyWhenLengthsMatchAndFit)
{
    for (const BsaCase &c : kBsaCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> installed(kRegionSize, 0x11);
        std::vector<uint8_t> image(kRegionSize, 0x22);
        auto place = [](std::vector<uint8_t> &region, uint32_t at, uint32_t length, uint8_t fill) {
            std::memcpy(&region[at], "BSA_", std::min<size_t>(4, kRegionSize - at));
            if (at + 8 <= kRegionSize)
                Put32(region, at + 4, length);
            // Counted in 64 bits and clipped to the region, so the huge length neither wraps nor
            // writes past the buffer.
            for (uint64_t i = at + 8; i < std::min<uint64_t>(uint64_t(at) + 8 + length, kRegionSize); ++i)
                region[size_t(i)] = fill;
        };
        place(installed, c.installedAt, c.installedLength, 0xAB);
        place(image, c.imageAt, c.imageLength, 0xCD);
        auto expected = image;
        if (c.carried)
            std::memcpy(&expected[c.imageAt + 8], &installed[c.installedAt + 8], c.installedLength);
        EXPECT_EQ(CarryBsaBlock(installed.data(), image.data(), kRegionSize), c.carried);
        EXPECT_TRUE(image == expected);
    }
}

TEST(TagBlock, FoundOnlyWithAllNineBytesInsideTheWindow)
{
    std::vector<uint8_t> window(0x1000, 0);
    std::memcpy(&window[0x1000 - 8], "$BOOTEFI", 8); // cut by the window's end
    EXPECT_EQ(FindTagBlock(window.data(), uint32_t(window.size())), nullptr);
    std::memcpy(&window[0x333], "$BOOTEFI$", 9);
    std::memcpy(&window[0x555], "$BOOTEFI$", 9);
    EXPECT_EQ(FindTagBlock(window.data(), uint32_t(window.size())), window.data() + 0x333);
}

// Words are little-endian: 0xFFFFFFFF + 2 wraps to 1, and the last word makes it 0x80000001 before
// the complement. With a length of 7 only the first word is summed, so the result is 0.
TEST(BlockChecksum, IsTheOnesComplementOfTheWrappingWordSum)
{
    std::vector<uint8_t> block(4096, 0);
    EXPECT_EQ(BlockChecksum(block.data(), 4096), 0xFFFFFFFFu);
    Put32(block, 0, 0xFFFFFFFF);
    Put32(block, 4, 2); // wraps to 1
    block[4095] = 0x80;  // last word 0x80000000
    EXPECT_EQ(BlockChecksum(block.data(), 4096), ~0x80000001u);
    // Only whole words count.
    EXPECT_EQ(BlockChecksum(block.data(), 7), ~0xFFFFFFFFu);
}

} // namespace

} // namespace record_walks_test
