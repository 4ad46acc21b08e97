// Module entry shared by every platform: the per-platform files call these
// from the loader's notification and from the exported functions.
#ifndef ITEMS_FRAMEWORK_MODULE_ENTRY_H
#define ITEMS_FRAMEWORK_MODULE_ENTRY_H

#include <stdint.h>

// Loader notification reasons, numbered as the Windows loader numbers them.
enum ModuleNotification : uint32_t {
    MODULE_PROCESS_DETACH = 0,
    MODULE_PROCESS_ATTACH = 1,
    MODULE_THREAD_ATTACH = 2,
    MODULE_THREAD_DETACH = 3,
};

// Runs the registration chains on process attach; every other notification
// does nothing. Always reports success (1).
uint32_t ModuleEntry(uint32_t reason);

// Body of the exported main/mainA/mainW: does nothing.
void ModuleMain(uint32_t, uint32_t, uint32_t, uint32_t);

#endif
