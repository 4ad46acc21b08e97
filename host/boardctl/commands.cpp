/*
 * Answers the four commands by looking up an item, asking the client about it and formatting what
 * comes back as text or JSON. An unknown key or a bad value throws before the item is asked, so
 * nothing has been printed to standard output by then. An item that answers with a failure code is
 * no exception: its code goes through the formatting like a value and decides the exit code at the
 * end. In JSON form that answer is still printed, while the text form leaves standard output empty
 * and reports on standard error.
 */
#include "commands.h"

#include <cstdio>

#include "exit_codes.h"
#include "item_codes.h"
#include "item_format.h"
#include "item_json.h"
#include "text_table.h"

namespace boardctl {
namespace {

using itemhost::FormatId;
using itemhost::HostItem;
using itemhost::ItemClient;

// Turns a failed lookup into the exit for a bad item, with the lookup's own error text as the
// message, so callers can use the result without a null test.
const HostItem &FindOrFail(const ItemClient &client, const std::string &key)
{
    const itemhost::FindResult found = client.Find(key);
    if (found.item == nullptr)
        throw Failure(kExitBadItem, found.error);
    return *found.item;
}

std::string Label(const HostItem &item)
{
    return FormatId(item.view.raw.id) + " " + item.view.name.value_or("-");
}

// The raw words are printed in the same form as ids, so a word in the RAW column can be compared
// with an id by eye.
std::string Hex(uint32_t word)
{
    return FormatId(word);
}

// The value column of a get: the value in its unit, or the failure code.
std::string ValueText(const HostItem &item, const ItemStatus &status)
{
    if (!itemhost::ResultHasValue(status.result))
        return itemhost::FormatResult(status.result);
    std::string text = itemhost::FormatValue(item.view, status.value);
    // The mark needs exactly this sum; a plain ITEM_RESULT_OK prints the value alone.
    if (status.result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT)
        text += " [default]";
    return text;
}

// Compares the whole word, so both bits together need a case of their own; 0 ends at the last
// line.
std::string OperationText(uint32_t operation)
{
    if (operation == (OPERATION_STORE | OPERATION_APPLY))
        return "store+apply";
    if (operation == OPERATION_STORE)
        return "store";
    if (operation == OPERATION_APPLY)
        return "apply";
    return "no store, no apply";
}

// Indents by two spaces. The strings in json must be valid UTF-8, since dump throws on others.
void PrintJson(const nlohmann::ordered_json &json)
{
    std::printf("%s\n", json.dump(2).c_str());
}

// Prints the failure to standard error, with the number beside its name, and returns the exit code
// so that a command can end with this call.
int FailureExit(const HostItem &item, const ItemStatus &status, const char *operation)
{
    std::fprintf(stderr, "boardctl: %s of %s answered %s (result %d)\n", operation, Label(item).c_str(),
                 itemhost::FormatResult(status.result).c_str(), status.result);
    return kExitItemFailed;
}

std::string KindText(const HostItem &item)
{
    const ItemDescriptor &d = item.view.raw;
    // The scale code travels inside the minimum word and applies to both ends of the range and to
    // the step.
    const int8_t scale = itemhost::ScaleCode(d.minimum);
    switch (itemhost::KindOf(item.view)) {
    case itemhost::ValueKind::Plain:
        return "plain value";
    case itemhost::ValueKind::Range:
        // Indexes run from 0 to count - 1: a range of 5 shows the values at index 0 and index 4 as
        // its ends.
        return "range of " + std::to_string(d.count) + ": " +
               itemhost::FormatQuantity(d.id, scale, itemhost::RangeRaw(d, 0)) + " .. " +
               itemhost::FormatQuantity(d.id, scale, itemhost::RangeRaw(d, d.count - 1)) + ", step " +
               itemhost::FormatQuantity(d.id, scale, d.step);
    case itemhost::ValueKind::Options:
        return "option list of " + std::to_string(d.count);
    case itemhost::ValueKind::Switch:
        return "switch (0 off, 1 on)";
    }
    // Reached only by a kind outside the cases above; the switch has no default, so a compiler can
    // warn when a new kind is not handled.
    return "plain value";
}

} // namespace

// Asks every item for its current value. An item that fails does not stop the list: its row or its
// "get" entry shows the failure, and the exit code stays kExitOk.
int ListItems(const ItemClient &client, Output out)
{
    if (out.json) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const HostItem &item : client.items()) {
            nlohmann::ordered_json json = ItemJson(item);
            json["get"] = StatusJson(item, client.Get(item));
            items.push_back(json);
        }
        PrintJson({{"count", client.items().size()}, {"items", items}});
        return kExitOk;
    }
    TextTable table({"ID", "NAME", "FLAGS", "VALUE"});
    for (const HostItem &item : client.items()) {
        table.Add({FormatId(item.view.raw.id), item.view.name.value_or("-"),
                   itemhost::FormatFlags(item.view.raw.flags), ValueText(item, client.Get(item))});
    }
    table.Print(stdout);
    return kExitOk;
}

// Shows the descriptor only and never asks the item for its value, so it works for items whose get
// fails.
int DescribeItem(const ItemClient &client, const std::string &key, Output out)
{
    const HostItem &item = FindOrFail(client, key);
    if (out.json) {
        PrintJson(ItemJson(item));
        return kExitOk;
    }
    const ItemDescriptor &d = item.view.raw;
    const itemhost::ItemView &view = item.view;
    // The text takes 36 characters at the widths given, and 52 if all three numbers needed eight
    // digits, so it fits.
    char idText[96];
    std::snprintf(idText, sizeof idText, "group 0x%02X, type 0x%02X, number 0x%04X", itemhost::GroupOf(d.id),
                  itemhost::TypeOf(d.id), itemhost::NumberOf(d.id));
    const std::string unit = itemhost::UnitSymbol(itemhost::UnitOf(d.id));
    const int8_t scale = itemhost::ScaleCode(d.minimum);

    TextTable table({"WORD", "RAW", "MEANING"});
    table.Add({"id", Hex(d.id), std::string(idText) + (unit.empty() ? "" : " (" + unit + ")")});
    table.Add({"name", Hex(d.name), view.name ? "\"" + *view.name + "\"" : "null"});
    table.Add({"flags", Hex(d.flags), itemhost::FormatFlags(d.flags)});
    table.Add({"defaultValue", Hex(d.defaultValue), itemhost::FormatValue(view, d.defaultValue)});
    // One word holds two things, the raw minimum and the scale code, so both are shown decoded
    // next to it.
    table.Add({"minimum", Hex(d.minimum),
               "raw " + std::to_string(itemhost::MinimumRaw(d.minimum)) + ", scale code " +
                   std::to_string(scale) + " (" + itemhost::FormatScale(scale) + ")"});
    table.Add({"step", Hex(d.step), std::to_string(d.step)});
    table.Add({"count", Hex(d.count), std::to_string(d.count)});
    table.Add({"options", Hex(d.options),
               view.hasOptions ? std::to_string(view.options.size()) + " entries" : "null"});
    // An empty slot is listed as null and not left out, because the number in brackets is the
    // index that a set takes.
    for (size_t i = 0; i < view.options.size(); ++i) {
        table.Add({"", "[" + std::to_string(i) + "]", view.options[i] ? *view.options[i] : "null"});
    }
    table.Add({"lowerLimit", Hex(d.lowerLimit), std::to_string(d.lowerLimit)});
    table.Add({"upperLimit", Hex(d.upperLimit), std::to_string(d.upperLimit)});
    table.Add({"kind", "", KindText(item)});
    std::printf("%s\n", Label(item).c_str());
    table.Print(stdout);
    return kExitOk;
}

// With JSON output a failure is printed as the answer and also reported on standard error; as text
// only the latter happens.
int GetItem(const ItemClient &client, const std::string &key, Output out)
{
    const HostItem &item = FindOrFail(client, key);
    const ItemStatus status = client.Get(item);
    if (out.json) {
        nlohmann::ordered_json json = ItemJson(item);
        json["get"] = StatusJson(item, status);
        PrintJson(json);
    } else if (itemhost::ResultHasValue(status.result)) {
        std::printf("%s: %s\n", Label(item).c_str(), ValueText(item, status).c_str());
    }
    return itemhost::ResultHasValue(status.result) ? kExitOk : FailureExit(item, status, "get");
}

int SetItem(const ItemClient &client, const std::string &key, const std::string &value, uint32_t operation,
            Output out)
{
    const HostItem &item = FindOrFail(client, key);
    // Parsed before the client is called, so a malformed value ends the command without touching
    // the item.
    const itemhost::ParseResult parsed = ItemClient::ParseValue(item, value);
    if (!parsed.error.empty())
        throw Failure(kExitBadItem, parsed.error);
    // Only a warning: the set below is still sent, with no operation bit.
    if (operation == 0) {
        std::fprintf(stderr,
                     "boardctl: neither --store nor --apply given: nothing will be stored or applied\n");
    }
    const ItemStatus status = client.Set(item, parsed.value, operation);
    if (out.json) {
        nlohmann::ordered_json json = ItemJson(item);
        nlohmann::ordered_json set = StatusJson(item, status);
        // StatusJson has already filled "value" from the answer; this replaces it with the value
        // that was sent. "text" is set the same way, and so is present even when the item refused.
        set["value"] = parsed.value;
        set["text"] = itemhost::FormatValue(item.view, parsed.value);
        set["operation"] = operation;
        json["set"] = set;
        PrintJson(json);
    } else if (itemhost::ResultHasValue(status.result)) {
        std::printf("%s: set %s (%s): %s\n", Label(item).c_str(),
                    itemhost::FormatValue(item.view, parsed.value).c_str(), OperationText(operation).c_str(),
                    itemhost::FormatResult(status.result).c_str());
    }
    return itemhost::ResultHasValue(status.result) ? kExitOk : FailureExit(item, status, "set");
}

} // namespace boardctl
