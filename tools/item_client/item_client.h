// The host's side of the registered items: describes every entry kept by
// libItemhub.so, finds items by id or name, and gets and sets them through
// their callbacks. The descriptor's name and option words are 32-bit
// addresses, so this runs in the plug-in's (i386) processes only.
#ifndef TOOLS_ITEM_CLIENT_ITEM_CLIENT_H
#define TOOLS_ITEM_CLIENT_ITEM_CLIENT_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/item_format/item_view.h"
#include "include/itemhub_host.h"

namespace itemhost {

// The host-side functions of an Itemhub library (linked or found by dlsym).
struct ItemhubApi {
    uint32_t (*count)(void) = nullptr;
    uint32_t (*getEntry)(uint32_t index, ItemhubEntry *entry) = nullptr;
};

struct HostItem {
    uint32_t index = 0; // registration order
    ItemhubEntry entry{};
    ItemView view;
};

// Outcome of a lookup or a value parse: error is empty on success.
struct FindResult {
    const HostItem *item = nullptr;
    std::string error;
};

// Reads the descriptor's texts: name, and count option entries when the
// options word is non-null.
ItemView DecodeDescriptor(const ItemDescriptor &descriptor);

class ItemClient {
public:
    // Describes every entry the library holds now (a fresh zeroed record
    // for each describe call).
    explicit ItemClient(ItemhubApi api);

    const std::vector<HostItem> &Items() const { return items_; }

    // key: an id ("0x06040013" or its decimal form), a name (whole,
    // case-insensitive, as its bytes or as shown escaped) or the qualified
    // name ("monitor/CPU Fan", item_groups.h). A name held by several items
    // is an error that lists their ids and qualified names.
    FindResult Find(std::string_view key) const;

    // One get or set with a fresh zeroed ItemStatus. block, when given,
    // becomes data/length (block items); length holds the bytes written.
    // value: what a get passes in (the fan of a source list).
    ItemStatus Get(const HostItem &item, std::span<uint8_t> block = {}, uint32_t value = 0) const;
    ItemStatus Set(const HostItem &item, uint32_t value, uint32_t operation,
                   std::span<uint8_t> block = {}) const;

private:
    std::vector<HostItem> items_;
};

} // namespace itemhost

#endif
