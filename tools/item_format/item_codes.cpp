/*
 * Turns flag words and result codes into text by scanning two constant tables. Flags are matched
 * bit by bit, results as whole numbers, so OK+DEFAULT needs a row of its own. What a table does
 * not name comes out as a hex word instead of being dropped.
 */
#include "tools/item_format/item_codes.h"

#include <array>
#include <cstdio>

#include "include/itemhub.h"

namespace itemhost {
namespace {

constexpr std::array<FlagName, 5> kFlagNames{{
    {ITEM_FLAG_HIDDEN, "HIDDEN"},
    {ITEM_FLAG_MONITOR, "MONITOR"},
    {ITEM_FLAG_DIRECT, "DIRECT"},
    {ITEM_FLAG_INTERNAL, "INTERNAL"},
    {ITEM_FLAG_LOCKED, "LOCKED"},
}};

constexpr std::array<ResultName, 6> kResultNames{{
    {ITEM_RESULT_OK, "OK"},
    {ITEM_RESULT_OK + ITEM_RESULT_DEFAULT, "OK+DEFAULT"},
    {ITEM_RESULT_FAILED, "FAILED"},
    {ITEM_RESULT_UNSUPPORTED, "UNSUPPORTED"},
    {ITEM_RESULT_NOT_HANDLED, "NOT_HANDLED"},
    {ITEM_RESULT_BUFFER_TOO_SMALL, "BUFFER_TOO_SMALL"},
}};

std::string Hex32(uint32_t word)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

} // namespace

std::vector<std::string> FlagList(uint32_t flags)
{
    std::vector<std::string> names;
    uint32_t rest = flags;
    for (const FlagName &flag : kFlagNames) {
        if ((flags & flag.bit) == 0)
            continue;
        names.emplace_back(flag.name);
        // Clearing each named bit leaves in rest just the bits that no row covers; they go out
        // together as one hex word.
        rest &= ~flag.bit;
    }
    if (rest != 0)
        names.push_back(Hex32(rest));
    return names;
}

std::string FormatFlags(uint32_t flags)
{
    std::string text;
    for (const std::string &name : FlagList(flags))
        text += (text.empty() ? "" : "|") + name;
    return text.empty() ? "-" : text;
}

std::string FormatResult(int32_t result)
{
    for (const ResultName &entry : kResultNames) {
        if (entry.code == result)
            return entry.name;
    }
    // The cast shows a negative code as its two's complement word: -1 becomes 0xFFFFFFFF.
    return Hex32(static_cast<uint32_t>(result));
}

bool ResultHasValue(int32_t result)
{
    return result == ITEM_RESULT_OK || result == ITEM_RESULT_OK + ITEM_RESULT_DEFAULT;
}

} // namespace itemhost
