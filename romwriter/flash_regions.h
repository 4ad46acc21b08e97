// The flash regions an update walks, in the order it walks them.
#ifndef ROMWRITER_FLASH_REGIONS_H
#define ROMWRITER_FLASH_REGIONS_H

#include <stdint.h>

#include "include/romwriter.h"

namespace region {

enum class Rule : uint8_t {
    // Compared with the installed region; written when it differs and the
    // flags allow it, else its remembered count is taken off the total.
    kCompared,
    // The NVRAM regions: written whenever the flags allow, never compared.
    kNvram,
};

struct Part {
    uint32_t offset;
    uint32_t size;
    uint8_t postCode;
};

struct CountedRegion {
    uint8_t number; // also the index of its remembered count, plus one
    Rule rule;
    // The flag that allows the region even under FLAG_SKIP_MAIN_REGIONS.
    uint32_t allowedBy;
    Part parts[2];
    uint8_t partCount;
};

// Regions 1 to 8; region 1 lies in the top megabyte.
inline constexpr CountedRegion kCountedRegions[] = {
    {1, Rule::kCompared, 0, {{0x1700000, 0x100000, 0xF1}}, 1},
    {2, Rule::kCompared, 0, {{0x1590000, 0x170000, 0xF2}}, 1},
    {3, Rule::kCompared, 0, {{0x14D0000, 0xC0000, 0xF3}}, 1},
    {4, Rule::kCompared, 0, {{0x890000, 0x200000, 0xF4}}, 1},
    {5, Rule::kCompared, 0, {{0x14C0000, 0x10000, 0xF5}}, 1},
    {6, Rule::kNvram, FLAG_CLEAR_NVRAM, {{0x830000, 0x30000, 0xF6}, {0x800000, 0x30000, 0xF7}}, 2},
    {7, Rule::kCompared, FLAG_REWRITE_BSA_REGION, {{0xA90000, 0x40000, 0xF9}}, 1},
    {8, Rule::kCompared, 0, {{0xAD0000, 0x9F0000, 0xF8}}, 1},
};
inline constexpr uint32_t kCountedRegionCount = sizeof kCountedRegions / sizeof kCountedRegions[0];

// The NVRAM regions erased at the start of an update run, in this order.
inline constexpr Part kNvramErase[] = {{0x800000, 0x30000, 0}, {0x830000, 0x30000, 0}};

// Region 7 holds the "BSA_" block.
inline constexpr Part kBsaRegion = {0xA90000, 0x40000, 0xF9};
// Region 9, written whole under FLAG_REWRITE_SICF_REGION.
inline constexpr Part kSicfRegion = {0x860000, 0x10000, 0xFA};
// Region 10, the "SICF" area merged and written as merged blocks.
inline constexpr Part kSicfArea = {0x864000, 0x4000, 0xFE};

constexpr uint32_t BlocksOf(const CountedRegion &r)
{
    uint32_t blocks = 0;
    for (uint8_t i = 0; i < r.partCount; ++i)
        blocks += (r.parts[i].size + 4095) / 4096;
    return blocks;
}

constexpr uint32_t TotalBlocks()
{
    uint32_t total = 0;
    for (const CountedRegion &r : kCountedRegions)
        total += BlocksOf(r);
    return total;
}
static_assert(TotalBlocks() == 4048, "a validation run counts 4048 blocks without the SICF merge");

} // namespace region

#endif
