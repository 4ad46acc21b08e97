// Collects the module's debug texts (from the OS-services provider's debug
// sink) and prints them to standard error as lines, escaped like every
// other plug-in text (item_text.h), so no control byte reaches a terminal.
#ifndef TOOLS_BOARDCTL_DEBUG_TRACE_H
#define TOOLS_BOARDCTL_DEBUG_TRACE_H

#include <cstdio>
#include <string>

namespace boardctl {

class DebugTrace {
public:
    explicit DebugTrace(FILE *out) : out_(out) {}

    // Sink for Kernel32_SetDebugSink; context is the DebugTrace.
    static void Sink(const char *text, void *context);

    // Texts may end a line with "\r\n" or "\n" and a line may span texts.
    void Add(const char *text);
    // Prints a last line that had no line end.
    void Flush();

private:
    FILE *out_;
    std::string pending_;
};

} // namespace boardctl

#endif
