#include "tools/boardctl/item_json.h"

#include <array>

#include "tools/item_format/item_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/item_format/item_groups.h"
#include "tools/item_format/item_text.h"

namespace boardctl {
namespace {

using itemhost::ValueKind;
using Json = nlohmann::ordered_json;

struct KindName {
    ValueKind kind;
    const char *name;
};

constexpr std::array<KindName, 4> kKindNames{{
    {ValueKind::Plain, "plain"},
    {ValueKind::Range, "range"},
    {ValueKind::Options, "options"},
    {ValueKind::Switch, "switch"},
}};

const char *NameOf(ValueKind kind)
{
    for (const KindName &entry : kKindNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    // Reached only by a kind that kKindNames lacks; a new ValueKind needs an entry there or it is
    // reported as plain.
    return "plain";
}

Json TextOrNull(const std::optional<std::string> &text)
{
    return text ? Json(itemhost::EscapeText(*text)) : Json(nullptr);
}

// A text already escaped.
Json TextOrNullRaw(const std::optional<std::string> &text)
{
    return text ? Json(*text) : Json(nullptr);
}

Json UnitOrNull(uint32_t id)
{
    const std::string unit = itemhost::UnitSymbol(itemhost::UnitOf(id));
    return unit.empty() ? Json(nullptr) : Json(unit);
}

Json OptionsJson(const itemhost::ItemView &view)
{
    // Null means the item has no option list, while an empty array means a list without entries.
    // An option without text stays in the array as null, so the ones after it keep their
    // positions.
    if (!view.hasOptions)
        return nullptr;
    Json options = Json::array();
    for (const auto &option : view.options)
        options.push_back(TextOrNull(option));
    return options;
}

// A raw value (not an index) in the item's unit.
Json QuantityJson(const ItemDescriptor &d, int64_t raw)
{
    return {{"raw", raw},
            {"number", itemhost::ShownNumber(d, raw)},
            {"unit", UnitOrNull(d.id)},
            {"text", itemhost::FormatQuantity(d, raw)}};
}

} // namespace

Json ValueJson(const itemhost::ItemView &item, uint32_t word)
{
    // The word is not always a quantity. When the reading yields no raw quantity, number and unit
    // are both null, while "raw" still holds the word as given.
    const itemhost::ValueReading reading = itemhost::ReadValue(item, word);
    Json json;
    json["raw"] = word;
    json["number"] = reading.raw ? Json(itemhost::ShownNumber(item.raw, *reading.raw)) : Json(nullptr);
    json["unit"] = reading.raw ? UnitOrNull(item.raw.id) : Json(nullptr);
    json["text"] = itemhost::FormatValue(item, word);
    if (itemhost::KindOf(item) == ValueKind::Options)
        json["option"] = TextOrNull(reading.option);
    // "on" and "valid" are left out when they don't apply: "valid" appears only as false, so a
    // reader must take its absence as valid.
    if (reading.on)
        json["on"] = *reading.on;
    if (!reading.valid)
        json["valid"] = false;
    return json;
}

Json ItemJson(const itemhost::HostItem &item)
{
    const ItemDescriptor &d = item.view.raw;
    const ValueKind kind = itemhost::KindOf(item.view);
    Json json;
    json["index"] = item.index;
    json["id"] = itemhost::FormatId(d.id);
    json["name"] = TextOrNull(item.view.name);
    json["qualifiedName"] = TextOrNullRaw(itemhost::QualifiedName(item.view));
    json["group"] = itemhost::GroupOf(d.id);
    json["groupName"] = itemhost::GroupName(itemhost::GroupOf(d.id));
    json["type"] = itemhost::TypeOf(d.id);
    json["number"] = itemhost::NumberOf(d.id);
    json["flags"] = itemhost::FlagList(d.flags);
    json["kind"] = NameOf(kind);
    json["unit"] = UnitOrNull(d.id);
    json["scale"] = itemhost::ScaleCode(d.minimum);
    if (kind == ValueKind::Range) {
        json["range"] = {{"minimum", QuantityJson(d, itemhost::RangeRaw(d, 0))},
                         {"maximum", QuantityJson(d, itemhost::RangeRaw(d, d.count - 1))},
                         {"step", QuantityJson(d, d.step)},
                         {"count", d.count}};
    }
    if (kind == ValueKind::Options)
        json["options"] = OptionsJson(item.view);
    json["default"] = ValueJson(item.view, d.defaultValue);
    json["descriptor"] = {
        {"id", d.id},
        {"name", TextOrNull(item.view.name)},
        {"flags", d.flags},
        {"defaultValue", d.defaultValue},
        {"minimum", d.minimum},
        {"step", d.step},
        {"count", d.count},
        {"options", OptionsJson(item.view)},
        {"lowerLimit", d.lowerLimit},
        {"upperLimit", d.upperLimit},
    };
    return json;
}

Json StatusJson(const itemhost::HostItem &item, const ItemStatus &status)
{
    Json json;
    json["result"] = status.result;
    json["result_name"] = itemhost::FormatResult(status.result);
    if (itemhost::ResultHasValue(status.result)) {
        // True for exactly one code, the sum of the two constants; any other answer with a value
        // gives false.
        json["default"] = status.result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT;
        json["value"] = ValueJson(item.view, status.value);
    }
    return json;
}

} // namespace boardctl
