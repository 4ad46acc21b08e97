#include "tools/item_format/item_value_parser.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "tools/item_format/item_format.h"
#include "tools/item_format/item_text.h"

namespace itemhost {
namespace {

// A unit written after a number, and the power of ten from it to the raw
// unit of its kind (frequencies kHz or MHz, voltages mV, temperatures
// tenths, power W). Case does not matter, but for the prefixes whose case
// alone tells them apart: milli is a lower-case m, mega an upper-case M
// ("mv" and "MHZ" are taken, "MV" and "mhz" are not).
struct UnitSuffix {
    ValueUnit unit;
    const char *text;
    int toRaw;
};

constexpr std::array<UnitSuffix, 22> kUnitSuffixes{{
    {ValueUnit::Frequency, "MHz", 3},       {ValueUnit::Frequency, "kHz", 0},
    {ValueUnit::Frequency, "GHz", 6},       {ValueUnit::Frequency, "Hz", -3},
    {ValueUnit::FrequencyMhz, "MHz", 0},    {ValueUnit::FrequencyMhz, "kHz", -3},
    {ValueUnit::FrequencyMhz, "GHz", 3},    {ValueUnit::FrequencyKhz, "kHz", 0},
    {ValueUnit::FrequencyKhz, "MHz", 3},    {ValueUnit::FrequencyKhz, "GHz", 6},
    {ValueUnit::Voltage, "mV", 0},          {ValueUnit::Voltage, "V", 3},
    {ValueUnit::Voltage, "uV", -3},         {ValueUnit::Voltage, "\u00B5V", -3}, // the micro sign
    {ValueUnit::Voltage, "\u03BCV", -3}, // the Greek mu, which keyboards give as often
    {ValueUnit::Temperature, "\u00B0C", 1}, {ValueUnit::Temperature, "C", 1},
    {ValueUnit::FanSpeed, "rpm", 0},        {ValueUnit::Power, "W", 0},
    {ValueUnit::Current, "mA", 0},          {ValueUnit::Current, "A", 3},
    {ValueUnit::None, nullptr, 0},
}};

bool SameUnit(std::string_view written, const char *unit)
{
    const std::string_view text(unit);
    if (!SameNoCase(written, text))
        return false;
    const bool casedPrefix = !text.empty() && (text[0] == 'm' || text[0] == 'M');
    return !casedPrefix || written[0] == text[0];
}

constexpr std::array<const char *, 2> kOn{"on", "1"};
constexpr std::array<const char *, 2> kOff{"off", "0"};

// The magnitude a set value may have before arithmetic could overflow.
constexpr int64_t kLargest = int64_t{1} << 40;

template <size_t N>
bool OneOf(const std::array<const char *, N> &words, std::string_view text)
{
    return std::any_of(words.begin(), words.end(), [&](const char *word) { return SameNoCase(word, text); });
}

std::string Quoted(std::string_view text)
{
    return "'" + EscapeText(text) + "'";
}

enum class Split { kNumber, kNotNumber, kTooLarge, kTooFine };

// A decimal number: sign, digits, an optional fraction; the rest (spaces
// skipped) is left in unit. mantissa * 10^exponent is the number. Zeros at
// the end of the fraction change nothing, however many there are.
Split SplitDecimal(std::string_view text, int64_t &mantissa, int &exponent, std::string_view &unit)
{
    size_t i = 0;
    const bool negative = i < text.size() && (text[i] == '-' || text[i] == '+') && text[i++] == '-';
    mantissa = 0;
    exponent = 0;
    size_t digits = 0, pendingZeros = 0;
    bool fraction = false, tooLarge = false, tooFine = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        ++digits;
        if (fraction && c == '0') {
            ++pendingZeros;
            continue;
        }
        // Past kLargest the number is either too large (in the whole part) or
        // finer than any item resolves (in the fraction).
        for (; pendingZeros > 0 && !tooLarge; --pendingZeros) {
            tooLarge = tooFine = mantissa > kLargest;
            mantissa *= 10;
            --exponent;
        }
        if (!tooLarge && mantissa > kLargest) {
            tooLarge = true;
            tooFine = fraction;
        }
        if (tooLarge)
            continue;
        mantissa = mantissa * 10 + (c - '0');
        if (fraction)
            --exponent;
    }
    if (digits == 0)
        return Split::kNotNumber;
    while (i < text.size() && text[i] == ' ')
        ++i;
    unit = text.substr(i);
    if (negative)
        mantissa = -mantissa;
    return tooFine ? Split::kTooFine : tooLarge ? Split::kTooLarge : Split::kNumber;
}

std::string UnitList(ValueUnit unit)
{
    std::string list;
    for (const UnitSuffix &suffix : kUnitSuffixes) {
        // The Greek mu is taken, not listed: it looks as the micro sign does.
        if (suffix.text != nullptr && suffix.unit == unit && std::string_view(suffix.text) != "\u03BCV")
            list += (list.empty() ? "" : ", ") + std::string(suffix.text);
    }
    return list;
}

// What is wrong with a number whose text goes on past its digits in a way
// no unit begins: the fault itself, not the list of units. Empty when the
// rest may be a unit.
std::string NotANumberReason(std::string_view text, std::string_view rest)
{
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (rest.size() >= 2 && rest[0] == ',' && digit(rest[1]))
        return Quoted(text) + ": the decimal separator is a point (102.5, not 102,5)";
    if (!rest.empty() && (rest[0] == '_' || rest[0] == '\''))
        return Quoted(text) + ": digits are not grouped: write the number without separators (1000)";
    if (rest.size() >= 2 && (rest[0] == 'e' || rest[0] == 'E') &&
        (digit(rest[1]) || ((rest[1] == '-' || rest[1] == '+') && rest.size() >= 3 && digit(rest[2]))))
        return Quoted(text) + ": exponents are not taken: write the number in full (100, not 1e2)";
    if (!rest.empty() && (rest[0] == '.' || digit(rest[0]) || rest[0] == '-' || rest[0] == '+'))
        return Quoted(text) + " is not a number";
    return {};
}

// The raw value of the item for a number with its unit, before the range;
// false with error set when the text is no such number.
bool RawOf(const ItemView &item, std::string_view text, int64_t &raw, std::string &error)
{
    const ItemDescriptor &d = item.raw;
    const ValueUnit unit = UnitOf(d.id);
    int64_t mantissa = 0;
    int exponent = 0;
    std::string_view suffix;
    const Split split = SplitDecimal(text, mantissa, exponent, suffix);
    if (split != Split::kNumber) {
        if (split == Split::kTooFine)
            error = Quoted(text) + " is finer than the item resolves: must be " + FormatDomain(item) +
                    (KindOf(item) == ValueKind::Range ? " in steps of " + FormatQuantity(d, d.step) : "");
        else if (split == Split::kTooLarge && KindOf(item) == ValueKind::Plain)
            error = Quoted(text) + " is out of range for a 32-bit value";
        else
            error = Quoted(text) + (split == Split::kTooLarge ? " is out of range" : " is not a number") +
                    ": must be " + FormatDomain(item);
        return false;
    }
    if (suffix.empty()) {
        // In the unit the item shows: raw * 10^ShownExponent is the number.
        exponent -= ShownExponent(d);
    } else {
        if (const std::string reason = NotANumberReason(text, suffix); !reason.empty()) {
            error = reason;
            return false;
        }
        const auto found = std::find_if(kUnitSuffixes.begin(), kUnitSuffixes.end(), [&](const UnitSuffix &s) {
            return s.text != nullptr && s.unit == unit && SameUnit(suffix, s.text);
        });
        if (found == kUnitSuffixes.end()) {
            const std::string units = UnitList(unit);
            error = Quoted(text) + ": " +
                    (units.empty() ? std::string("the item has no unit") : "the unit is one of " + units);
            return false;
        }
        // In the suffix's unit: raw * 10^scale is the value in the raw unit.
        exponent += found->toRaw - EffectiveScale(d);
    }
    for (; exponent > 0; --exponent) {
        if (mantissa > kLargest || mantissa < -kLargest) {
            error = Quoted(text) + " is out of range: must be " + FormatDomain(item);
            return false;
        }
        mantissa *= 10;
    }
    for (; exponent < 0; ++exponent) {
        if (mantissa % 10 != 0) {
            if (unit == ValueUnit::None && ShownExponent(d) == 0) {
                error = Quoted(text) + " is not a whole number: must be " + FormatDomain(item);
                return false;
            }
            error = Quoted(text) + " is finer than the item resolves: must be " + FormatDomain(item);
            if (KindOf(item) == ValueKind::Range)
                error += " in steps of " + FormatQuantity(d, d.step);
            return false;
        }
        mantissa /= 10;
    }
    raw = mantissa;
    return true;
}

ParseResult Failed(std::string error)
{
    return {0, std::move(error)};
}

ParseResult ParseOption(const ItemView &item, std::string_view text)
{
    for (size_t i = 0; i < item.options.size(); ++i) {
        const auto &option = item.options[i];
        if (option && (SameNoCase(*option, text) || SameNoCase(EscapeText(*option), text)))
            return {static_cast<uint32_t>(i), {}};
    }
    return Failed(Quoted(text) + " is not an option: must be " + FormatDomain(item));
}

ParseResult ParseRaw(const ItemView &item, std::string_view text)
{
    const ItemDescriptor &d = item.raw;
    ParseResult parsed;
    if (!ParseNumber(text, parsed.value))
        return Failed(Quoted(text) + " is not a raw value (a decimal or 0x hexadecimal 32-bit number)");
    if (d.count > 0 && parsed.value >= d.count) {
        return Failed(Quoted(text) + " is out of range: the index must be 0.." + std::to_string(d.count - 1));
    }
    if (KindOf(item) == ValueKind::Options && !item.options[parsed.value])
        return Failed(Quoted(text) + " is an empty option slot: must be " + FormatDomain(item));
    return parsed;
}

} // namespace

bool ParseNumber(std::string_view text, uint32_t &value)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

ParseResult ParseSetValue(const ItemView &item, std::string_view given, bool raw)
{
    // Spaces around a number or a word mean nothing (a space between a
    // number and its unit is taken too); an option's name is matched as given
    // first, since names are the plug-in's bytes.
    std::string_view text = given;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return Failed(given.empty() ? std::string("the value is empty: must be ") + FormatDomain(item)
                                    : Quoted(given) + " is only spaces: must be " + FormatDomain(item));
    if (raw)
        return ParseRaw(item, text);
    const ItemDescriptor &d = item.raw;
    switch (KindOf(item)) {
    case ValueKind::Options: {
        const ParseResult exact = ParseOption(item, given);
        return exact.error.empty() ? exact : ParseOption(item, text);
    }
    case ValueKind::Switch:
        if (OneOf(kOn, text))
            return {1, {}};
        if (OneOf(kOff, text))
            return {0, {}};
        return Failed(Quoted(text) + " is not a switch state: must be on or off");
    case ValueKind::Plain: {
        // Values without a unit may be written in hexadecimal too.
        ParseResult parsed;
        if (UnitOf(d.id) == ValueUnit::None && ShownExponent(d) == 0 && ParseNumber(text, parsed.value))
            return parsed;
        int64_t value = 0;
        std::string error;
        if (!RawOf(item, text, value, error))
            return Failed(error);
        const bool signedWord = UnitOf(d.id) != ValueUnit::None;
        if (!signedWord && value < 0)
            return Failed(Quoted(text) + " is negative: the item takes a whole number 0..4294967295");
        if (value > (signedWord ? INT32_MAX : int64_t{UINT32_MAX}) || value < (signedWord ? INT32_MIN : 0))
            return Failed(Quoted(text) + " is out of range for a 32-bit value");
        return {static_cast<uint32_t>(value), {}};
    }
    case ValueKind::Range: {
        int64_t value = 0;
        std::string error;
        if (!RawOf(item, text, value, error))
            return Failed(error);
        const int64_t offset = value - RangeRaw(d, 0);
        if (offset < 0 || value > RangeRaw(d, d.count - 1))
            return Failed(Quoted(text) + " is out of range: must be " + FormatDomain(item));
        if (d.step == 0 ? offset != 0 : offset % d.step != 0) {
            return Failed(Quoted(text) + " is not on a step: must be " + FormatDomain(item) +
                          " in steps of " + FormatQuantity(d, d.step));
        }
        return {static_cast<uint32_t>(d.step == 0 ? 0 : offset / d.step), {}};
    }
    }
    return Failed(Quoted(text) + " is not a value of this item");
}

} // namespace itemhost
