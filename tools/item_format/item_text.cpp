#include "tools/item_format/item_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace itemhost {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Length of the valid UTF-8 sequence at the start of bytes and its code
// point; 0 when the first byte starts none (stray continuation byte,
// overlong form, surrogate, past U+10FFFF, cut short).
size_t DecodeUtf8(std::string_view bytes, uint32_t &codePoint)
{
    // Needs at least one byte. codePoint may already be overwritten when 0 is returned, so callers
    // must test the length first.
    const auto lead = static_cast<uint8_t>(bytes[0]);
    size_t length = 0;
    uint32_t lowest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0u) == 0xC0u) {
        length = 2;
        lowest = 0x80;
        codePoint = lead & 0x1Fu;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3;
        lowest = 0x800;
        codePoint = lead & 0x0Fu;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4;
        lowest = 0x10000;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // lowest catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool Printable(uint32_t codePoint)
{
    return codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint <= 0x9F);
}

void AppendEscaped(std::string &out, uint8_t byte)
{
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0Fu];
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string JsonSafeText(std::string_view bytes)
{
    std::string out;
    uint32_t codePoint = 0;
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = DecodeUtf8(bytes.substr(i), codePoint);
        if (length == 0) {
            AppendEscaped(out, static_cast<uint8_t>(bytes[i++]));
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    // Comparing sizes first keeps std::equal from reading past b. The casts matter because tolower
    // is undefined for negative char values other than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

namespace {

std::string Escape(std::string_view bytes, bool doubleBackslash)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        uint32_t codePoint = 0;
        const size_t length = DecodeUtf8(bytes, codePoint);
        if (length == 0) {
            // Only one byte is given up, so decoding resumes right after it: C2 41 becomes
            // "\xC2A", with the A kept.
            AppendEscaped(out, static_cast<uint8_t>(bytes[0]));
            bytes.remove_prefix(1);
            continue;
        }
        // Without the doubling, a name that literally contains "\x41" would come back from
        // UnescapeText as "A".
        if (codePoint == '\\' && doubleBackslash) {
            out += "\\\\";
        } else if (Printable(codePoint)) {
            out.append(bytes.substr(0, length));
        } else {
            for (size_t i = 0; i < length; ++i)
                AppendEscaped(out, static_cast<uint8_t>(bytes[i]));
        }
        bytes.remove_prefix(length);
    }
    return out;
}

} // namespace

std::string EscapeText(std::string_view bytes)
{
    return Escape(bytes, true);
}

std::string EscapeStrayBytes(std::string_view text)
{
    return Escape(text, false);
}

bool UnescapeText(std::string_view text, std::string &bytes)
{
    // Cleared before text is read, so text must not be a view into bytes. After a failure bytes
    // holds what was decoded up to that point.
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            bytes += '\\';
            ++i;
            continue;
        }
        // An escape takes four characters, so index i + 3 must exist; "\x4" at the end of the text
        // is refused.
        if (i + 3 >= text.size() || text[i + 1] != 'x')
            return false;
        const int high = HexValue(text[i + 2]), low = HexValue(text[i + 3]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
        // The loop's own increment steps over the fourth character.
        i += 3;
    }
    return true;
}

} // namespace itemhost
