// What an update run did to the flash, per region, from the progress
// records the library handed to the callback.
#ifndef TOOLS_ROMFLASH_FLASH_REPORT_H
#define TOOLS_ROMFLASH_FLASH_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "include/hwacc.h"

namespace romflash {

struct RegionActivity {
    uint32_t number = 0;
    std::string name;
    std::vector<std::pair<uint32_t, uint32_t>> parts; // offset, size
    uint32_t blocks = 0;                               // 4 KiB blocks of the region
    uint32_t erased = 0;
    uint32_t written = 0;
};

class FlashReport {
public:
    FlashReport();

    void Record(const HwaccProgressRecord &record);

    const std::vector<RegionActivity> &Regions() const { return regions_; }
    uint32_t Erased() const;
    uint32_t Written() const;
    bool Begun() const { return begun_; }
    bool Ended() const { return ended_; }
    // Erase or write records outside every region the library walks.
    uint32_t Stray() const { return stray_; }

    // One line a region, by flash offset, with its size, and a legend.
    std::string Text() const;
    nlohmann::ordered_json Json() const;

private:
    std::vector<RegionActivity> regions_;
    // Regions in the order a record is looked for in (the "SICF" area
    // before the region that holds it).
    std::vector<size_t> searchOrder_;
    size_t cursor_ = 0;
    bool begun_ = false;
    bool ended_ = false;
    uint32_t stray_ = 0;
    HwaccProgressRecord last_{};
    bool haveLast_ = false;
    uint32_t regionEnds_ = 0;
};

} // namespace romflash

#endif
