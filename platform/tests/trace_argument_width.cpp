// Compiled twice: with a 32-bit ARGUMENT it must compile, with a 64-bit one
// it must not (the trace calls take 32-bit words, checked like printf).
#include <stdint.h>

#include "platform/trace.h"
#include "platform/trace_format.h"

const char *Formatted(ARGUMENT value)
{
    return TraceFormat("%08X\n", value);
}

void Traced(ARGUMENT value)
{
    Trace("%08X\n", value);
}
