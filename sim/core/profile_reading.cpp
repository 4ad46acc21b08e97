#include "sim/core/profile_reading.h"
#include "sim/core/device.h"

#include <cstdio>
#include <set>

namespace sim {

namespace {

// Text in double quotes, built by appending (GCC 12 at -O3 reports a false
// overlap for "\"" + text when the text is a temporary).
std::string Quoted(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// Follows the parser through the document to name where a key repeats.
class DuplicateKeyCheck {
public:
    // Returning true tells the parser to keep the element; the check only observes or throws.
    bool operator()(int, Json::parse_event_t event, Json &parsed)
    {
        switch (event) {
        case Json::parse_event_t::object_start:
            frames_.push_back(Frame{});
            break;
        case Json::parse_event_t::array_start:
            frames_.push_back(Frame{});
            frames_.back().array = true;
            break;
        case Json::parse_event_t::key: {
            Frame &frame = frames_.back();
            const auto key = parsed.get<std::string>();
            // Each open object has its own set of keys, so the same key may appear in two
            // neighbouring objects.
            if (!frame.keys.insert(key).second) {
                ProfileFail(PathOfTop(), "key \"" + key + "\" is given twice");
            }
            frame.key = key;
            break;
        }
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            // The container's frame goes first, so ElementDone counts the closed container as one
            // element of the array around it. In {"memory": [{}, {"a": 1, "a": 2}]}, the first
            // object's end moves the index to 1, and the repeat is reported at memory[1].
            frames_.pop_back();
            ElementDone();
            break;
        case Json::parse_event_t::value:
            ElementDone();
            break;
        }
        return true;
    }

private:
    struct Frame {
        bool array = false;
        std::size_t index = 0;
        std::string key;
        std::set<std::string> keys;
    };

    void ElementDone()
    {
        if (!frames_.empty() && frames_.back().array) {
            ++frames_.back().index;
        }
    }

    // Where the innermost object sits.
    Where PathOfTop() const
    {
        Where where;
        // Stops short of the innermost frame: its current key lies inside the object, while the
        // path names the object itself.
        for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
            where = frames_[i].array ? where + "[" + std::to_string(frames_[i].index) + "]"
                                     : Inside(where, frames_[i].key);
        }
        return where;
    }

    std::vector<Frame> frames_;
};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int ProfileHexDigit(char c)
{
    return IsDigit(c)               ? c - '0'
           : (c >= 'a' && c <= 'f') ? c - 'a' + 10
           : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                    : -1;
}

} // namespace

Where Inside(const Where &where, std::string_view key)
{
    return where.empty() ? std::string(key) : where + "." + std::string(key);
}

void ProfileFail(const Where &where, const std::string &what)
{
    throw ProfileError("profile: " + (where.empty() ? std::string("top level") : where) + ": " + what);
}

Json ParseProfileJson(std::string_view text)
{
    try {
        return Json::parse(text, DuplicateKeyCheck{});
    } catch (const Json::exception &error) {
        // Syntax errors, and numbers too large for any field (out of range).
        throw ProfileError(std::string("profile: not valid JSON: ") + error.what());
    }
}

std::uint64_t ReadNumber(const Json &value, const Where &where, std::uint64_t max)
{
    const auto outOfRange = [&](const std::string &shown) {
        ProfileFail(where, shown + " is out of range (at most " + HexText(max) + ")");
    };
    std::uint64_t result = 0;
    if (value.is_number_unsigned()) {
        result = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        ProfileFail(where, std::to_string(value.get<std::int64_t>()) + " is negative");
    } else if (value.is_number_float()) {
        // JSON integers beyond 64 bits arrive as floating point.
        if (value.get<double>() >= 18446744073709551616.0) {
            outOfRange(value.dump());
        }
        ProfileFail(where, value.dump() + " is not a whole number (write digits or 0x-hex)");
    } else if (value.is_string()) {
        const auto text = value.get<std::string>();
        const auto notANumber = [&](const char *why) {
            ProfileFail(where, "\"" + text + "\" is not a number (" + why + ")");
        };
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            for (std::size_t i = 2; i < text.size(); ++i) {
                int digit = ProfileHexDigit(text[i]);
                if (digit < 0) {
                    notANumber("0x is followed by hex digits only");
                }
                if (result > (std::numeric_limits<std::uint64_t>::max() >> 4)) {
                    outOfRange(Quoted(text));
                }
                result = result << 4 | static_cast<std::uint64_t>(digit);
            }
        } else {
            if (text.empty()) {
                notANumber("empty");
            }
            for (char c : text) {
                if (!IsDigit(c)) {
                    notANumber("decimal digits or 0x-hex, nothing else");
                }
            }
            if (text.size() > 1 && text[0] == '0') {
                notANumber("a decimal number has no leading zero; hex starts with 0x");
            }
            for (char c : text) {
                const auto digit = static_cast<std::uint64_t>(c - '0');
                if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                    outOfRange(Quoted(text));
                }
                result = result * 10 + digit;
            }
        }
    } else {
        ProfileFail(where, "expected a number or a numeric string");
    }
    if (result > max) {
        outOfRange(value.is_string() ? Quoted(value.get<std::string>()) : value.dump());
    }
    return result;
}

bool ReadBool(const Json &value, const Where &where)
{
    if (!value.is_boolean()) {
        ProfileFail(where, "expected true or false");
    }
    return value.get<bool>();
}

std::string ReadText(const Json &value, const Where &where)
{
    if (!value.is_string()) {
        ProfileFail(where, "expected a string");
    }
    return value.get<std::string>();
}

std::string ReadFourCharacters(const Json &value, const Where &where)
{
    std::string text = ReadText(value, where);
    bool printable = text.size() == 4;
    for (char c : text) {
        // Once false it stays false, so a wrong length or one bad character is enough. Control
        // characters, DEL and bytes outside ASCII all fail.
        printable = printable && c >= 0x20 && c < 0x7F;
    }
    if (!printable) {
        ProfileFail(where, "\"" + text + "\" is not four printable ASCII characters");
    }
    return text;
}

std::vector<std::uint8_t> ReadHexBytes(const Json &value, const Where &where)
{
    try {
        // ParseHexBytes knows nothing of the profile, so its plain error is caught here and given
        // the path.
        return ParseHexBytes(ReadText(value, where));
    } catch (const std::invalid_argument &error) {
        ProfileFail(where, error.what());
    }
}

std::vector<std::uint8_t> ParseHexBytes(std::string_view text)
{
    std::vector<std::uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            continue;
        }
        int digit = ProfileHexDigit(c);
        if (digit < 0) {
            throw std::invalid_argument(std::string("not a hex digit: '") + c + "'");
        }
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    return out;
}

} // namespace sim
