/*
 * Reads the hub's item table once, when the client is constructed, and then serves lookups, reads
 * and writes from that snapshot. Each entry's descriptor words are decoded into a view, and Find
 * matches a key against those views. Get and Set pass a status block to the entry's own functions,
 * while ParseValue turns user text into the value word a set carries. Failures come back as an
 * error text or a result code.
 */
#include "item_client.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "item_format.h"

namespace itemhost {
namespace {

// Descriptors carry addresses as 32-bit words, so the text must lie where 32 bits can reach it.
const char *TextAt(uint32_t address)
{
    return reinterpret_cast<const char *>(static_cast<uintptr_t>(address));
}

bool SameNoCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter second text. The casts are needed because tolower is undefined for negative char
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

uint32_t BlockLength(std::span<uint8_t> block)
{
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
            // A null entry keeps its place in the list, since the position is the value: in
            // Manual, null, Auto the last one must stay 2.
            view.options.push_back(table[i] != 0 ? std::optional<std::string>(TextAt(table[i]))
                                                 : std::nullopt);
        }
    }
    return view;
}

// The whole text must be a number that fits 32 bits, so "12x", "-1" and "0x" all fail. The output
// may be overwritten even then: "12x" leaves 12 in it.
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

ItemClient::ItemClient(ItemhubApi api)
{
    const uint32_t count = api.count();
    items_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        HostItem item;
        item.index = i;
        // A skipped entry leaves a gap, so an item's index can be higher than its position in
        // items_.
        if (api.getEntry(i, &item.entry) == 0)
            continue;
        ItemDescriptor descriptor{};
        if (item.entry.describe != nullptr)
            item.entry.describe(&descriptor);
        item.view = DecodeDescriptor(descriptor);
        items_.push_back(std::move(item));
    }
}

FindResult ItemClient::Find(std::string_view key) const
{
    uint32_t id = 0;
    // An id match wins over a name. A number that matches no id still goes on to the names, so an
    // item whose name is all digits can be found.
    if (ParseNumber(key, id)) {
        for (const HostItem &item : items_) {
            if (item.view.raw.id == id)
                return {&item, {}};
        }
    }
    std::vector<const HostItem *> named;
    for (const HostItem &item : items_) {
        if (item.view.name && SameNoCase(*item.view.name, key))
            named.push_back(&item);
    }
    if (named.size() == 1)
        return {named.front(), {}};
    if (named.empty())
        return {nullptr, "no item has the id or name '" + std::string(key) + "'"};
    std::string error = "the name '" + std::string(key) + "' is ambiguous: it names";
    for (const HostItem *item : named)
        error += " " + FormatId(item->view.raw.id);
    return {nullptr, error};
}

ItemStatus ItemClient::Get(const HostItem &item, std::span<uint8_t> block) const
{
    ItemStatus status{};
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

ItemStatus ItemClient::Set(const HostItem &item, uint32_t value, uint32_t operation) const
{
    ItemStatus status{};
    status.value = value;
    status.operation = operation;
    if (item.entry.set == nullptr) {
        status.result = ITEM_RESULT_NOT_HANDLED;
        return status;
    }
    item.entry.set(&status);
    return status;
}

ParseResult ItemClient::ParseValue(const HostItem &item, std::string_view text)
{
    const ItemView &view = item.view;
    ParseResult parsed;
    if (!ParseNumber(text, parsed.value)) {
        // The option's position becomes the value. Text that parses as a number never gets here,
        // so an option named "2" can't be picked by name.
        const auto option = std::find_if(view.options.begin(), view.options.end(), [&](const auto &entry) {
            return entry && SameNoCase(*entry, text);
        });
        if (option == view.options.end()) {
            parsed.error = "'" + std::string(text) + "' is not a number";
            if (view.hasOptions)
                parsed.error += " nor an option of " + FormatId(view.raw.id);
            return parsed;
        }
        parsed.value = static_cast<uint32_t>(option - view.options.begin());
    }
    // A count of 0 means there is no limit to check, which also keeps count - 1 from wrapping. A
    // count of 201 accepts 0 to 200.
    if (view.raw.count > 0 && parsed.value >= view.raw.count) {
        parsed.error = "value " + std::to_string(parsed.value) + " is outside 0.." +
                       std::to_string(view.raw.count - 1) + " of " + FormatId(view.raw.id);
    }
    return parsed;
}

} // namespace itemhost
