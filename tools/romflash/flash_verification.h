// The flash read back after an update, compared with what the update was
// to write: every region the update erased or wrote, byte for byte, and
// the merged "SICF" area record by record (header, then each record's
// signature, length and data up to the erased end of the list).
#ifndef TOOLS_ROMFLASH_FLASH_VERIFICATION_H
#define TOOLS_ROMFLASH_FLASH_VERIFICATION_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/romflash/flash_report.h"

namespace romflash {

// One region whose flash does not hold what was to be written.
struct RegionMismatch {
    uint32_t region = 0;
    std::string name;
    uint32_t firstOffset = 0;  // flash offset of the first byte that differs
    uint32_t bytesDiffering = 0;
    std::string what;          // "bytes differ", or for the "SICF" area which record
};

// image: the 24 MiB image as the library left it after the update run (the
// "BSA_" data carried over, the "SICF" area merged); flash: the flash read
// back. Regions the report shows untouched are not compared.
std::vector<RegionMismatch> CompareWrittenRegions(const FlashReport &report, std::span<const uint8_t> image,
                                                  std::span<const uint8_t> flash);

// The end of the flash bytes CompareWrittenRegions looks at for report: a
// flash read back up to there holds every byte the update erased or wrote.
uint32_t ComparedEnd(const FlashReport &report);

// The "SICF" area's header and records as the library walks them; the
// first difference, "" when the two areas hold the same.
std::string CompareSicfAreas(std::span<const uint8_t> expected, std::span<const uint8_t> actual);

std::string MismatchText(const RegionMismatch &mismatch);
nlohmann::ordered_json MismatchJson(const RegionMismatch &mismatch);

} // namespace romflash

#endif
