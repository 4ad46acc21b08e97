// Byte and string helpers of the platform code (no C library string calls
// in the hardware paths, so the same code runs in every build).
#ifndef PLATFORM_BYTE_HELPERS_H
#define PLATFORM_BYTE_HELPERS_H

#include <stdint.h>

// Number of 16-bit characters before the terminating NUL.
uint32_t WideStringLength(const char16_t *text);

// 0 when the n bytes are equal, else the 1-based position of the first
// difference.
uint32_t CompareBytes(const void *left, const void *right, uint32_t n);

// Copies n bytes, last element first (32-bit words when both addresses and
// n are multiples of 4, bytes otherwise): the bytes that order gives, also
// for overlapping ranges, copied whole machine words at a time where that
// gives the same bytes.
void CopyBytes(void *destination, const void *source, uint32_t n);

// Fills n bytes with value, from the end, whole words at a time.
void FillBytes(void *destination, uint8_t value, uint32_t n);

#endif
