// Module entry shared by every platform: the per-platform files call these
// from the loader's notification and from the exported functions.
#ifndef ITEMS_FRAMEWORK_MODULE_ENTRY_H
#define ITEMS_FRAMEWORK_MODULE_ENTRY_H

#include <stdint.h>

// Loader notification reasons, numbered as the Windows loader numbers them.
enum ModuleNotification : uint32_t {
    kProcessDetach = 0,
    kProcessAttach = 1,
    kThreadAttach = 2,
    kThreadDetach = 3,
};

// Runs the registration chains on process attach; every other notification
// does nothing. Always reports success (1).
uint32_t ModuleEntry(uint32_t reason);

// Body of the exported main/mainA/mainW: does nothing.
void ModuleMain(uint32_t, uint32_t, uint32_t, uint32_t);

#endif
