// How a firmware variable reads for people: its UTF-16 name as text, its
// GUID in the canonical form, its fields' values and a hex view of the data.
#ifndef TOOLS_BOARDCTL_FIRMWARE_VIEW_H
#define TOOLS_BOARDCTL_FIRMWARE_VIEW_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace boardctl {

// A NUL-terminated UTF-16LE name as UTF-8 bytes; a lone surrogate keeps
// its three-byte form, which the text escaping then shows byte by byte.
std::string NameText(const uint16_t *name);

// The 16 bytes of a GUID in the UEFI layout (first three fields little
// endian) as "A3A3B874-7636-4182-BA1E-F52C584494E3".
std::string GuidText(std::span<const uint8_t, 16> guid);

// Rows of 16 bytes: "0010  01 02 .. 10  |ascii...........|"; bytes outside
// 0x20..0x7E show as '.' in the ASCII column. A run of rows equal to the
// row before them shows as one "*" row; the last row always shows.
std::vector<std::string> HexRows(std::span<const uint8_t> data);

// Lower-case hex digits of the bytes, no separators.
std::string HexString(std::span<const uint8_t> data);

// A field's bytes: a little-endian number up to 8 bytes ("0x0A (10)"),
// longer fields as hex bytes; empty when the field lies outside the data.
std::string FieldText(std::span<const uint8_t> data, uint32_t offset, uint32_t size);
// The field as a little-endian number, when it has 1 to 8 bytes inside the data.
bool FieldNumber(std::span<const uint8_t> data, uint32_t offset, uint32_t size, uint64_t &value);

} // namespace boardctl

#endif
