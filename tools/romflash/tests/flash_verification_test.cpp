// The read-back comparison of the merged "SICF" area: records compared as
// the library walks them (header, then signature, length and padded data
// up to the erased end of the list), so bytes past that end do not count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/romflash/flash_verification.h"

namespace {

constexpr size_t kArea = 0x4000;

struct Record {
    std::string signature;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> Area(const std::vector<Record> &records, uint8_t headerByte = 0x11)
{
    std::vector<uint8_t> area(kArea, 0xFF);
    std::fill_n(area.begin(), 8, headerByte);
    size_t at = 8;
    for (const Record &r : records) {
        for (size_t i = 0; i < 4; ++i)
            area[at + i] = uint8_t(r.signature[i]);
        const uint32_t length = uint32_t(r.data.size());
        for (size_t i = 0; i < 4; ++i)
            area[at + 4 + i] = uint8_t(length >> (8 * i));
        std::copy(r.data.begin(), r.data.end(), area.begin() + long(at + 8));
        at += 8 + ((length + 3) & ~3u);
    }
    return area;
}

const std::vector<Record> kMerged = {{"BOOT", {1, 2, 3, 4, 5}}, {"SICF", {9, 8, 7}}};

struct SicfCase {
    const char *name;
    std::vector<uint8_t> actual;
    const char *says; // "" when the areas hold the same
};

TEST(FlashVerification, TheSicfAreaIsComparedRecordByRecord)
{
    std::vector<uint8_t> pastTheEnd = Area(kMerged);
    pastTheEnd[kArea - 1] = 0x00;
    std::vector<uint8_t> padding = Area(kMerged);
    padding[8 + 8 + 5] = 0xAB; // within the padded data of the first record
    const SicfCase cases[] = {
        {"the same", Area(kMerged), ""},
        {"a byte past the end of the list", pastTheEnd, ""},
        {"the header", Area(kMerged, 0x22), "the area's header differs"},
        {"a record's data", Area({{"BOOT", {1, 2, 3, 4, 6}}, {"SICF", {9, 8, 7}}}), "record 1 (\"BOOT\"): its data differs"},
        {"the padding of a record", padding, "record 1 (\"BOOT\"): its data differs"},
        {"a length", Area({{"BOOT", {1, 2, 3, 4, 5}}, {"SICF", {9, 8, 7, 6}}}), "record 2 (\"SICF\") has length 4, not 3"},
        {"a signature", Area({{"BOOT", {1, 2, 3, 4, 5}}, {"XXXX", {9, 8, 7}}}), "record 2 (\"SICF\") reads \"XXXX\""},
        {"a record missing (an erased write)", Area({{"BOOT", {1, 2, 3, 4, 5}}}), "the area holds 1 records, not 2"},
    };
    const std::vector<uint8_t> expected = Area(kMerged);
    for (const SicfCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(romflash::CompareSicfAreas(expected, c.actual), c.says);
    }
}

} // namespace
