/*
 * Formats raw firmware bytes as text without changing them. NameText decodes UTF-16 and hands code
 * points to AppendUtf8, while GuidText, HexRows and HexString print bytes in fixed layouts.
 * FieldText first tries FieldNumber and falls back to spaced hex bytes. Both check the field
 * against the data with Inside before they read it.
 */
#include "tools/boardctl/firmware_view.h"

#include <algorithm>

#include <cstdio>

namespace boardctl {
namespace {

// The lead byte tells the length and each later byte carries six bits. For example, 0x20AC takes
// the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string &out, uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool Inside(std::span<const uint8_t> data, uint32_t offset, uint32_t size)
{
    // Written as a subtraction because offset + size could wrap in 32 bits. With 8 bytes of data
    // and offset 4, any size above 4 is refused.
    return offset <= data.size() && size <= data.size() - offset;
}

} // namespace

std::string NameText(const uint16_t *name)
{
    std::string text;
    for (size_t i = 0; name != nullptr && name[i] != 0; ++i) {
        const uint32_t unit = name[i];
        // Reading one unit ahead stays within the name: name[i] is not the terminator, so name[i +
        // 1] is at worst the terminator itself.
        const uint32_t next = name[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra ++i skips the second half, which is already used.
            AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            AppendUtf8(text, unit);
        }
    }
    return text;
}

std::string GuidText(std::span<const uint8_t, 16> g)
{
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  g[3], g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13],
                  g[14], g[15]);
    return text;
}

std::vector<std::string> HexRows(std::span<const uint8_t> data)
{
    std::vector<std::string> rows;
    for (size_t offset = 0; offset < data.size(); offset += 16) {
        // A run of full rows equal to the one before shows as one "*", as
        // hexdump does; the last row always shows, so the size stays visible.
        const bool full = offset + 16 <= data.size();
        const bool last = offset + 16 >= data.size();
        // For 64 equal bytes the rows are 0000, "*" and 0030: offset 16 adds the star, offset 32
        // finds it already there, and offset 48 is the last row.
        if (offset >= 16 && full && !last &&
            std::equal(data.begin() + offset, data.begin() + offset + 16, data.begin() + offset - 16)) {
            if (rows.back() != "*")
                rows.push_back("*");
            continue;
        }
        char cell[8];
        std::string hex, ascii;
        for (size_t i = 0; i < 16; ++i) {
            if (offset + i < data.size()) {
                const uint8_t byte = data[offset + i];
                std::snprintf(cell, sizeof cell, "%02X ", byte);
                hex += cell;
                ascii += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
            } else {
                // Pads a short last row so that its ASCII column lines up with the rows above.
                hex += "   ";
            }
        }
        char start[24];
        std::snprintf(start, sizeof start, "%04zX  ", offset);
        rows.push_back(start + hex + " |" + ascii + "|");
    }
    return rows;
}

std::string HexString(std::span<const uint8_t> data)
{
    std::string text;
    char cell[4];
    for (const uint8_t byte : data) {
        std::snprintf(cell, sizeof cell, "%02x", byte);
        text += cell;
    }
    return text;
}

bool FieldNumber(std::span<const uint8_t> data, uint32_t offset, uint32_t size, uint64_t &value)
{
    if (size == 0 || size > 8 || !Inside(data, offset, size))
        return false;
    // Goes from the highest byte down, so bytes 34 12 give 0x12 and then 0x1234. On a false return
    // value is left untouched.
    value = 0;
    for (uint32_t i = size; i > 0; --i)
        value = (value << 8) | data[offset + i - 1];
    return true;
}

std::string FieldText(std::span<const uint8_t> data, uint32_t offset, uint32_t size)
{
    if (!Inside(data, offset, size))
        return {};
    uint64_t value = 0;
    if (FieldNumber(data, offset, size, value)) {
        char text[48];
        // Two digits per byte show the field's width: 10 in a two-byte field reads "0x000A (10)".
        std::snprintf(text, sizeof text, "0x%0*llX (%llu)", static_cast<int>(size * 2),
                      static_cast<unsigned long long>(value), static_cast<unsigned long long>(value));
        return text;
    }
    std::string text;
    char cell[4];
    for (uint32_t i = 0; i < size; ++i) {
        std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", data[offset + i]);
        text += cell;
    }
    return text;
}

} // namespace boardctl
