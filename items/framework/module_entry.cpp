#include "items/framework/module_entry.h"

#include "items/framework/registration.h"

uint32_t ModuleEntry(uint32_t reason)
{
    // Nothing is torn down at detach: the host may still hold callbacks,
    // and the objects go with the module image.
    if (reason == kProcessAttach)
        RunRegistrationChains();
    return 1;
}

void ModuleMain(uint32_t, uint32_t, uint32_t, uint32_t)
{
}
