// What a scenario run reaches and receives, written as text lines that do
// not depend on the system or the module format: pointers into a module
// are shown as the texts they point to, never as addresses.
#ifndef TESTS_TRANSCRIPTS_TRANSCRIPT_H
#define TESTS_TRANSCRIPTS_TRANSCRIPT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "include/itemhub.h"
#include "tools/common/providers.h"

namespace transcript {

// Lines go to stdout, binary on every system, so a transcript compares
// byte for byte.
void Line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Text as a quoted C string: printable ASCII kept, everything else \xHH.
std::string Quoted(std::string_view text);
std::string QuotedAt(uint32_t pointer);

// The descriptor's ten words, with the name and the options as texts.
void Descriptor(const ItemDescriptor &descriptor);

// The debug texts the modules wrote since the capture began, a line each.
class TraceCapture {
public:
    explicit TraceCapture(const providers::BoardProviders &board);
    ~TraceCapture();
    void Write(const char *heading);

private:
    static void Sink(const char *text, void *context);
    std::vector<std::string> texts_;
    bool started_ = false;
};

// The simulated board's access log: every record since the last clear.
class AccessLog {
public:
    explicit AccessLog(const providers::BoardProviders &board);
    void Clear();
    void Write(const char *heading);

private:
    const providers::BoardProviders &board_;
};

} // namespace transcript

#endif
