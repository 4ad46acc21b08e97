/* Link-time stand-in for libkernel32.so: the contract's symbols, no behaviour. */
#include "include/kernel32.h"

void OS_SERVICE_CALL OutputDebugStringA(const char *text) { (void)text; }
void OS_SERVICE_CALL Sleep(uint32_t milliseconds) { (void)milliseconds; }
/* The count stands still and Sleep returns at once, so a loop that waits for this count to advance
   would not end with this library. */
uint32_t OS_SERVICE_CALL GetTickCount(void) { return 0; }
void *OS_SERVICE_CALL LoadLibraryA(const char *name) { (void)name; return 0; }
/* Null for each name, so a function looked up here must not be called unchecked. */
void *OS_SERVICE_CALL GetProcAddress(void *module, const char *name) { (void)module; (void)name; return 0; }
uint32_t OS_SERVICE_CALL GetSystemFirmwareTable(uint32_t provider, uint32_t id, void *buffer, uint32_t size) { (void)provider; (void)id; (void)buffer; (void)size; return 0; }
