// The text form of a hardware-access trace (include/hwacc_trace.h): one
// access record per line, written with HwaccTrace_FormatLine, and read
// back into records for a replay.
#ifndef SIM_CORE_TRACE_TEXT_H
#define SIM_CORE_TRACE_TEXT_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/core/access_log.h"

namespace sim {

// The record's line, without the newline.
std::string TraceLine(const AccessRecord &record);

// A record of a trace with the number of the line it stood on (from 1).
struct TraceEntry {
    AccessRecord record;
    std::size_t line = 0;
};

struct ParsedTrace {
    std::vector<TraceEntry> entries;
    std::size_t lineCount = 0; // lines of the text, the last one counted without its newline
};

struct TraceSyntaxError {
    std::size_t line = 0;
    std::string reason;
};

// The records of a trace's text, in order; or the first line that is not
// of the form, with the reason. A trailing carriage return on a line is
// ignored (a trace saved with Windows line ends).
struct TraceParse {
    std::optional<ParsedTrace> trace;
    TraceSyntaxError error;
};
TraceParse ParseTrace(std::string_view text);

} // namespace sim

#endif
