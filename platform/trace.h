// The debug trace of the plug-in: one call formats a line with the
// conversions of TraceFormat (checked like printf) and sends it to the
// debugger output.
#ifndef PLATFORM_TRACE_H
#define PLATFORM_TRACE_H

void Trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
