// The board description's text form, one setting per line:
//
//   # a comment; empty lines are ignored
//   board_vendor = ZENT
//   board_name = MODEL TK77-B R5
//   port = 0x2E-0x2F, 0x295-0x296
//   msr = 0x150, 0x1A0-0x1FF
//   memory = 0xFED00000-0xFEDFFFFF
//
// board_vendor and board_name are required, once each; the value is the
// rest of the line, surrounding white space trimmed. port, msr and memory
// may repeat and add ranges: a comma-separated list of an address or
// first-last (inclusive), each hexadecimal with 0x or decimal. Any other
// key, a malformed number or a range whose last is below its first makes
// the whole description malformed.
#include "components/hwacc_linux/board_description.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace hwacc_board {
namespace {

std::string_view Trim(std::string_view text)
{
    const char *blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool ParseNumber(std::string_view text, uint64_t &value)
{
    text = Trim(text);
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t result = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        if (result > (UINT64_MAX - digit) / base)
            return false;
        result = result * base + digit;
    }
    value = result;
    return true;
}

bool ParseRanges(std::string_view text, std::vector<Range> &ranges, std::string &why)
{
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = Trim(text.substr(0, comma));
        Range range;
        const size_t dash = item.find('-');
        if (!ParseNumber(item.substr(0, dash), range.first) ||
            !ParseNumber(dash == std::string_view::npos ? item : item.substr(dash + 1), range.last)) {
            why = "malformed range \"" + std::string(item) + "\"";
            return false;
        }
        if (range.last < range.first) {
            why = "range \"" + std::string(item) + "\" ends before it starts";
            return false;
        }
        ranges.push_back(range);
        if (comma == std::string_view::npos)
            return true;
        text.remove_prefix(comma + 1);
    }
}

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

bool ReadSmallFile(const std::string &path, std::string &text, std::string &reason)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        reason = path + ": read failed";
        return false;
    }
    text = buffer.str();
    return true;
}

} // namespace

bool Description::Covers(Space space, uint64_t address, uint64_t length) const
{
    const std::vector<Range> &ranges = space == Space::kPort ? ports : space == Space::kMsr ? msrs : memory;
    const uint64_t span = length == 0 ? 1 : length;
    if (address + (span - 1) < address)
        return false;
    for (const Range &range : ranges) {
        if (address >= range.first && address + (span - 1) <= range.last)
            return true;
    }
    return false;
}

bool ParseDescription(std::string_view text, Description &description, std::string &reason)
{
    Description parsed;
    bool haveVendor = false, haveName = false;
    unsigned lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            reason = where + "no '=' in \"" + std::string(line) + "\"";
            return false;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        std::string why;
        if (key == "board_vendor" || key == "board_name") {
            bool &have = key == "board_vendor" ? haveVendor : haveName;
            if (have) {
                reason = where + std::string(key) + " given twice";
                return false;
            }
            if (value.empty()) {
                reason = where + std::string(key) + " is empty";
                return false;
            }
            have = true;
            (key == "board_vendor" ? parsed.identity.vendor : parsed.identity.name) = std::string(value);
        } else if (key == "port" || key == "msr" || key == "memory") {
            std::vector<Range> &ranges = key == "port" ? parsed.ports : key == "msr" ? parsed.msrs : parsed.memory;
            if (!ParseRanges(value, ranges, why)) {
                reason = where + why;
                return false;
            }
        } else {
            reason = where + "unknown key \"" + std::string(key) + "\"";
            return false;
        }
    }
    if (!haveVendor || !haveName) {
        reason = haveVendor ? "board_name missing" : "board_vendor missing";
        return false;
    }
    description = std::move(parsed);
    return true;
}

bool LoadDescription(const std::string &path, Description &description, std::string &reason)
{
    std::string text;
    if (!ReadSmallFile(path, text, reason))
        return false;
    if (!ParseDescription(text, description, reason)) {
        reason = path + ": " + reason;
        return false;
    }
    return true;
}

bool ReadIdentity(const std::string &root, Identity &identity, std::string &reason)
{
    const std::string folder = (root == "/" ? std::string() : root) + "/sys/class/dmi/id/";
    std::string vendor, name;
    if (!ReadSmallFile(folder + "board_vendor", vendor, reason) || !ReadSmallFile(folder + "board_name", name, reason))
        return false;
    identity.vendor = std::string(Trim(vendor));
    identity.name = std::string(Trim(name));
    return true;
}

bool Matches(const Description &description, const Identity &found)
{
    return description.identity.vendor == found.vendor && description.identity.name == found.name;
}

std::string MismatchText(const Description &description, const Identity &found)
{
    return "found " + Quoted(found.vendor) + " " + Quoted(found.name) + ", expected " +
           Quoted(description.identity.vendor) + " " + Quoted(description.identity.name);
}

} // namespace hwacc_board
