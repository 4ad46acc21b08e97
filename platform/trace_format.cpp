#include "platform/trace_format.h"

#include <stdarg.h>

namespace {

constexpr uint32_t kTraceBufferSize = 128;

struct TraceState {
    char buffer[kTraceBufferSize];
    uint32_t length;
    bool zeroFill;
    uint32_t width;
};

constinit TraceState gTrace = {};

// Appends to the module's buffer through a length kept in a register:
// the buffer's char stores may alias anything, so a length read from the
// state would be loaded again after every byte.
class Output {
public:
    explicit Output(uint32_t length) : length_(length) {}
    uint32_t Length() const { return length_; }

    void Append(char c)
    {
        // One byte stays free for the terminating NUL.
        if (length_ < kTraceBufferSize - 1)
            gTrace.buffer[length_++] = c;
    }

    void AppendNumber(uint32_t magnitude, uint32_t base, bool negative)
    {
        char digits[10];
        uint32_t count = 0;
        do {
            const uint32_t digit = magnitude % base;
            digits[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
            magnitude /= base;
        } while (magnitude != 0);

        // The sign goes before the fill and does not count toward the width.
        if (negative)
            Append('-');
        const uint32_t width = gTrace.width;
        const char fill = gTrace.zeroFill ? '0' : ' ';
        for (uint32_t i = count; i < width; ++i)
            Append(fill);
        while (count > 0)
            Append(digits[--count]);
    }

private:
    uint32_t length_;
};

} // namespace

const char *TraceFormat(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const char *text = TraceFormatList(format, args);
    va_end(args);
    return text;
}

const char *TraceFormatList(const char *format, va_list args)
{
    if (format == nullptr)
        return "Null";

    Output out(0);
    for (const char *p = format; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '\n') {
            out.Append('\r');
            out.Append('\n');
            continue;
        }
        if (c == '\r')
            continue;
        if (c != '%') {
            out.Append(c);
            continue;
        }

        gTrace.zeroFill = false;
        while (p[1] == '0') {
            gTrace.zeroFill = true;
            ++p;
        }
        gTrace.width = 0;
        while (p[1] >= '0' && p[1] <= '9') {
            gTrace.width = gTrace.width * 10 + static_cast<uint32_t>(p[1] - '0');
            ++p;
        }

        const char conversion = p[1];
        if (conversion == '\0')
            break;
        ++p;
        switch (conversion) {
        case 'd': {
            const int32_t value = static_cast<int32_t>(va_arg(args, uint32_t));
            const bool negative = value < 0;
            // Negating in unsigned arithmetic keeps 0x80000000 exact.
            const uint32_t magnitude =
                negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
            out.AppendNumber(magnitude, 10, negative);
            break;
        }
        case 'u':
            out.AppendNumber(va_arg(args, uint32_t), 10, false);
            break;
        case 'x':
        case 'X':
            out.AppendNumber(va_arg(args, uint32_t), 16, false);
            break;
        case 'c':
            out.Append(static_cast<char>(va_arg(args, uint32_t) & 0xFF));
            break;
        case 's':
            for (const char *s = va_arg(args, const char *); *s != '\0'; ++s)
                out.Append(*s);
            break;
        case '%':
            out.Append('%');
            break;
        default:
            // Unknown conversion: nothing appended, no argument taken.
            break;
        }
    }
    gTrace.length = out.Length();
    gTrace.buffer[gTrace.length] = '\0';
    return gTrace.buffer;
}
