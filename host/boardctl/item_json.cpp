/*
 * Builds the JSON that the commands print: one object for an item's descriptor, and one for an
 * answer, which the commands nest inside the first. ordered_json keeps keys in the order they are
 * first assigned, so the order of the statements is the order of the output. What an item lacks
 * appears as null or, for option lists and failed answers, as a missing key.
 */
#include "item_json.h"

#include <array>

#include "item_codes.h"
#include "item_format.h"

namespace boardctl {
namespace {

using itemhost::ValueKind;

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

// A kind without an entry in the table is reported as "plain", so a new kind needs a row there to
// show under its own name.
const char *NameOf(ValueKind kind)
{
    for (const KindName &entry : kKindNames) {
        if (entry.kind == kind)
            return entry.name;
    }
    return "plain";
}

nlohmann::ordered_json OptionalText(const std::optional<std::string> &text)
{
    // Both branches build a JSON value because the two sides of the conditional need a common
    // type.
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

} // namespace

nlohmann::ordered_json ItemJson(const itemhost::HostItem &item)
{
    const ItemDescriptor &d = item.view.raw;
    nlohmann::ordered_json json;
    json["index"] = item.index;
    json["id"] = itemhost::FormatId(d.id);
    json["name"] = OptionalText(item.view.name);
    json["group"] = itemhost::GroupOf(d.id);
    json["type"] = itemhost::TypeOf(d.id);
    json["number"] = itemhost::NumberOf(d.id);
    json["flags"] = itemhost::FormatFlags(d.flags);
    json["kind"] = NameOf(itemhost::KindOf(item.view));
    const std::string unit = itemhost::UnitSymbol(itemhost::UnitOf(d.id));
    json["unit"] = unit.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(unit);
    json["minimum_raw"] = itemhost::MinimumRaw(d.minimum);
    json["scale"] = itemhost::ScaleCode(d.minimum);
    json["default_text"] = itemhost::FormatValue(item.view, d.defaultValue);
    // Without an option list the key is absent; a list with no entries gives an empty array, so a
    // reader can tell the two apart.
    if (item.view.hasOptions) {
        nlohmann::ordered_json options = nlohmann::ordered_json::array();
        // Empty slots go in as null, which keeps each option at the array position equal to its
        // index.
        for (const auto &option : item.view.options)
            options.push_back(OptionalText(option));
        json["options"] = options;
    }
    // The undecoded words as plain numbers, so a reader can check the decoded fields above against
    // them.
    json["descriptor"] = {
        {"id", d.id},
        {"name", d.name},
        {"flags", d.flags},
        {"defaultValue", d.defaultValue},
        {"minimum", d.minimum},
        {"step", d.step},
        {"count", d.count},
        {"options", d.options},
        {"lowerLimit", d.lowerLimit},
        {"upperLimit", d.upperLimit},
    };
    return json;
}

nlohmann::ordered_json StatusJson(const itemhost::HostItem &item, const ItemStatus &status)
{
    nlohmann::ordered_json json;
    json["result"] = status.result;
    json["result_name"] = itemhost::FormatResult(status.result);
    json["value"] = status.value;
    // "value" is written for every answer, but its text and default mark only when the result says
    // that the value counts.
    if (itemhost::ResultHasValue(status.result)) {
        json["text"] = itemhost::FormatValue(item.view, status.value);
        json["default"] = status.result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT;
    }
    return json;
}

} // namespace boardctl
