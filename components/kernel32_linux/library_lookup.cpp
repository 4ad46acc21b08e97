// LoadLibraryA / GetProcAddress for the one library the modules look up
// at run time: this one, under its Windows name "kernel32.dll".
#include <array>
#include <string_view>
#include <strings.h>

#include "include/kernel32.h"

namespace {

// Its address is the handle LoadLibraryA returns.
const char kModuleHandle = 0;

struct Export {
    const char *name;
    void *address;
};

template <typename Function>
void *Address(Function *function)
{
    return reinterpret_cast<void *>(function);
}

const std::array<Export, 6> &Exports()
{
    static const std::array<Export, 6> table{{
        {"OutputDebugStringA", Address(&OutputDebugStringA)},
        {"Sleep", Address(&Sleep)},
        {"GetTickCount", Address(&GetTickCount)},
        {"LoadLibraryA", Address(&LoadLibraryA)},
        {"GetProcAddress", Address(&GetProcAddress)},
        {"GetSystemFirmwareTable", Address(&GetSystemFirmwareTable)},
    }};
    return table;
}

} // namespace

extern "C" {

void *LoadLibraryA(const char *name)
{
    if (name == nullptr || strcasecmp(name, "kernel32.dll") != 0)
        return nullptr;
    return const_cast<char *>(&kModuleHandle);
}

void *GetProcAddress(void *module, const char *name)
{
    if (module != &kModuleHandle || name == nullptr)
        return nullptr;
    for (const Export &entry : Exports()) {
        if (std::string_view(entry.name) == name)
            return entry.address;
    }
    return nullptr;
}

} // extern "C"
