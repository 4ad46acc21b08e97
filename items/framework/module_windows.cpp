// Windows form of the module's outside edges: DllMain is the module's entry
// point itself (no C runtime start-up runs before or around it), and
// main/mainA/mainW are the only exports. C++ reserves ::main for programs,
// so the exported functions carry their own names here and boardctl32.def
// gives them their export names.
#include <stdint.h>

#include "items/framework/module_entry.h"

#define MODULE_STDCALL __attribute__((stdcall))

extern "C" {

// The loader's notification: the chains run on process attach only.
uint32_t MODULE_STDCALL DllMain(void *, uint32_t reason, void *)
{
    return ModuleEntry(reason);
}

// Four 32-bit arguments, removed by the callee.
void MODULE_STDCALL BoardMain(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    ModuleMain(a, b, c, d);
}

void MODULE_STDCALL BoardMainA(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    BoardMain(a, b, c, d);
}

void MODULE_STDCALL BoardMainW(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    BoardMain(a, b, c, d);
}
}
