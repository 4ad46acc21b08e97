// Formatter behind every debug line of the plug-in.
#ifndef PLATFORM_TRACE_FORMAT_H
#define PLATFORM_TRACE_FORMAT_H

#include <stdarg.h>
#include <stdint.h>

// Formats 32-bit arguments into the module-wide 128-byte trace buffer and
// returns it (the next call overwrites it). Conversions: %d %u %x %X %c %s %%
// with an optional 0 flag and width; "\n" becomes "\r\n", "\r" is dropped;
// the result is cut at 127 characters. A null format yields "Null".
const char *TraceFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments of a variadic caller.
const char *TraceFormatList(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

#endif
