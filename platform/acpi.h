// ACPI table lookup: tables found by signature in physical memory, copied
// through the OS firmware-table service when it exists, and the PM1a event
// port cached from the FADT.
#ifndef PLATFORM_ACPI_H
#define PLATFORM_ACPI_H

#include <stdint.h>

#include "platform/little_endian.h"

// A table signature as the 32-bit little-endian value of its characters.
constexpr uint32_t AcpiSignature(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

namespace acpi {
inline constexpr uint32_t kFadtSignature = AcpiSignature("FACP");

// Header fields of every table.
inline constexpr uint32_t kHeaderSize = 36;
inline constexpr uint32_t kLengthOffset = 4;

// FADT fields.
inline constexpr uint32_t kFadtFacsOffset = 36;
inline constexpr uint32_t kFadtDsdtOffset = 40;
inline constexpr uint32_t kFadtSmiCommandOffset = 48;
inline constexpr uint32_t kFadtPm1aEventOffset = 56;

inline constexpr uint32_t kFadtBufferSize = 4096;
} // namespace acpi

// Physical address of the table with signature, or 0 when it is not found
// or memory cannot be mapped.
uint32_t FindAcpiTable(uint32_t signature);

// Copies the table into buffer (at most size bytes); 1 on success, 0 on failure.
uint32_t GetAcpiTable(uint32_t signature, void *buffer, uint32_t size);

// The PM1a event block I/O port, or 0 when the FADT cannot be obtained.
uint16_t GetPm1aEventPort();

// The module's copy of the FADT, rewritten by every GetAcpiTable for it.
uint8_t *FadtBuffer();

// First offset at which buffer holds the low bytes of pattern's characters,
// or -1; every offset is tried, with no alignment.
int32_t FindPattern(const uint8_t *buffer, uint32_t length, const char16_t *pattern);

// The little-endian word at offset of bytes.
inline uint32_t LoadWord(const uint8_t *bytes, uint32_t offset)
{
    return LoadU32(bytes + offset);
}

#endif
