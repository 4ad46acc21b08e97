// Carries the installed flash's "BSA_" block into the image (region 7), so
// that the board's own data survives an update.
#ifndef ROMWRITER_BSA_CARRY_OVER_H
#define ROMWRITER_BSA_CARRY_OVER_H

#include <stdint.h>

// installed and image point at the region's first byte; the region is
// size bytes in both. Returns whether data was carried.
bool CarryBsaBlock(const uint8_t *installed, uint8_t *image, uint32_t size);

#endif
