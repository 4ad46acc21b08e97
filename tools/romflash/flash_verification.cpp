#include "tools/romflash/flash_verification.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "tools/romflash/result_meanings.h"

namespace romflash {
namespace {

constexpr uint32_t kSicfRegion = 10;
constexpr uint32_t kSicfAreaOffset = 0x864000;
constexpr uint32_t kSicfAreaSize = 0x4000;
constexpr uint32_t kSicfHeaderSize = 8;
constexpr uint32_t kEndOfRecords = 0xFFFFFFFF;

struct SicfRecord {
    uint32_t signature = 0;
    uint32_t length = 0;
    std::span<const uint8_t> data; // padded to a multiple of 4
};

uint32_t Word(std::span<const uint8_t> bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The records from offset 8 on, to the erased signature or the end of the
// area; a record that would not lie wholly inside it ends the walk.
std::vector<SicfRecord> Records(std::span<const uint8_t> area)
{
    std::vector<SicfRecord> records;
    size_t at = kSicfHeaderSize;
    while (at + 8 <= area.size()) {
        const uint32_t signature = Word(area, at);
        if (signature == kEndOfRecords)
            break;
        const uint64_t length = Word(area, at + 4);
        const uint64_t padded = (length + 3) & ~uint64_t{3};
        if (padded > area.size() - at - 8)
            break;
        records.push_back({signature, uint32_t(length), area.subspan(at + 8, size_t(padded))});
        at += 8 + size_t(padded);
    }
    return records;
}

std::string SignatureText(uint32_t signature)
{
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((signature >> (8 * i)) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? std::string(1, c) : "?";
    }
    return "\"" + text + "\"";
}

std::optional<RegionMismatch> CompareBytes(const RegionActivity &region, std::span<const uint8_t> image,
                                           std::span<const uint8_t> flash)
{
    RegionMismatch mismatch;
    for (const auto &[offset, size] : region.parts) {
        for (uint32_t i = 0; i < size; ++i) {
            if (image[offset + i] == flash[offset + i])
                continue;
            if (mismatch.bytesDiffering++ == 0)
                mismatch.firstOffset = offset + i;
        }
    }
    if (mismatch.bytesDiffering == 0)
        return std::nullopt;
    mismatch.region = region.number;
    mismatch.name = region.name;
    mismatch.what = std::to_string(mismatch.bytesDiffering) + " bytes differ";
    return mismatch;
}

} // namespace

std::string CompareSicfAreas(std::span<const uint8_t> expected, std::span<const uint8_t> actual)
{
    if (!std::equal(expected.begin(), expected.begin() + kSicfHeaderSize, actual.begin()))
        return "the area's header differs";
    const std::vector<SicfRecord> want = Records(expected);
    const std::vector<SicfRecord> have = Records(actual);
    for (size_t i = 0; i < std::min(want.size(), have.size()); ++i) {
        const SicfRecord &w = want[i];
        const SicfRecord &h = have[i];
        const std::string which = "record " + std::to_string(i + 1) + " (" + SignatureText(w.signature) + ")";
        if (w.signature != h.signature)
            return which + " reads " + SignatureText(h.signature);
        if (w.length != h.length)
            return which + " has length " + std::to_string(h.length) + ", not " + std::to_string(w.length);
        if (!std::equal(w.data.begin(), w.data.end(), h.data.begin()))
            return which + ": its data differs";
    }
    if (want.size() != have.size())
        return "the area holds " + std::to_string(have.size()) + " records, not " + std::to_string(want.size());
    return {};
}

uint32_t ComparedEnd(const FlashReport &report)
{
    uint64_t end = 0;
    for (const RegionActivity &region : report.Regions()) {
        if (region.erased == 0 && region.written == 0)
            continue;
        if (region.number == kSicfRegion)
            end = std::max<uint64_t>(end, kSicfAreaOffset + kSicfAreaSize);
        for (const auto &[offset, size] : region.parts)
            end = std::max<uint64_t>(end, uint64_t{offset} + size);
    }
    return uint32_t(std::min<uint64_t>(end, UINT32_MAX));
}

std::vector<RegionMismatch> CompareWrittenRegions(const FlashReport &report, std::span<const uint8_t> image,
                                                  std::span<const uint8_t> flash)
{
    std::vector<RegionMismatch> mismatches;
    for (const RegionActivity &region : report.Regions()) {
        if (region.erased == 0 && region.written == 0)
            continue;
        if (region.number != kSicfRegion) {
            if (auto mismatch = CompareBytes(region, image, flash))
                mismatches.push_back(*mismatch);
            continue;
        }
        const std::string differs = CompareSicfAreas(image.subspan(kSicfAreaOffset, kSicfAreaSize),
                                                     flash.subspan(kSicfAreaOffset, kSicfAreaSize));
        if (differs.empty())
            continue;
        RegionMismatch mismatch;
        mismatch.region = region.number;
        mismatch.name = region.name;
        mismatch.what = differs;
        for (uint32_t i = 0; i < kSicfAreaSize; ++i) {
            if (image[kSicfAreaOffset + i] != flash[kSicfAreaOffset + i] && mismatch.bytesDiffering++ == 0)
                mismatch.firstOffset = kSicfAreaOffset + i;
        }
        mismatches.push_back(mismatch);
    }
    return mismatches;
}

std::string MismatchText(const RegionMismatch &mismatch)
{
    return "region " + std::to_string(mismatch.region) + " (" + mismatch.name + "): " + mismatch.what +
           (mismatch.bytesDiffering != 0 ? ", the first at flash offset " + Hex32(mismatch.firstOffset) : "");
}

nlohmann::ordered_json MismatchJson(const RegionMismatch &mismatch)
{
    return {{"region", mismatch.region},
            {"name", mismatch.name},
            {"what", mismatch.what},
            {"bytesDiffering", mismatch.bytesDiffering},
            {"firstOffset", Hex32(mismatch.firstOffset)}};
}

} // namespace romflash
