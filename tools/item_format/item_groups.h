// The item groups by name: an item is also known by its group and name,
// "monitor/CPU Fan", which tells apart items of one name in two groups.
#ifndef TOOLS_ITEM_FORMAT_ITEM_GROUPS_H
#define TOOLS_ITEM_FORMAT_ITEM_GROUPS_H

#include <cstdint>
#include <optional>
#include <string>

#include "tools/item_format/item_view.h"

namespace itemhost {

// The group's word ("monitor"); a group without one as "0xGG".
std::string GroupName(uint8_t group);

// "GROUP/NAME" with the name escaped (item_text.h); none for an item
// without a name.
std::optional<std::string> QualifiedName(const ItemView &item);

} // namespace itemhost

#endif
