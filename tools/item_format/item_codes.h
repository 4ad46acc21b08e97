// Names of the item flags and result codes of itemhub.h, for people.
#ifndef TOOLS_ITEM_FORMAT_ITEM_CODES_H
#define TOOLS_ITEM_FORMAT_ITEM_CODES_H

#include <cstdint>
#include <string>
#include <vector>

namespace itemhost {

struct FlagName {
    uint32_t bit;
    const char *name;
};

struct ResultName {
    int32_t code;
    const char *name;
};

// The flags' names, bits without a name as one hex word (0x%08X) last.
std::vector<std::string> FlagList(uint32_t flags);
// FlagList joined by "|"; "-" for no flags.
std::string FormatFlags(uint32_t flags);

// "OK", "OK+DEFAULT", "FAILED", "UNSUPPORTED", "NOT_HANDLED",
// "BUFFER_TOO_SMALL"; any other code as "0x%08X".
std::string FormatResult(int32_t result);

// True for the two answers that carry a value: OK and OK+DEFAULT.
bool ResultHasValue(int32_t result);

} // namespace itemhost

#endif
