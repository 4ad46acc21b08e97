// One item as the host sees it: the ten descriptor words plus the texts
// its name and option words point at, and the fields packed in the words.
#ifndef TOOLS_ITEM_FORMAT_ITEM_VIEW_H
#define TOOLS_ITEM_FORMAT_ITEM_VIEW_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "include/itemhub.h"

namespace itemhost {

struct ItemView {
    ItemDescriptor raw{};
    std::optional<std::string> name;                 // null name word: empty
    bool hasOptions = false;                         // options word non-null
    std::vector<std::optional<std::string>> options; // count entries; null entries empty
};

// The unit of raw values: the kind of the id's type byte (bits 23-16), or
// of the item itself where its id is one of a few display exceptions.
enum class ValueUnit {
    None,
    Frequency,    // kHz
    FrequencyMhz, // MHz (a ratio under a x100 scale code)
    FrequencyKhz, // kHz, shown in kHz (a regulator's switching frequency)
    Voltage,
    Temperature,
    FanSpeed,
    Power,   // W
    Current, // mA
};

// How the value word of an item is read.
enum class ValueKind {
    Plain,   // the raw value itself (readings, setup options without a range)
    Range,   // index k of minimum + k * step
    Options, // index into the option list
    Switch,  // two-state: 0 off, 1 on
};

uint8_t GroupOf(uint32_t id);
uint8_t TypeOf(uint32_t id);
uint16_t NumberOf(uint32_t id);
// The unit of the item's exception row, else that of its type byte.
ValueUnit UnitOf(uint32_t id);
// The id with the type byte of that unit: a part of a block item described
// like an item, whose unit the item's own type byte does not give.
uint32_t WithUnit(uint32_t id, ValueUnit unit);

// Bits 23-0 of minimum, sign-extended.
int32_t MinimumRaw(uint32_t minimum);
// Bits 31-24 of minimum: a signed power of ten applied to raw values for display.
int8_t ScaleCode(uint32_t minimum);

// The kind of the item's exception row, else the one its descriptor implies.
ValueKind KindOf(const ItemView &item);

} // namespace itemhost

#endif
