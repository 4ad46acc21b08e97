/*
 * Writes what the modules report as plain text lines that can be compared byte for byte.
 * Everything goes out through Line, and text taken from the modules passes through Quoted first,
 * so a control character cannot break a line. TraceCapture collects debug texts until they are
 * written, while AccessLog reads the board's own log through functions looked up by name in the
 * provider.
 */
#include "tests/transcripts/transcript.h"

#include <cstdarg>
#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace transcript {
namespace {

struct BinaryStdout {
    BinaryStdout()
    {
#ifdef _WIN32
        // In text mode Windows would write each newline as two bytes, and transcripts would differ
        // between platforms.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    }
};

} // namespace

void Line(const char *format, ...)
{
    // A local static, so the mode is set once, before the first byte is written.
    static const BinaryStdout binary;
    (void)binary;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fputc('\n', stdout);
}

// Printable ASCII stays, quotes and backslashes get a backslash, and other bytes become two hex
// digits, so a newline gives \x0A. The unsigned loop variable keeps bytes from 0x80 up from being
// sign-extended in the format.
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out + "\"";
}

// A zero address gives null without quotes, which keeps it distinct from the text "null".
std::string QuotedAt(uint32_t pointer)
{
    if (pointer == 0)
        return "null";
    return Quoted(reinterpret_cast<const char *>(uintptr_t(pointer)));
}

// The options field is the address of count 32-bit string addresses. Zero prints none, while a
// table with count 0 prints [].
void Descriptor(const ItemDescriptor &d)
{
    std::string options = "[";
    if (d.options != 0) {
        const auto *words = reinterpret_cast<const uint32_t *>(uintptr_t(d.options));
        for (uint32_t i = 0; i < d.count; ++i)
            options += (i ? "," : "") + QuotedAt(words[i]);
    }
    options += "]";
    Line("item %08X name %s flags %08X default %08X minimum %08X step %08X count %u options %s limits %08X %08X",
         d.id, QuotedAt(d.name).c_str(), d.flags, d.defaultValue, d.minimum, d.step, d.count,
         d.options != 0 ? options.c_str() : "none", d.lowerLimit, d.upperLimit);
}

// The sink receives this object's address, so the object must stay in place until the destructor
// stops the capture.
TraceCapture::TraceCapture(const providers::BoardProviders &board)
{
    started_ = providers::StartDebugCapture(board, &TraceCapture::Sink, this);
    if (!started_)
        throw std::runtime_error("the debug output of the modules cannot be captured with these providers");
}

TraceCapture::~TraceCapture()
{
    if (started_)
        providers::StopDebugCapture();
}

// A null text is kept as an empty one, so the count still matches the number of calls.
void TraceCapture::Sink(const char *text, void *context)
{
    static_cast<TraceCapture *>(context)->texts_.emplace_back(text != nullptr ? text : "");
}

// Empties the list afterwards, so the next call reports only newer texts.
void TraceCapture::Write(const char *heading)
{
    Line("%s: %u debug texts", heading, unsigned(texts_.size()));
    for (const std::string &text : texts_)
        Line("trace %s", Quoted(text).c_str());
    texts_.clear();
}

AccessLog::AccessLog(const providers::BoardProviders &board) : board_(board)
{
    if (board_.hwacc.Symbol("SimBoard_ForEachAccess") == nullptr)
        throw std::runtime_error("the hardware-access provider is not the simulated board");
}

void AccessLog::Clear()
{
    board_.hwacc.Find<void(void)>("SimBoard_ClearAccessLog")();
}

// Each access is printed as it is visited, so the total appears in the closing line.
void AccessLog::Write(const char *heading)
{
    // The visitor takes a plain function and a context pointer, hence a static member with the
    // counter passed through the context.
    struct Visit {
        static void Record(const SimBoardAccess *access, void *context)
        {
            auto &count = *static_cast<size_t *>(context);
            ++count;
            std::string words;
            for (uint32_t word : access->words)
                words += " " + std::to_string(word);
            Line("access %s address %llX width %u value %llX length %u words%s%s%s", access->kind,
                 static_cast<unsigned long long>(access->address), access->width,
                 static_cast<unsigned long long>(access->value), access->length, words.c_str(),
                 access->failed ? " failed" : "",
                 access->note != nullptr && access->note[0] != '\0' ? (" note " + Quoted(access->note)).c_str() : "");
        }
    };
    // Counted first, so the heading says how many follow.
    size_t count = 0;
    Line("%s:", heading);
    board_.hwacc.Find<decltype(SimBoard_ForEachAccess)>("SimBoard_ForEachAccess")(&Visit::Record, &count);
    Line("%s: %u accesses", heading, unsigned(count));
}

} // namespace transcript
