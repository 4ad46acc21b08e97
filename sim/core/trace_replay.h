// Replay of a hardware-access trace: every access the board serves is
// compared with the trace's next record in what the caller chose, and is
// answered from it in what the hardware chose (include/hwacc_trace.h). The
// first access that differs, or one past the trace's end, stops the replay:
// every later access fails.
#ifndef SIM_CORE_TRACE_REPLAY_H
#define SIM_CORE_TRACE_REPLAY_H

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/core/access_log.h"
#include "sim/core/trace_text.h"

namespace sim {

class TraceReplay {
public:
    // The trace at path, or nothing with "PATH:LINE: reason" (or the file's
    // failure) in error.
    static std::unique_ptr<TraceReplay> Load(const std::filesystem::path &path, std::string &error);
    // The trace in text, named name in every message.
    static std::unique_ptr<TraceReplay> FromText(std::string_view text, std::string name, std::string &error);

    struct Outcome {
        bool stands = true;               // false: the access fails (answered so, or the replay stopped)
        std::optional<std::string> stop;  // the first difference, once
    };
    // Matches the access the board served (a write: is about to serve)
    // against the next record and writes the trace's answer into it: the
    // value of a read, the CPUID words, whether it failed. An access the
    // board failed where the trace's succeeded differs.
    Outcome Match(AccessRecord &access);
    bool Stopped() const { return stop_.has_value(); }
    // Nothing when every record was matched and no difference was seen;
    // otherwise the first difference, or "PATH:LINE: the run ended;
    // expected ..." for the first record left.
    std::optional<std::string> Finish() const;

private:
    TraceReplay(ParsedTrace trace, std::string name) : trace_(std::move(trace)), name_(std::move(name)) {}
    std::string Stop(std::string text);

    ParsedTrace trace_;
    std::string name_;
    std::size_t next_ = 0;
    std::optional<std::string> stop_;
};

} // namespace sim

#endif
