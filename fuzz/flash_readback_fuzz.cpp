// romflash's read-back comparison of the merged "SICF" area: two areas of
// any bytes (the input's halves, the rest erased), walked record by record.
// Never a crash or a read past an area; an area always equals itself; the
// comparison is the same either way round; and through the whole-flash
// comparison an area that differs is reported in region 10.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "include/romwriter.h"
#include "tools/romflash/flash_verification.h"

namespace {

constexpr std::size_t kAreaOffset = 0x864000;
constexpr std::size_t kAreaSize = 0x4000;

std::vector<std::uint8_t> Area(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> area(kAreaSize, 0xFF);
    std::copy_n(bytes.begin(), std::min(bytes.size(), kAreaSize), area.begin());
    return area;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::vector<std::uint8_t> expected = Area(input.Bytes(size / 2));
    const std::vector<std::uint8_t> actual = Area(input.Rest());
    const std::string forward = romflash::CompareSicfAreas(expected, actual);
    FuzzCheck(romflash::CompareSicfAreas(expected, expected).empty(), "an area differs from itself");
    FuzzCheck(forward.empty() == romflash::CompareSicfAreas(actual, expected).empty(),
              "the comparison depends on its order");

    // The whole flash, with only region 10 written.
    static std::vector<std::uint8_t> image(UPDX_IMAGE_SIZE, 0xFF), flash(UPDX_IMAGE_SIZE, 0xFF);
    std::copy(expected.begin(), expected.end(), image.begin() + long(kAreaOffset));
    std::copy(actual.begin(), actual.end(), flash.begin() + long(kAreaOffset));
    romflash::FlashReport report;
    report.Record({0, 0, 0, 0, UPDX_PROGRESS_BEGIN});
    report.Record({0, uint32_t(kAreaOffset), 4096, 0, UPDX_PROGRESS_ERASE});
    report.Record({0, uint32_t(kAreaOffset), 4096, 1, UPDX_PROGRESS_WRITE});
    const auto mismatches = romflash::CompareWrittenRegions(report, image, flash);
    FuzzCheck(mismatches.size() == (forward.empty() ? 0u : 1u), "the flash comparison disagrees with the area's");
    FuzzCheck(mismatches.empty() || (mismatches[0].region == 10 && mismatches[0].what == forward),
              "a difference in the area reported elsewhere");
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    // Two areas: an 8-byte header, records of a signature, a length and padded data.
    const auto areas = [](const char *name, const std::vector<std::uint8_t> &first,
                          const std::vector<std::uint8_t> &second) {
        std::vector<std::uint8_t> bytes = first;
        bytes.resize(std::max(first.size(), second.size()), 0xFF);
        std::vector<std::uint8_t> other = second;
        other.resize(bytes.size(), 0xFF);
        bytes.insert(bytes.end(), other.begin(), other.end());
        return FuzzSeed{name, bytes};
    };
    const std::vector<std::uint8_t> merged = {1, 2, 3, 4, 5, 6, 7, 8, 'B', 'O', 'O', 'T', 5, 0, 0, 0, 1, 2, 3,
                                              4, 5, 0, 0, 0, 'S', 'I', 'C', 'F', 2, 0, 0, 0, 9, 9, 0, 0};
    std::vector<std::uint8_t> changed = merged;
    changed[33] = 8;
    return {
        areas("same", merged, merged),
        areas("data differs", merged, changed),
        areas("record missing", merged, std::vector<std::uint8_t>(merged.begin(), merged.begin() + 24)),
        areas("length past the end", {0, 0, 0, 0, 0, 0, 0, 0, 'S', 'I', 'C', 'F', 0xF0, 0xFF, 0, 0}, merged),
    };
}
