#include "tools/boardctl/commands.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "tools/common/exit_codes.h"
#include "tools/item_format/item_blocks.h"
#include "tools/item_format/item_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/item_format/item_groups.h"
#include "tools/boardctl/change_journal.h"
#include "tools/boardctl/firmware_variables.h"
#include "tools/boardctl/item_json.h"
#include "tools/item_format/item_text.h"
#include "tools/item_format/item_value_parser.h"
#include "tools/boardctl/text_table.h"
#include "tools/common/board_setup.h"

namespace boardctl {
namespace {

using itemhost::FormatId;
using itemhost::HostItem;
using itemhost::ItemClient;
using Json = nlohmann::ordered_json;

// Pairs one operation bit with its word in the output, so the JSON and text forms draw on the same
// names.
struct OperationName {
    uint32_t bit;
    const char *name;
};

// The order here is the order in the output: with both bits set, OperationText gives
// "store+apply".
constexpr OperationName kOperationNames[] = {
    {OPERATION_STORE, "store"},
    {OPERATION_APPLY, "apply"},
};

// Lists the names of the bits that are set. An operation of 0 gives an empty array, not null; a
// bit without a table entry is left out.
Json OperationJson(uint32_t operation)
{
    Json names = Json::array();
    for (const OperationName &entry : kOperationNames) {
        if ((operation & entry.bit) != 0)
            names.push_back(entry.name);
    }
    return names;
}

// Joins the names with "+". The fallback text appears when no named bit was found, so callers can
// put the result between parentheses without checking for an empty string.
std::string OperationText(uint32_t operation)
{
    std::string text;
    for (const OperationName &entry : kOperationNames) {
        if ((operation & entry.bit) != 0)
            text += (text.empty() ? "" : "+") + std::string(entry.name);
    }
    return text.empty() ? "no store, no apply" : text;
}

// Turns a result without a value into the command's failure. The numeric result goes into the
// message and also into the Failure as its last argument. Being noreturn, it lets callers go on as
// if the status had a value.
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
    // Reached when KindOf gives a value outside the cases above; the switch has no default, so a
    // compiler can still warn about a new kind that is missing here.
    return "plain value";
}

// The RAW cell of a word that holds a pointer: what it points to is shown
// beside it; its address differs from run to run and means nothing here.
std::string PointerCell(uint32_t word, const char *what)
{
    return word == 0 ? FormatId(0) : what;
}

void WarnWhenNothingIsKept(uint32_t operation)
{
    // Goes to stderr and does not stop the set, which is still sent with operation 0.
    if (operation == 0)
        std::fprintf(stderr,
                     "boardctl: neither --store nor --apply given: nothing will be stored or applied\n");
}

// A get's block, read into its parts; a block the layout does not allow
// is the item's failure.
itemhost::BlockReading ReadAnswer(const HostItem &item, const itemhost::BlockLayout &layout,
                                  std::span<const uint8_t> block, const ItemStatus &status)
{
    // The block is the whole buffer that was handed to the get; status.length is the length the
    // item reported, and ReadBlock gets both to decide how much of the buffer counts.
    itemhost::BlockReading reading = itemhost::ReadBlock(layout, item.view.raw.id, block, status.length);
    if (!reading.error.empty())
        throw Failure(kExitItemFailed, "get of " + ItemLabel(item) + ": " + reading.error, status.result);
    return reading;
}

// A source list's entry with the name of the item it names, when loaded.
std::string PartText(const ItemClient &client, const itemhost::BlockPart &part)
{
    // A part that names no source already has its final text. Otherwise the id is formatted first,
    // because Find takes a textual key, and the part's own text is the fallback when no such item
    // is loaded.
    if (!part.sourceId)
        return part.text;
    const itemhost::FindResult found = client.Find(FormatId(*part.sourceId));
    return found.item != nullptr ? ItemLabel(*found.item) : part.text;
}

// Gives the raw word of each part in every case, but "value" just for parts that carry a view,
// since ValueJson needs one to interpret the word.
Json PartsJson(const ItemClient &client, const itemhost::BlockReading &reading)
{
    Json parts = Json::array();
    for (const itemhost::BlockPart &part : reading.parts) {
        Json json = {{"key", part.key}, {"raw", part.word}};
        if (part.view)
            json["value"] = ValueJson(*part.view, part.word);
        json["text"] = PartText(client, part);
        parts.push_back(json);
    }
    return parts;
}

// Returns complete lines, so an empty block still yields a line of its own under the item's
// heading. The two leading spaces indent the parts below that heading.
std::string PartsText(const ItemClient &client, const itemhost::BlockReading &reading)
{
    if (reading.parts.empty())
        return "  (empty)\n";
    TextTable table({"PART", "VALUE"});
    for (const itemhost::BlockPart &part : reading.parts)
        table.Add({"  " + part.key, PartText(client, part)});
    return table.Text();
}

// Splits the bytes into 32-bit words in the machine's byte order. A tail shorter than four bytes
// is dropped: 10 bytes give the words at offsets 0 and 4, and the last two bytes do not appear.
Json WordsJson(std::span<const uint8_t> bytes)
{
    Json words = Json::array();
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t word = 0;
        // Copied rather than read through a cast pointer, because a byte buffer promises neither
        // the alignment nor the type of a uint32_t.
        std::memcpy(&word, bytes.data() + i, sizeof word);
        words.push_back(word);
    }
    return words;
}

// Keeps the status beside the parts so that callers can judge the result themselves. The reading
// stays empty unless the result has a value, so check the status before taking empty parts for an
// empty block.
struct BlockAnswer {
    ItemStatus status;
    itemhost::BlockReading reading;
};

// A get with the block its layout asks for; an answer without a value has
// no parts.
BlockAnswer GetBlock(const ItemClient &client, const HostItem &item, const itemhost::BlockLayout &layout,
                     const std::vector<std::string> &parts)
{
    itemhost::BuiltBlock request = itemhost::BuildGetRequest(layout, parts);
    if (!request.error.empty())
        throw Failure(kExitBadItem, ItemLabel(item) + ": " + request.error);
    // The buffer built as the request is also the one the answer is read from below, so request
    // has to outlive the get and must not be rebuilt in between.
    BlockAnswer answer{client.Get(item, request.bytes, request.value), {}};
    if (itemhost::ResultHasValue(answer.status.result))
        answer.reading = ReadAnswer(item, layout, request.bytes, answer.status);
    return answer;
}

// The layout of an item whose get answers with a block, or null.
const itemhost::BlockLayout *GetBlockLayout(const HostItem &item)
{
    const itemhost::BlockLayout *layout = itemhost::FindBlockLayout(item.view.raw.id);
    // A layout alone is not enough: one with getBytes of 0 describes a block for the set, while
    // the get still answers with a single value.
    return layout != nullptr && layout->getBytes > 0 ? layout : nullptr;
}

// The VALUE cell and "get" object of list.
std::string ListText(const ItemClient &client, const HostItem &item)
{
    const itemhost::BlockLayout *layout = GetBlockLayout(item);
    // Items without a get block take the single-value path, where StatusText also covers a result
    // without a value.
    if (layout == nullptr)
        return StatusText(item, client.Get(item));
    if (itemhost::GetTakesArguments(*layout))
        return "(per fan: get ITEM fan=N)"; // its get writes a list into any block, so none is called
    const BlockAnswer answer = GetBlock(client, item, *layout, {});
    // A refused get becomes the cell's text here, where GetBlockItem would throw, so one such item
    // does not end the whole list. A block that ReadAnswer cannot read still throws.
    if (!itemhost::ResultHasValue(answer.status.result))
        return itemhost::FormatResult(answer.status.result);
    std::string text;
    for (const itemhost::BlockPart &part : answer.reading.parts)
        text += (text.empty() ? "" : ", ") + part.key + " " + PartText(client, part);
    return text.empty() ? "(empty)" : text;
}

// The JSON counterpart of ListText, with the same three paths. The "block" object is added when
// the result has a value; otherwise the status alone tells what happened.
Json ListJson(const ItemClient &client, const HostItem &item)
{
    const itemhost::BlockLayout *layout = GetBlockLayout(item);
    if (layout == nullptr)
        return StatusJson(item, client.Get(item));
    // Its get writes a whole list into the block it is given: never called
    // without one.
    if (itemhost::GetTakesArguments(*layout))
        return {{"takes", "fan=N"}};
    const BlockAnswer answer = GetBlock(client, item, *layout, {});
    Json json = StatusJson(item, answer.status);
    if (itemhost::ResultHasValue(answer.status.result))
        json["block"] = {{"length", answer.status.length}, {"parts", PartsJson(client, answer.reading)}};
    return json;
}

// Reads one block item for the get command. Unlike the list functions it treats a result without a
// value as a failure of the command, before anything is written.
int GetBlockItem(const ItemClient &client, const HostItem &item, const itemhost::BlockLayout &layout,
                 const std::vector<std::string> &parts, const Output &out)
{
    const BlockAnswer answer = GetBlock(client, item, layout, parts);
    if (!itemhost::ResultHasValue(answer.status.result))
        FailAnswer(item, answer.status, "get");
    if (out.Json()) {
        Json json = ItemJson(item);
        json["get"] = StatusJson(item, answer.status);
        json["get"]["block"] = {{"length", answer.status.length},
                                {"parts", PartsJson(client, answer.reading)}};
        out.WriteJson(json);
    } else {
        // parts must hold at least one word here, as front() on an empty vector is undefined. The
        // check that comes before it is BuildGetRequest's, called through GetBlock.
        const std::string which = itemhost::GetTakesArguments(layout) ? " (" + parts.front() + ")" : "";
        out.Write(ItemLabel(item) + which + ":\n" + PartsText(client, answer.reading));
    }
    return kExitOk;
}

// Builds the block from the request's words, sends it and reports the set's own result. The
// journal and the judged read-back belong to the single-value path in SetItem.
int SetBlockItem(const ItemClient &client, const HostItem &item, const itemhost::BlockLayout &layout,
                 const SetRequest &request, const Output &out)
{
    // Refused before the item is called at all: --raw chooses how ParseSetValue reads a single
    // value, and the words of a block do not pass through it.
    if (request.raw)
        throw Failure(kExitUsage, ItemLabel(item) + " takes a data block: --raw does not apply");
    itemhost::BlockContext context;
    if (layout.kind == itemhost::BlockKind::kDescribedPairs) {
        // The parts' ranges and units, as the item describes them now.
        std::vector<uint8_t> current(layout.getBytes, 0);
        const ItemStatus status = client.Get(item, current);
        // Any other result leaves context.current empty, and the set goes on to BuildSetBlock
        // without the present parts. A default value counts as well, since it comes with a filled
        // block.
        if (status.result == ITEM_RESULT_OK || status.result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT)
            context.current = itemhost::ReadBlock(layout, item.view.raw.id, current, status.length).parts;
    }
    // Lets BuildSetBlock turn an item named in a word into its id; an unknown name gives nullopt
    // instead of throwing. The lambda holds client by reference, so the context must not outlive
    // this call.
    context.findItem = [&client](std::string_view name) -> std::optional<uint32_t> {
        const itemhost::FindResult found = client.Find(name);
        return found.item != nullptr ? std::optional<uint32_t>(found.item->view.raw.id) : std::nullopt;
    };
    itemhost::BuiltBlock block = itemhost::BuildSetBlock(layout, item.view.raw.id, request.values, context);
    if (!block.error.empty()) {
        throw Failure(kExitBadItem, ItemLabel(item) + ": " + block.error + " (takes " +
                                        itemhost::BlockSyntax(layout) + ")");
    }
    // Copied before the call because Set is handed block.bytes itself; the JSON report then shows
    // the words as they were built, whatever the buffer holds afterwards.
    const std::vector<uint8_t> sent = block.bytes;
    const ItemStatus status = client.Set(item, block.value, request.operation, block.bytes);
    if (!itemhost::ResultHasValue(status.result))
        FailAnswer(item, status, "set");
    // Puts the user's words back together for the text report, escaped one by one and separated by
    // single spaces.
    std::string words;
    for (const std::string &word : request.values)
        words += (words.empty() ? "" : " ") + itemhost::EscapeText(word);
    if (out.Json()) {
        Json json = ItemJson(item);
        json["set"] = {{"result", status.result},
                       {"result_name", itemhost::FormatResult(status.result)},
                       {"block", {{"words", WordsJson(sent)}, {"length", sent.size()}}},
                       {"operation", OperationJson(request.operation)}};
        out.WriteJson(json);
    } else {
        out.Write(ItemLabel(item) + ": set " + words + " (" + OperationText(request.operation) +
                  "): " + itemhost::FormatResult(status.result) + "\n");
    }
    return kExitOk;
}

// What a set did, judged from the item read again and, on the simulated
// board, from the firmware variables before and after.
enum class Outcome { kApplied, kStored, kChanged, kNotKept, kNothing };

// Indexed by the numeric value of Outcome in ReadBackJson, so the order must match the enum:
// kApplied is 0 and kNothing is 4. A new outcome needs its name at the same position.
constexpr const char *kOutcomeNames[] = {"applied", "stored", "changed", "not kept", "nothing"};

// The verdict on a set: the outcome for programs, the sentence for people, and the changed fields
// it was based on. The default kNothing stands when neither store nor apply was asked for.
struct ReadBack {
    Outcome outcome = Outcome::kNothing;
    std::string text;
    std::vector<FieldChange> changes;
};

// Gives "variable.field", or the variable's name alone when the change has no field name. Both
// halves are escaped separately.
std::string FieldName(const FieldChange &change)
{
    return itemhost::EscapeText(change.variable) +
           (change.field.empty() ? "" : "." + itemhost::EscapeText(change.field));
}

// The value a field of size bytes holds of a word: its low bytes.
uint64_t FieldMask(uint32_t size)
{
    // Size 1 gives 0xFF and size 2 gives 0xFFFF. Sizes from 8 up are handled apart, because
    // shifting a 64-bit value by 64 bits is undefined.
    return size >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
}

// Where a store went on the simulated board without a state folder.
constexpr const char *kForThisRunOnly =
    "stored for this run only (the simulated board keeps nothing between runs without --state)";

ReadBack JudgeReadBack(const HostItem &item, uint32_t sent, uint32_t operation, const ItemStatus &after,
                       std::vector<FieldChange> changes, bool seesVariables, bool keepsNothing)
{
    ReadBack judged;
    judged.changes = std::move(changes);
    const bool answers = itemhost::ResultHasValue(after.result);
    const std::string now = answers ? StatusText(item, after) : itemhost::FormatResult(after.result);
    const bool same = answers && after.value == sent;
    const std::string sentText = itemhost::FormatValue(item.view, sent);
    if ((operation & OPERATION_STORE) != 0) {
        for (const FieldChange &change : judged.changes) {
            if (change.number && sent > FieldMask(change.size) &&
                change.after == (sent & FieldMask(change.size))) {
                judged.outcome = Outcome::kChanged;
                judged.text = "changed on the way: " + sentText + " does not fit " + FieldName(change) +
                              " (" + std::to_string(change.size) + (change.size == 1 ? " byte" : " bytes") +
                              "), which now holds " + std::to_string(change.after) + "; the item answers " +
                              now;
                return judged;
            }
        }
        if (!judged.changes.empty()) {
            std::string fields;
            for (const FieldChange &change : judged.changes) {
                fields += (fields.empty() ? "" : ", ") + FieldName(change);
                if (change.number)
                    fields += " " + std::to_string(change.before) + " -> " + std::to_string(change.after);
            }
            judged.outcome = Outcome::kStored;
            judged.text = std::string((operation & OPERATION_APPLY) != 0 ? "applied and " : "") +
                          (keepsNothing ? kForThisRunOnly : "stored for the next start") + " (" + fields +
                          "); the item answers " + now + " now";
            return judged;
        }
        if (same || !seesVariables) {
            judged.outcome = Outcome::kStored;
            judged.text = std::string(seesVariables ? "already stored" : "stored") +
                          (keepsNothing ? std::string(" for this run only (without --state nothing is kept "
                                                      "between runs)")
                                        : std::string()) +
                          "; the item answers " + now;
            return judged;
        }
        judged.outcome = Outcome::kNotKept;
        judged.text = "not kept: no firmware variable changed, and the item answers " + now;
        return judged;
    }
    if ((operation & OPERATION_APPLY) != 0) {
        judged.outcome = same ? Outcome::kApplied : Outcome::kChanged;
        judged.text = same ? "applied; the item answers " + now
                           : "changed on the way: sent " + sentText + ", the item answers " + now;
        return judged;
    }
    judged.text = "nothing stored or applied; the item answers " + now;
    return judged;
}

// The machine-readable verdict. "field" is null when a change has no field name, and "before" and
// "after" appear just for numeric changes.
Json ReadBackJson(const HostItem &item, const ItemStatus &after, const ReadBack &readBack)
{
    Json stored = Json::array();
    for (const FieldChange &change : readBack.changes) {
        Json json = {
            {"variable", itemhost::EscapeText(change.variable)},
            {"field", change.field.empty() ? Json(nullptr) : Json(itemhost::EscapeText(change.field))}};
        if (change.number) {
            json["before"] = change.before;
            json["after"] = change.after;
        }
        stored.push_back(json);
    }
    return {{"outcome", kOutcomeNames[static_cast<int>(readBack.outcome)]},
            {"get", StatusJson(item, after)},
            {"stored", stored},
            {"text", readBack.text}};
}

} // namespace

std::string ShownValue(const ItemClient &client, const HostItem &item)
{
    return ListText(client, item);
}

nlohmann::ordered_json ShownValueJson(const ItemClient &client, const HostItem &item)
{
    return ListJson(client, item);
}

// Turns a failed lookup into a Failure that carries Find's own message, so callers can use the
// result without a null check. The reference is to the client's item, not to a copy.
const HostItem &FindItem(const ItemClient &client, const std::string &key)
{
    const itemhost::FindResult found = client.Find(key);
    if (found.item == nullptr)
        throw Failure(kExitBadItem, found.error);
    return *found.item;
}

std::string ItemLabel(const HostItem &item)
{
    // An item without a name goes by its id alone.
    return FormatId(item.view.raw.id) +
           (item.view.name ? " " + itemhost::EscapeText(*item.view.name) : std::string());
}

std::string StatusText(const HostItem &item, const ItemStatus &status)
{
    if (!itemhost::ResultHasValue(status.result))
        return itemhost::FormatResult(status.result);
    std::string text = itemhost::FormatValue(item.view, status.value);
    // The default result is a success that carries a value, so the value is shown as usual and
    // merely marked.
    if (status.result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT)
        text += " [default]";
    return text;
}

int ListItems(const ItemClient &client, const ListRequest &request, const Output &out)
{
    const auto shown = [all = request.all](const HostItem &item) {
        return all || (item.view.raw.flags & ITEM_FLAG_HIDDEN) == 0;
    };
    if (request.names) {
        // For scripts and completion: no values read, nothing but names.
        std::string text;
        Json names = Json::array();
        for (const HostItem &item : client.Items()) {
            if (shown(item) && item.view.name) {
                text += *itemhost::QualifiedName(item.view) + "\n";
                names.push_back(*itemhost::QualifiedName(item.view));
            }
        }
        if (out.Json())
            out.WriteJson({{"names", names}});
        else
            out.Write(text);
        return kExitOk;
    }
    if (out.Json()) {
        Json items = Json::array();
        for (const HostItem &item : client.Items()) {
            if (!shown(item))
                continue;
            Json json = ItemJson(item);
            json["get"] = ShownValueJson(client, item);
            items.push_back(json);
        }
        out.WriteJson({{"count", items.size()}, {"items", items}});
        return kExitOk;
    }
    TextTable table({"ID", "GROUP", "NAME", "FLAGS", "VALUE"});
    for (const HostItem &item : client.Items()) {
        if (!shown(item))
            continue;
        table.Add({FormatId(item.view.raw.id), itemhost::GroupName(itemhost::GroupOf(item.view.raw.id)),
                   item.view.name ? itemhost::EscapeText(*item.view.name) : "",
                   itemhost::FormatFlags(item.view.raw.flags), ShownValue(client, item)});
    }
    out.Write(table.Text());
    return kExitOk;
}

// Works from the descriptor alone: the item's get is not called, so this command also serves an
// item whose get fails.
int DescribeItem(const ItemClient &client, const std::string &key, const Output &out)
{
    const HostItem &item = FindItem(client, key);
    if (out.Json()) {
        out.WriteJson(ItemJson(item));
        return kExitOk;
    }
    const ItemDescriptor &d = item.view.raw;
    const itemhost::ItemView &view = item.view;
    // Large enough by a wide margin: even with eight hex digits in each of the three fields, the
    // text and its terminator take 53 bytes.
    char idText[96];
    std::snprintf(idText, sizeof idText, "group 0x%02X, type 0x%02X, number 0x%04X", itemhost::GroupOf(d.id),
                  itemhost::TypeOf(d.id), itemhost::NumberOf(d.id));
    const std::string unit = itemhost::UnitSymbol(itemhost::UnitOf(d.id));
    // The minimum word carries two things, the scale code taken here and the raw minimum taken by
    // MinimumRaw, so its row below shows both parts beside the whole word.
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
    // One row per option, with the index in the RAW column. An entry of the table can itself be
    // null and is shown as such, which keeps the indexes matching the values.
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

int GetItem(const ItemClient &client, const std::string &key, const std::vector<std::string> &parts,
            const Output &out)
{
    const HostItem &item = FindItem(client, key);
    if (const itemhost::BlockLayout *layout = itemhost::FindBlockLayout(item.view.raw.id);
        layout != nullptr && layout->getBytes > 0) {
        return GetBlockItem(client, item, *layout, parts, out);
    }
    if (!parts.empty())
        throw Failure(kExitBadItem, ItemLabel(item) + " takes no KEY=VALUE words ('" +
                                        itemhost::EscapeText(parts.front()) + "'): its get reads one value");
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
    if (const itemhost::BlockLayout *layout = itemhost::FindBlockLayout(item.view.raw.id);
        layout != nullptr && layout->kind != itemhost::BlockKind::kPresenceBytes) {
        return SetBlockItem(client, item, *layout, request, out);
    }
    if (request.values.size() != 1) {
        throw Failure(kExitUsage, ItemLabel(item) + " takes one value, not " +
                                      std::to_string(request.values.size()) + " words");
    }
    const std::string &value = request.values.front();
    const itemhost::ParseResult parsed = itemhost::ParseSetValue(item.view, value, request.raw);
    if (!parsed.error.empty())
        throw Failure(kExitBadItem, ItemLabel(item) + ": " + parsed.error);
    WarnWhenNothingIsKept(request.operation);
    if (request.operation != 0 && !request.journal.empty()) {
        // The original is durable before the change reaches the item.
        ChangeJournal journal(request.journal);
        if (journal.Find(item.view.raw.id) == nullptr) {
            const ItemStatus original = client.Get(item);
            if (!itemhost::ResultHasValue(original.result)) {
                throw Failure(kExitItemFailed,
                              "get of " + ItemLabel(item) + " answered " +
                                  itemhost::FormatResult(original.result) +
                                  ": without its original the change could not be undone, so it is not made",
                              original.result);
            }
            journal.Note(item.view.raw.id, item.view.name ? itemhost::EscapeText(*item.view.name) : "",
                         original.value, request.operation);
        } else {
            journal.Note(item.view.raw.id, "", 0, request.operation);
        }
    }
    const std::vector<FirmwareVariable> before = ReadVariables(request.forEachVariable);
    const ItemStatus status = client.Set(item, parsed.value, request.operation);
    tools::RequireStateKept();
    if (!itemhost::ResultHasValue(status.result))
        FailAnswer(item, status, "set");
    const ItemStatus after = client.Get(item);
    const ReadBack readBack = JudgeReadBack(item, parsed.value, request.operation, after,
                                            ChangedFields(before, ReadVariables(request.forEachVariable)),
                                            request.forEachVariable != nullptr, request.keepsNothing);
    const bool tookNot = readBack.outcome == Outcome::kChanged || readBack.outcome == Outcome::kNotKept;
    if (tookNot)
        std::fprintf(stderr, "boardctl: %s: %s\n", ItemLabel(item).c_str(), readBack.text.c_str());
    else if (request.keepsNothing && (request.operation & OPERATION_STORE) != 0)
        std::fprintf(stderr,
                     "boardctl: note: without --state the simulated board keeps nothing between runs: "
                     "the next run shows the old value (give --state DIR to keep stores)\n");
    if (out.Json()) {
        Json json = ItemJson(item);
        json["set"] = {{"result", status.result},
                       {"result_name", itemhost::FormatResult(status.result)},
                       {"value", ValueJson(item.view, parsed.value)},
                       {"operation", OperationJson(request.operation)},
                       {"readback", ReadBackJson(item, after, readBack)}};
        out.WriteJson(json);
    } else {
        out.Write(ItemLabel(item) + ": set " + itemhost::FormatValue(item.view, parsed.value) + " (" +
                  OperationText(request.operation) + "): " + itemhost::FormatResult(status.result) + "; " +
                  readBack.text + "\n");
    }
    // The answer said OK, but the item (or the firmware) shows otherwise.
    return tookNot ? kExitNotTaken : kExitOk;
}

void RequireJournal(bool keepsNothing)
{
    if (keepsNothing)
        throw Failure(kExitBoard,
                      "the simulated board keeps nothing without --state, so there is no journal of "
                      "originals; give the --state folder of the changes");
}

int ListChanges(const ItemClient &client, const std::filesystem::path &journalPath, const Output &out)
{
    const ChangeJournal journal(journalPath);
    Json changes = Json::array();
    TextTable table({"ID", "NAME", "ORIGINAL", "NOW", "SET WITH"});
    for (const JournalEntry &entry : journal.Entries()) {
        const itemhost::FindResult found = client.Find(FormatId(entry.id));
        if (found.item == nullptr) {
            table.Add({FormatId(entry.id), entry.name, std::to_string(entry.original), "(not registered)",
                       OperationText(entry.operation)});
            changes.push_back({{"id", FormatId(entry.id)}, {"name", entry.name}, {"registered", false}});
            continue;
        }
        const HostItem &item = *found.item;
        const ItemStatus now = client.Get(item);
        if (itemhost::ResultHasValue(now.result) && now.value == entry.original)
            continue;
        table.Add({FormatId(entry.id), item.view.name ? itemhost::EscapeText(*item.view.name) : "",
                   itemhost::FormatValue(item.view, entry.original), StatusText(item, now),
                   OperationText(entry.operation)});
        changes.push_back(
            {{"id", FormatId(entry.id)},
             {"name", item.view.name ? Json(itemhost::EscapeText(*item.view.name)) : Json(nullptr)},
             {"original", ValueJson(item.view, entry.original)},
             {"now", StatusJson(item, now)},
             {"operation", OperationJson(entry.operation)}});
    }
    if (out.Json()) {
        out.WriteJson({{"journal", itemhost::JsonSafeText(journalPath.string())}, {"changes", changes}});
        return kExitOk;
    }
    if (changes.empty())
        out.Write("no item differs from its original (journal " +
                  itemhost::EscapeStrayBytes(journalPath.string()) + ")\n");
    else
        out.Write(table.Text());
    return kExitOk;
}

namespace {

// The journal entry a restore key names: an item's id or name, or, for an
// item this plug-in does not register (a journal of another build or
// profile), the id or name the entry keeps.
JournalEntry ChosenEntry(const ItemClient &client, const ChangeJournal &journal, const std::string &key)
{
    const itemhost::FindResult found = client.Find(key);
    if (found.item != nullptr) {
        if (const JournalEntry *entry = journal.Find(found.item->view.raw.id))
            return *entry;
        throw Failure(kExitBadItem,
                      ItemLabel(*found.item) + " has no original in the journal: it was not changed");
    }
    uint32_t id = 0;
    for (const JournalEntry &entry : journal.Entries()) {
        if ((itemhost::ParseNumber(key, id) && entry.id == id) ||
            (!entry.name.empty() && itemhost::SameNoCase(entry.name, key)))
            return entry;
    }
    throw Failure(kExitBadItem, found.error + ", and no journal entry has it");
}

std::string EntryLabel(const JournalEntry &entry)
{
    return FormatId(entry.id) + (entry.name.empty() ? "" : " " + entry.name);
}

} // namespace

int RestoreItems(const ItemClient &client, const RestoreRequest &request, const Output &out)
{
    if (request.forget && request.keys.empty())
        throw Failure(kExitUsage,
                      "--forget drops the entries named: give each ITEM (an id as 'changes' lists it)");
    ChangeJournal journal(request.journal);
    std::vector<JournalEntry> chosen;
    if (request.keys.empty()) {
        chosen = journal.Entries();
    } else {
        for (const std::string &key : request.keys)
            chosen.push_back(ChosenEntry(client, journal, key));
    }
    Json restored = Json::array(), forgotten = Json::array(), failed = Json::array();
    std::string text;
    // Every entry is tried: one that cannot be restored stays in the journal
    // and is named, and the others are restored all the same.
    const auto fail = [&](const JournalEntry &entry, const std::string &reason, std::optional<int> result) {
        std::fprintf(stderr, "boardctl: %s: not restored: %s\n", EntryLabel(entry).c_str(), reason.c_str());
        Json json = {{"id", FormatId(entry.id)}, {"name", entry.name}, {"reason", reason}};
        if (result)
            json["result"] = *result;
        failed.push_back(json);
    };
    for (const JournalEntry &entry : chosen) {
        if (request.forget) {
            journal.Forget(entry.id);
            text += EntryLabel(entry) + ": forgotten; its original was " + std::to_string(entry.original) +
                    " (value word), set with " + OperationText(entry.operation) + "\n";
            forgotten.push_back({{"id", FormatId(entry.id)},
                                 {"name", entry.name},
                                 {"original", entry.original},
                                 {"operation", OperationJson(entry.operation)}});
            continue;
        }
        const itemhost::FindResult found = client.Find(FormatId(entry.id));
        if (found.item == nullptr) {
            fail(entry,
                 "this plug-in registers no item " + FormatId(entry.id) +
                     " (a journal of another build or board profile?); 'restore --forget " +
                     FormatId(entry.id) + "' drops the entry",
                 std::nullopt);
            continue;
        }
        const HostItem &item = *found.item;
        const ItemStatus status = client.Set(item, entry.original, entry.operation);
        tools::RequireStateKept();
        if (!itemhost::ResultHasValue(status.result)) {
            fail(entry,
                 "the set of " + itemhost::FormatValue(item.view, entry.original) + " answered " +
                     itemhost::FormatResult(status.result) + " (result " + std::to_string(status.result) +
                     "); the entry stays in the journal ('restore --forget " + FormatId(entry.id) +
                     "' drops it)",
                 status.result);
            continue;
        }
        journal.Forget(entry.id);
        text += ItemLabel(item) + ": restored " + itemhost::FormatValue(item.view, entry.original) + " (" +
                OperationText(entry.operation) + "): " + itemhost::FormatResult(status.result) + "\n";
        restored.push_back({{"id", FormatId(entry.id)},
                            {"value", ValueJson(item.view, entry.original)},
                            {"operation", OperationJson(entry.operation)},
                            {"result_name", itemhost::FormatResult(status.result)}});
    }
    if (out.Json()) {
        Json json = {{"restored", restored}};
        if (request.forget)
            json["forgotten"] = forgotten;
        json["failed"] = failed;
        out.WriteJson(json);
    } else {
        out.Write(text.empty() ? "nothing to restore: no item was changed\n" : text);
    }
    if (!failed.empty()) {
        std::fprintf(stderr, "boardctl: %zu of %zu journal entries not restored; they stay in the journal\n",
                     failed.size(), chosen.size());
        return kExitNotRestored;
    }
    return kExitOk;
}

} // namespace boardctl
