/*
 * Formats one line into the shared trace buffer and hands it to OutputDebugStringA.
 */
#include "platform/trace.h"

#include <stdarg.h>

#include "include/kernel32.h"
#include "platform/trace_format.h"

void Trace(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const char *text = TraceFormatList(format, args);
    va_end(args);
    OutputDebugStringA(text);
}
