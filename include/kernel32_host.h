/* Host-side controls of our libkernel32.so builds (real machine and
 * simulated board). The deliverables never call these; a host that loads
 * another provider of the soname finds them missing and does without. */
#ifndef KERNEL32_HOST_H
#define KERNEL32_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*Kernel32DebugSink)(const char *text, void *context);

/* Sends every OutputDebugStringA text to sink (null: silent, the default). */
void Kernel32_SetDebugSink(Kernel32DebugSink sink, void *context);

/* Sends debug text to a file: "-" is standard error, any other text a path
 * opened for appending, null silences the output. Returns 1 on success. */
uint32_t Kernel32_SetDebugFile(const char *path);

#ifdef __cplusplus
}
#endif

#endif
