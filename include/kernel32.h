/* Operating-system services the deliverables call. On Windows these are
 * KERNEL32 itself; on Linux a library of the soname libkernel32.so offers
 * the same functions (the real machine's or the simulated board's). */
#ifndef KERNEL32_H
#define KERNEL32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* KERNEL32 exports use the Windows API convention (callee removes the
 * arguments); the Linux libraries use the platform's own. */
#if defined(_WIN32)
#define OS_SERVICE_CALL __stdcall
#else
#define OS_SERVICE_CALL
#endif

/* Firmware-table provider "ACPI" as the service expects it. */
#define FIRMWARE_TABLE_PROVIDER_ACPI 0x41435049u

void OS_SERVICE_CALL OutputDebugStringA(const char *text);
void OS_SERVICE_CALL Sleep(uint32_t milliseconds);
uint32_t OS_SERVICE_CALL GetTickCount(void);
void *OS_SERVICE_CALL LoadLibraryA(const char *name);
void *OS_SERVICE_CALL GetProcAddress(void *module, const char *name);

/* Copies the firmware table (provider, id = signature in memory order) into
 * buffer when it fits and returns its size; returns 0 when the table is
 * absent. A buffer too small receives nothing and the size is returned. */
uint32_t OS_SERVICE_CALL GetSystemFirmwareTable(uint32_t provider, uint32_t id, void *buffer, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
