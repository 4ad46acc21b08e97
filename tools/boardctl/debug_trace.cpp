/*
 * Joins debug texts into whole lines: Add keeps an unfinished line in pending_ across calls, and a
 * final Flush prints what is left when no newline came.
 */
#include "tools/boardctl/debug_trace.h"

#include "tools/item_format/item_text.h"

namespace boardctl {

void DebugTrace::Sink(const char *text, void *context)
{
    static_cast<DebugTrace *>(context)->Add(text);
}

void DebugTrace::Add(const char *text)
{
    for (; *text != '\0'; ++text) {
        if (*text == '\n') {
            // The '\r' may have arrived with an earlier text, so it is looked for in pending_.
            if (!pending_.empty() && pending_.back() == '\r')
                pending_.pop_back();
            std::fprintf(out_, "%s\n", itemhost::EscapeText(pending_).c_str());
            pending_.clear();
        } else {
            pending_ += *text;
        }
    }
    std::fflush(out_);
}

void DebugTrace::Flush()
{
    if (pending_.empty())
        return;
    if (pending_.back() == '\r')
        pending_.pop_back();
    std::fprintf(out_, "%s\n", itemhost::EscapeText(pending_).c_str());
    pending_.clear();
    std::fflush(out_);
}

} // namespace boardctl
