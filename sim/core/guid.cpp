/*
 * Converts GUID text to 16 bytes and back. Both directions walk the byte pairs in text order and
 * place or fetch each one through kByteOrder, so Text undoes Parse except for braces and letter
 * case.
 */
#include "sim/core/guid.h"

#include <cstdio>
#include <stdexcept>

namespace sim {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Where each text byte pair lands in the UEFI layout: the first three
// groups are little-endian.
constexpr int kByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

} // namespace

std::optional<Guid> Guid::Parse(std::string_view text)
{
    // Braces come off only as a pair; with just one, the length check below refuses the text.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36) {
        return std::nullopt;
    }
    Guid guid;
    int pair = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The digit groups have even lengths, so stepping by two lands exactly on these dash
        // positions and text[i + 1] stays inside the 36 characters.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // In "EC87D643-...", EC is pair 0 and goes to bytes[3], while 43 is pair 3 and goes to
        // bytes[0].
        guid.bytes[static_cast<std::size_t>(kByteOrder[pair++])] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return guid;
}

Guid Guid::Of(std::string_view text)
{
    auto guid = Parse(text);
    if (!guid) {
        throw std::invalid_argument("not a GUID: \"" + std::string(text) + "\"");
    }
    return *guid;
}

std::string Guid::Text() const
{
    std::string out;
    for (int pair = 0; pair < 16; ++pair) {
        if (pair == 4 || pair == 6 || pair == 8 || pair == 10) {
            out += '-';
        }
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", bytes[static_cast<std::size_t>(kByteOrder[pair])]);
        out += digits;
    }
    return out;
}

} // namespace sim
