// Linux form of the module's outside edges: the process-attach notification
// is an ELF constructor, and main/mainA/mainW are the only exports. The
// exports call the module's own hidden ModuleMain, never the symbol "main",
// which many hosts (interpreters linked with export-dynamic) export too.
#include <stdint.h>

#include "items/framework/module_entry.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

__attribute__((constructor)) void ModuleAttach()
{
    ModuleEntry(kProcessAttach);
}

} // namespace

// C++ reserves ::main for programs, so the export gets its name by asm label.
MODULE_EXPORT void ModuleMainExport(uint32_t a, uint32_t b, uint32_t c, uint32_t d) __asm__("main");

MODULE_EXPORT void ModuleMainExport(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    ModuleMain(a, b, c, d);
}

MODULE_EXPORT void mainA(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    ModuleMain(a, b, c, d);
}

MODULE_EXPORT void mainW(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    ModuleMain(a, b, c, d);
}
