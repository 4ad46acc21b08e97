// Little-endian fields at any alignment (request blocks, flash structures,
// ACPI tables, host blocks): the product's one loader and storer.
#ifndef PLATFORM_LITTLE_ENDIAN_H
#define PLATFORM_LITTLE_ENDIAN_H

#include <stdint.h>

inline uint32_t LoadU32(const uint8_t *bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

inline void StoreU32(uint8_t *bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

inline void StoreU64(uint8_t *bytes, uint64_t value)
{
    StoreU32(bytes, static_cast<uint32_t>(value));
    StoreU32(bytes + 4, static_cast<uint32_t>(value >> 32));
}

inline uint16_t LoadU16(const uint8_t *bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

#endif
