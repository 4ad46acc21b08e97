// Descriptor builders: the item table's words for one row, in the forms
// the item tables use. Scale codes, the 24-bit minimum, counts from option
// lists and the limits of readings are encoded here, not by hand per row.
#ifndef ITEMS_FRAMEWORK_DESCRIPTOR_BUILDERS_H
#define ITEMS_FRAMEWORK_DESCRIPTOR_BUILDERS_H

#include <stddef.h>
#include <stdint.h>

#include "include/itemhub.h"

// The descriptor words of one item table row, apart from its id.
struct DescriptorWords {
    const char *name = nullptr;
    uint32_t flags = 0;
    uint32_t defaultValue = 0;
    uint32_t minimum = 0;
    uint32_t step = 0;
    uint32_t count = 0;
    const char *const *options = nullptr;
    uint32_t lowerLimit = 0;
    uint32_t upperLimit = 0;
};

// Decimal exponent the host applies to raw values (bits 31-24 of minimum).
enum class Scale : uint8_t {
    kUnit = 0x00,
    kTenth = 0xFF,
    kHundredth = 0xFE,
    kHundred = 0x02,
};

constexpr uint32_t kMinimumValueMask = 0xFFFFFF; // bits 23-0 of minimum

// Never defined: a builder that reaches it while the table is compiled
// stops the build with the call as the error.
void ItemTableRowIsInvalid(const char *why);

constexpr bool MinimumFits(int32_t minimum)
{
    return minimum >= -0x800000 && minimum <= 0x7FFFFF;
}

// The minimum word: scale code over a 24-bit two's-complement value; the
// value must fit (MinimumFits).
constexpr uint32_t MinimumWord(int32_t minimum, Scale scale)
{
    return uint32_t(scale) << 24 | (uint32_t(minimum) & kMinimumValueMask);
}

constexpr Scale ScaleOf(uint32_t minimumWord)
{
    return Scale(minimumWord >> 24);
}

// Bits 23-0 of a minimum word as the signed number they encode.
constexpr int32_t SignedMinimum(uint32_t minimumWord)
{
    const uint32_t value = minimumWord & kMinimumValueMask;
    return value & 0x800000 ? int32_t(value) - 0x1000000 : int32_t(value);
}

consteval uint32_t EncodeMinimum(int32_t minimum, Scale scale)
{
    if (!MinimumFits(minimum))
        ItemTableRowIsInvalid("a minimum is a 24-bit two's-complement number");
    return MinimumWord(minimum, scale);
}

struct RangeParameters {
    int32_t minimum = 0;
    uint32_t step = 1;
    uint32_t count = 0;
    Scale scale = Scale::kUnit;
    uint32_t defaultValue = 0; // an index
    uint32_t flags = 0;
};

// A setting over count values minimum + k x step (the value is the index k).
consteval DescriptorWords Range(const char *name, RangeParameters range)
{
    if (range.count == 0)
        ItemTableRowIsInvalid("a range has at least one value");
    return {.name = name,
            .flags = range.flags,
            .defaultValue = range.defaultValue,
            .minimum = EncodeMinimum(range.minimum, range.scale),
            .step = range.step,
            .count = range.count};
}

// A reading: a monitor item whose displayed limits are its range's ends.
consteval DescriptorWords Reading(const char *name, RangeParameters range)
{
    DescriptorWords words = Range(name, range);
    words.flags |= ITEM_FLAG_MONITOR;
    words.lowerLimit = uint32_t(range.minimum);
    words.upperLimit = uint32_t(range.minimum) + (range.count - 1) * range.step;
    return words;
}

// A choice among named values; count is the list's length, so a host
// never reads past it. Entries may be null (values not offered).
template <size_t N>
consteval DescriptorWords Options(const char *name, const char *const (&options)[N], uint32_t flags = 0,
                                  uint32_t defaultValue = 0)
{
    return {
        .name = name, .flags = flags, .defaultValue = defaultValue, .count = uint32_t(N), .options = options};
}

// A two-state switch: 0 or 1.
consteval DescriptorWords Switch(const char *name, uint32_t flags = 0, uint32_t defaultValue = 0)
{
    return {.name = name, .flags = flags, .defaultValue = defaultValue, .step = 1, .count = 2};
}

// A setup option without a range: the firmware defines its values.
consteval DescriptorWords Setting(const char *name, uint32_t flags = 0)
{
    return {.name = name, .flags = flags};
}

#endif
