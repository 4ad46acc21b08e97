// Requests of the firmware's flash service (begin, clear NVRAM, erase,
// write, end) with the progress records they hand to the host. In a
// validation run begin, erase, write and end send nothing; a write only
// counts its block.
#ifndef ROMWRITER_FLASH_REQUESTS_H
#define ROMWRITER_FLASH_REQUESTS_H

#include <stdint.h>

void FlashBegin();
void FlashClearNvram();
void FlashEraseBlock(uint32_t flashOffset, uint32_t length);
// merged: a block the library merged itself (flagged to the firmware).
void FlashWriteBlock(uint32_t flashOffset, uint32_t length, const uint8_t *source, bool merged);
void FlashEnd();

// Hands a copy of the progress record to the host's callback, if any.
void DeliverProgress();

// One's complement of the wrapping sum of the first length / 4 words.
uint32_t BlockChecksum(const uint8_t *block, uint32_t length);

// Whether an erase or write since the last reset came back with an error.
bool FlashErrorsReported();
void ResetFlashErrors();

// Blocks of a region, each erased and then written; or only erased.
void WriteRegion(uint32_t flashOffset, uint32_t length, const uint8_t *source, bool merged);
void EraseRegion(uint32_t flashOffset, uint32_t length);

#endif
