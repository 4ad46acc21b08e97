// Must not compile: a 64-bit value where the format takes a 32-bit word.
#include <stdint.h>

#include "platform/trace_format.h"

const char *Wrong(uint64_t value)
{
    return TraceFormat("%08X\n", value);
}
