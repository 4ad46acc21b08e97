#include "tools/boardctl/commands.h"

#include <cstdio>

#include "tools/common/exit_codes.h"
#include "tools/item_format/item_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/boardctl/item_json.h"
#include "tools/item_format/item_text.h"
#include "tools/item_format/item_value_parser.h"
#include "tools/boardctl/text_table.h"

namespace boardctl {
namespace {

using itemhost::FormatId;
using itemhost::HostItem;
using itemhost::ItemClient;
using Json = nlohmann::ordered_json;

struct OperationName {
    uint32_t bit;
    const char *name;
};

constexpr OperationName kOperationNames[] = {
    {OPERATION_STORE, "store"},
    {OPERATION_APPLY, "apply"},
};

Json OperationJson(uint32_t operation)
{
    Json names = Json::array();
    for (const OperationName &entry : kOperationNames) {
        if ((operation & entry.bit) != 0)
            names.push_back(entry.name);
    }
    return names;
}

std::string OperationText(uint32_t operation)
{
    std::string text;
    for (const OperationName &entry : kOperationNames) {
        if ((operation & entry.bit) != 0)
            text += (text.empty() ? "" : "+") + std::string(entry.name);
    }
    return text.empty() ? "no store, no apply" : text;
}

[[noreturn]] void FailAnswer(const HostItem &item, const ItemStatus &status, const char *operation)
{
    throw Failure(kExitItemFailed,
                  std::string(operation) + " of " + ItemLabel(item) + " answered " +
                      itemhost::FormatResult(status.result) + " (result " + std::to_string(status.result) +
                      ")",
                  status.result);
}

std::string KindText(const HostItem &item)
{
    const ItemDescriptor &d = item.view.raw;
    switch (itemhost::KindOf(item.view)) {
    case itemhost::ValueKind::Plain:
        return "plain value";
    case itemhost::ValueKind::Range:
        return "range of " + std::to_string(d.count) + ": " + itemhost::FormatDomain(item.view) + ", step " +
               itemhost::FormatQuantity(d, d.step);
    case itemhost::ValueKind::Options:
        return "option list of " + std::to_string(d.count) + ": " + itemhost::FormatDomain(item.view);
    case itemhost::ValueKind::Switch:
        return "switch (0 off, 1 on)";
    }
    return "plain value";
}

// The RAW cell of a word that holds a pointer: what it points to is shown
// beside it; its address differs from run to run and means nothing here.
std::string PointerCell(uint32_t word, const char *what)
{
    return word == 0 ? FormatId(0) : what;
}

} // namespace

const HostItem &FindItem(const ItemClient &client, const std::string &key)
{
    const itemhost::FindResult found = client.Find(key);
    if (found.item == nullptr)
        throw Failure(kExitBadItem, found.error);
    return *found.item;
}

std::string ItemLabel(const HostItem &item)
{
    return FormatId(item.view.raw.id) + " " +
           (item.view.name ? itemhost::EscapeText(*item.view.name) : std::string("-"));
}

std::string StatusText(const HostItem &item, const ItemStatus &status)
{
    if (!itemhost::ResultHasValue(status.result))
        return itemhost::FormatResult(status.result);
    std::string text = itemhost::FormatValue(item.view, status.value);
    if (status.result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT)
        text += " [default]";
    return text;
}

int ListItems(const ItemClient &client, bool all, const Output &out)
{
    const auto shown = [all](const HostItem &item) {
        return all || (item.view.raw.flags & ITEM_FLAG_HIDDEN) == 0;
    };
    if (out.Json()) {
        Json items = Json::array();
        for (const HostItem &item : client.Items()) {
            if (!shown(item))
                continue;
            Json json = ItemJson(item);
            json["get"] = StatusJson(item, client.Get(item));
            items.push_back(json);
        }
        out.WriteJson({{"count", items.size()}, {"items", items}});
        return kExitOk;
    }
    TextTable table({"ID", "NAME", "FLAGS", "VALUE"});
    for (const HostItem &item : client.Items()) {
        if (!shown(item))
            continue;
        table.Add({FormatId(item.view.raw.id), item.view.name ? itemhost::EscapeText(*item.view.name) : "-",
                   itemhost::FormatFlags(item.view.raw.flags), StatusText(item, client.Get(item))});
    }
    out.Write(table.Text());
    return kExitOk;
}

int DescribeItem(const ItemClient &client, const std::string &key, const Output &out)
{
    const HostItem &item = FindItem(client, key);
    if (out.Json()) {
        out.WriteJson(ItemJson(item));
        return kExitOk;
    }
    const ItemDescriptor &d = item.view.raw;
    const itemhost::ItemView &view = item.view;
    char idText[96];
    std::snprintf(idText, sizeof idText, "group 0x%02X, type 0x%02X, number 0x%04X", itemhost::GroupOf(d.id),
                  itemhost::TypeOf(d.id), itemhost::NumberOf(d.id));
    const std::string unit = itemhost::UnitSymbol(itemhost::UnitOf(d.id));
    const int8_t scale = itemhost::ScaleCode(d.minimum);

    TextTable table({"WORD", "RAW", "MEANING"});
    table.Add({"id", FormatId(d.id), std::string(idText) + (unit.empty() ? "" : " (" + unit + ")")});
    table.Add({"name", PointerCell(d.name, "text"),
               view.name ? "\"" + itemhost::EscapeText(*view.name) + "\"" : "null"});
    table.Add({"flags", FormatId(d.flags), itemhost::FormatFlags(d.flags)});
    table.Add({"defaultValue", FormatId(d.defaultValue), itemhost::FormatValue(view, d.defaultValue)});
    table.Add({"minimum", FormatId(d.minimum),
               "raw " + std::to_string(itemhost::MinimumRaw(d.minimum)) + ", scale code " +
                   std::to_string(scale) + " (" + itemhost::FormatScale(scale) + ")"});
    table.Add({"step", FormatId(d.step), std::to_string(d.step)});
    table.Add({"count", FormatId(d.count), std::to_string(d.count)});
    table.Add({"options", PointerCell(d.options, "table"),
               view.hasOptions ? std::to_string(view.options.size()) + " entries" : "null"});
    for (size_t i = 0; i < view.options.size(); ++i) {
        table.Add({"", "[" + std::to_string(i) + "]",
                   view.options[i] ? itemhost::EscapeText(*view.options[i]) : "null"});
    }
    table.Add({"lowerLimit", FormatId(d.lowerLimit), std::to_string(d.lowerLimit)});
    table.Add({"upperLimit", FormatId(d.upperLimit), std::to_string(d.upperLimit)});
    table.Add({"kind", "", KindText(item)});
    out.Write(ItemLabel(item) + "\n" + table.Text());
    return kExitOk;
}

int GetItem(const ItemClient &client, const std::string &key, const Output &out)
{
    const HostItem &item = FindItem(client, key);
    const ItemStatus status = client.Get(item);
    if (!itemhost::ResultHasValue(status.result))
        FailAnswer(item, status, "get");
    if (out.Json()) {
        Json json = ItemJson(item);
        json["get"] = StatusJson(item, status);
        out.WriteJson(json);
    } else {
        out.Write(ItemLabel(item) + ": " + StatusText(item, status) + "\n");
    }
    return kExitOk;
}

int SetItem(const ItemClient &client, const SetRequest &request, const Output &out)
{
    const HostItem &item = FindItem(client, request.key);
    const itemhost::ParseResult parsed = itemhost::ParseSetValue(item.view, request.value, request.raw);
    if (!parsed.error.empty())
        throw Failure(kExitBadItem, ItemLabel(item) + ": " + parsed.error);
    if (request.operation == 0) {
        std::fprintf(stderr,
                     "boardctl: neither --store nor --apply given: nothing will be stored or applied\n");
    }
    const ItemStatus status = client.Set(item, parsed.value, request.operation);
    if (!itemhost::ResultHasValue(status.result))
        FailAnswer(item, status, "set");
    if (out.Json()) {
        Json json = ItemJson(item);
        json["set"] = {{"result", status.result},
                       {"result_name", itemhost::FormatResult(status.result)},
                       {"value", ValueJson(item.view, parsed.value)},
                       {"operation", OperationJson(request.operation)}};
        out.WriteJson(json);
    } else {
        out.Write(ItemLabel(item) + ": set " + itemhost::FormatValue(item.view, parsed.value) + " (" +
                  OperationText(request.operation) + "): " + itemhost::FormatResult(status.result) + "\n");
    }
    return kExitOk;
}

} // namespace boardctl
