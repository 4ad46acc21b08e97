/*
 * Takes a snapshot of the items registered in an Itemhub library and lets the host look them up,
 * read them and set them. The constructor walks the entries, has each describe itself and decodes
 * the answer; Find searches that list, and Get and Set hand a new record to the chosen item's
 * callback. Addresses travel as 32-bit words, so names, option tables and blocks must lie in the
 * low 4 GB. Find returns a pointer into the client's own list, so the client must outlive the
 * result.
 */
#include "tools/item_client/item_client.h"

#include <algorithm>

#include "tools/item_format/item_format.h"
#include "tools/item_format/item_groups.h"
#include "tools/item_format/item_text.h"
#include "tools/item_format/item_value_parser.h"

namespace itemhost {
namespace {

const char *TextAt(uint32_t address)
{
    return reinterpret_cast<const char *>(static_cast<uintptr_t>(address));
}

uint32_t BlockLength(std::span<uint8_t> block)
{
    // The record's length field has 32 bits; a larger block is reported as UINT32_MAX, not wrapped
    // round to a small number.
    return static_cast<uint32_t>(std::min<size_t>(block.size(), UINT32_MAX));
}

} // namespace

ItemView DecodeDescriptor(const ItemDescriptor &descriptor)
{
    ItemView view;
    view.raw = descriptor;
    if (descriptor.name != 0)
        view.name = TextAt(descriptor.name);
    view.hasOptions = descriptor.options != 0;
    if (view.hasOptions) {
        const auto *table = reinterpret_cast<const uint32_t *>(static_cast<uintptr_t>(descriptor.options));
        for (uint32_t i = 0; i < descriptor.count; ++i) {
            // A null entry keeps its place, so an option's index stays the same: in {"Manual",
            // null, "Auto"}, "Auto" is still 2.
            view.options.push_back(table[i] != 0 ? std::optional<std::string>(TextAt(table[i]))
                                                 : std::nullopt);
        }
    }
    return view;
}

ItemClient::ItemClient(ItemhubApi api)
{
    const uint32_t count = api.count();
    items_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        HostItem item;
        item.index = i;
        // A refused entry is skipped but its number is not reused, so index can be larger than the
        // position in items_.
        if (api.getEntry(i, &item.entry) == 0)
            continue;
        ItemDescriptor descriptor{};
        // Without a describe callback the descriptor stays zeroed, and the item is still listed,
        // with id 0 and no name.
        if (item.entry.describe != nullptr)
            item.entry.describe(&descriptor);
        item.view = DecodeDescriptor(descriptor);
        items_.push_back(std::move(item));
    }
}

FindResult ItemClient::Find(std::string_view key) const
{
    uint32_t id = 0;
    // A number that matches no id goes on to the name search, so an item whose name is all digits
    // can still be found.
    if (ParseNumber(key, id)) {
        for (const HostItem &item : items_) {
            if (item.view.raw.id == id)
                return {&item, {}};
        }
    }
    // By name, or by its group and name ("monitor/CPU Fan").
    std::vector<const HostItem *> named;
    for (const HostItem &item : items_) {
        const auto &name = item.view.name;
        if (!name)
            continue;
        // One test for all three spellings adds an item once at most; otherwise an item matching
        // in two ways would look ambiguous with itself.
        if (SameNoCase(*name, key) || SameNoCase(EscapeText(*name), key) ||
            SameNoCase(*QualifiedName(item.view), key))
            named.push_back(&item);
    }
    if (named.size() == 1)
        return {named.front(), {}};
    if (named.empty())
        return {nullptr, key.empty() ? std::string("an empty item name names no item")
                                     : "no item has the id or name '" + EscapeText(key) + "'"};
    std::string error = "the name '" + EscapeText(key) + "' is ambiguous: it names";
    for (const HostItem *item : named)
        error += " " + FormatId(item->view.raw.id) + " (" + *QualifiedName(item->view) + ")";
    return {nullptr, error + "; give the id or the qualified name"};
}

ItemStatus ItemClient::Get(const HostItem &item, std::span<uint8_t> block, uint32_t value) const
{
    ItemStatus status{};
    status.value = value;
    if (!block.empty()) {
        status.length = BlockLength(block);
        status.data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.data()));
    }
    if (item.entry.get == nullptr) {
        status.result = ITEM_RESULT_NOT_HANDLED;
        return status;
    }
    item.entry.get(&status);
    return status;
}

ItemStatus ItemClient::Set(const HostItem &item, uint32_t value, uint32_t operation,
                           std::span<uint8_t> block) const
{
    ItemStatus status{};
    status.value = value;
    status.operation = operation;
    if (!block.empty()) {
        status.length = BlockLength(block);
        status.data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.data()));
    }
    if (item.entry.set == nullptr) {
        status.result = ITEM_RESULT_NOT_HANDLED;
        return status;
    }
    item.entry.set(&status);
    return status;
}

} // namespace itemhost
