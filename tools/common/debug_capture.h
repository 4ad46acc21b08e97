// The debug texts (OutputDebugStringA) of every module of the process,
// delivered to a host's sink.
#ifndef TOOLS_COMMON_DEBUG_CAPTURE_H
#define TOOLS_COMMON_DEBUG_CAPTURE_H

#include "tools/common/board_providers.h"

namespace providers {

// Every debug text goes to sink until StopDebugCapture. Linux: through
// Kernel32_SetDebugSink of our libkernel32.so (false when it lacks it).
// Windows: through a vectored exception handler for the debug-print
// exception. sink may be called from any thread of the process, one text at
// a time.
bool StartDebugCapture(const BoardProviders &providers, void (*sink)(const char *, void *), void *context);

// No text reaches the sink after this returns. Safe to call when no
// capture was started.
void StopDebugCapture();

} // namespace providers

#endif
