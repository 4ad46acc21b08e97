#include "tools/item_format/item_groups.h"

#include <array>
#include <cstdio>

#include "tools/item_format/item_text.h"

namespace itemhost {
namespace {

struct GroupWord {
    uint8_t group;
    const char *name;
};

constexpr std::array<GroupWord, 10> kGroupWords{{
    {0x00, "module"},
    {0x03, "overclocking"},
    {0x04, "fan"},
    {0x06, "monitor"},
    {0x09, "profile"},
    {0x0B, "power"},
    {0x0E, "regulator"},
    {0x10, "boot"},
    {0x11, "watchdog"},
    {0x13, "led"},
}};

} // namespace

std::string GroupName(uint8_t group)
{
    for (const GroupWord &entry : kGroupWords) {
        if (entry.group == group)
            return entry.name;
    }
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", group);
    return text;
}

std::optional<std::string> QualifiedName(const ItemView &item)
{
    if (!item.name)
        return std::nullopt;
    return GroupName(GroupOf(item.raw.id)) + "/" + EscapeText(*item.name);
}

} // namespace itemhost
