// An OS-services provider without the host controls of ours (no
// Kernel32_SetDebugSink), as another maker's library would be.
#include "kernel32.h"

extern "C" {

void OutputDebugStringA(const char *)
{
}
void Sleep(uint32_t)
{
}
uint32_t GetTickCount(void)
{
    return 0;
}
void *LoadLibraryA(const char *)
{
    return nullptr;
}
void *GetProcAddress(void *, const char *)
{
    return nullptr;
}
uint32_t GetSystemFirmwareTable(uint32_t, uint32_t, void *, uint32_t)
{
    return 0;
}

} // extern "C"
