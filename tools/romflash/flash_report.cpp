#include "tools/romflash/flash_report.h"

#include <algorithm>
#include <cstdio>

#include "include/romwriter.h"

#include "tools/romflash/result_meanings.h"

namespace romflash {
namespace {

struct RegionRow {
    uint32_t number;
    const char *name;
    // Bytes from the start of the flash. A size2 of 0 means the region has no second part; only
    // the NVRAM row has one.
    uint32_t offset, size, offset2, size2;
};

// The regions the update library walks, in its order.
constexpr RegionRow kRegionRows[] = {
    {1, "top megabyte", 0x1700000, 0x100000, 0, 0}, {2, "main 2", 0x1590000, 0x170000, 0, 0},
    {3, "main 3", 0x14D0000, 0xC0000, 0, 0},        {4, "main 4", 0x890000, 0x200000, 0, 0},
    {5, "main 5", 0x14C0000, 0x10000, 0, 0},        {6, "NVRAM", 0x830000, 0x30000, 0x800000, 0x30000},
    {7, "BSA_ block", 0xA90000, 0x40000, 0, 0},     {8, "main 8", 0xAD0000, 0x9F0000, 0, 0},
    {9, "SICF region", 0x860000, 0x10000, 0, 0},    {10, "SICF area (merged)", 0x864000, 0x4000, 0, 0},
};

// begun: the library ran a flash sequence (a caller kind that leaves the
// flash to the firmware runs none).
std::string Action(const RegionActivity &r, bool begun)
{
    if (!begun)
        return "left to the firmware";
    if (r.erased == 0 && r.written == 0)
        return "skipped";
    if (r.written == 0)
        return "erased";
    return "erased and written";
}

// Joins the part sizes with a plus sign: the two NVRAM parts of 0x30000 bytes give "192+192 KiB".
std::string SizeText(const RegionActivity &r)
{
    std::string text;
    for (const auto &[offset, size] : r.parts)
        text += (text.empty() ? "" : "+") + std::to_string(size / 1024);
    return text + " KiB";
}

// The regions by where they lie in the flash (their first part).
std::vector<const RegionActivity *> ByOffset(const std::vector<RegionActivity> &regions)
{
    // The pointers lead into the caller's vector, so they hold only as long as it lives and is not
    // resized.
    std::vector<const RegionActivity *> sorted;
    for (const RegionActivity &r : regions)
        sorted.push_back(&r);
    // front() needs a region with at least one part, which the constructor ensures. NVRAM sorts by
    // 0x830000, its first part, although its second lies lower at 0x800000.
    std::stable_sort(sorted.begin(), sorted.end(), [](const RegionActivity *a, const RegionActivity *b) {
        return a->parts.front().first < b->parts.front().first;
    });
    return sorted;
}

constexpr const char *kFirmwareLegend =
    "This caller kind leaves the flash to the firmware: the library verified the capsule with it and\n"
    "wrote nothing itself; the firmware writes the capsule it verified.\n";

constexpr const char *kLegend =
    "Erased and written count 4 KiB blocks: an erase sets a block to 0xFF, a write programs it;\n"
    "a skipped region equals the installed flash. The library rewrites the NVRAM regions and the\n"
    "merged \"SICF\" area on every update, so an update of the installed image still writes them.\n";

} // namespace

FlashReport::FlashReport()
{
    for (const RegionRow &row : kRegionRows) {
        RegionActivity r;
        r.number = row.number;
        r.name = row.name;
        r.parts.push_back({row.offset, row.size});
        if (row.size2 != 0)
            r.parts.push_back({row.offset2, row.size2});
        // Rounds each part up to whole 4 KiB blocks before adding: NVRAM has 48 + 48 = 96.
        for (const auto &[offset, size] : r.parts)
            r.blocks += (size + 4095) / 4096;
        regions_.push_back(r);
    }
    // Indexes into regions_, not region numbers. Region 10 (0x864000 to 0x867FFF) lies inside
    // region 9, so index 9 comes before index 8; the other way round, region 9 would take its
    // records.
    searchOrder_ = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8};
}

void FlashReport::Record(const HwaccProgressRecord &record)
{
    // After each region the library hands the record again as the last
    // request left it; no request repeats the one before it.
    const bool repeat = haveLast_ && record.operation == last_.operation && record.offset == last_.offset &&
                        record.length == last_.length && record.checksum == last_.checksum &&
                        record.dataBuffer == last_.dataBuffer;
    // Stored before the repeat check returns and before the operation is looked at, so that begin,
    // end and unknown records also count as the one before.
    last_ = record;
    haveLast_ = true;
    if (repeat) {
        ++regionEnds_;
        return;
    }
    switch (record.operation) {
    case UPDX_PROGRESS_BEGIN:
        begun_ = true;
        return;
    case UPDX_PROGRESS_END:
        ended_ = true;
        return;
    case UPDX_PROGRESS_ERASE:
    case UPDX_PROGRESS_WRITE:
        break;
    default:
        return;
    }
    // The end of a part is exclusive, so 0x860000 belongs to region 9 and not to the NVRAM part
    // that ends there.
    auto contains = [&](size_t index) {
        for (const auto &[offset, size] : regions_[index].parts) {
            if (record.offset >= offset && record.offset < offset + size)
                return true;
        }
        return false;
    };
    // The library walks the regions in order: look from the current one on,
    // then from the start (the NVRAM erase comes before region 1).
    size_t found = searchOrder_.size();
    // found is a position in searchOrder_, and its size stands for "not found". Once an offset
    // such as 0x860000 has moved the cursor to the last position, region 9, a record at 0x864000
    // counts for region 9 too, because the search starts there and not at region 10.
    for (size_t i = cursor_; i < searchOrder_.size() && found == searchOrder_.size(); ++i)
        found = contains(searchOrder_[i]) ? i : found;
    for (size_t i = 0; i < cursor_ && found == searchOrder_.size(); ++i)
        found = contains(searchOrder_[i]) ? i : found;
    // The cursor stays where it was, so a stray record does not disturb the search for the next
    // one. An offset from 0x870000 to 0x88FFFF, between regions 9 and 4, ends here.
    if (found == searchOrder_.size()) {
        ++stray_;
        return;
    }
    cursor_ = found;
    RegionActivity &r = regions_[searchOrder_[found]];
    (record.operation == UPDX_PROGRESS_ERASE ? r.erased : r.written) += 1;
}

uint32_t FlashReport::Erased() const
{
    uint32_t total = 0;
    for (const RegionActivity &r : regions_)
        total += r.erased;
    return total;
}

uint32_t FlashReport::Written() const
{
    uint32_t total = 0;
    for (const RegionActivity &r : regions_)
        total += r.written;
    return total;
}

std::string FlashReport::Text() const
{
    std::string text = "Flash offset           Size         Region  Name                Action                "
                       "Erased  Written\n";
    char line[192];
    for (const RegionActivity *r : ByOffset(regions_)) {
        std::string where;
        for (const auto &[offset, size] : r->parts)
            where += (where.empty() ? "" : ",") + Hex32(offset);
        std::snprintf(line, sizeof line, "%-21s  %-11s  %6u  %-18s  %-20s  %6u  %7u\n", where.c_str(),
                      SizeText(*r).c_str(), r->number, r->name.c_str(), Action(*r, begun_).c_str(), r->erased,
                      r->written);
        text += line;
    }
    if (stray_ != 0)
        text += "and " + std::to_string(stray_) + " requests outside these regions\n";
    return text + (begun_ ? kLegend : kFirmwareLegend);
}

nlohmann::ordered_json FlashReport::Json() const
{
    nlohmann::ordered_json regions = nlohmann::ordered_json::array();
    for (const RegionActivity *sorted : ByOffset(regions_)) {
        const RegionActivity &r = *sorted;
        nlohmann::ordered_json parts = nlohmann::ordered_json::array();
        for (const auto &[offset, size] : r.parts)
            parts.push_back({{"offset", Hex32(offset)}, {"size", size}});
        regions.push_back({{"region", r.number},
                           {"name", r.name},
                           {"parts", parts},
                           {"blocks", r.blocks},
                           {"action", Action(r, begun_)},
                           {"erased", r.erased},
                           {"written", r.written}});
    }
    return {{"regions", regions}, {"erased", Erased()}, {"written", Written()},
            {"begun", begun_},    {"ended", ended_},    {"stray", stray_}};
}

} // namespace romflash
