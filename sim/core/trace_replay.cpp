#include "sim/core/trace_replay.h"

#include <cstdint>
#include <exception>

#include "sim/core/file_reading.h"

namespace sim {

namespace {

// What a trace may hold: a whole update run is a few hundred thousand lines.
constexpr std::uint64_t kTraceLimit = 256u << 20;

enum Field : std::uint8_t {
    kAddress = 1,
    kWidth = 2,
    kValue = 4,
    kLength = 8,
    kWords = 16,
};

// Per operation: the fields the caller chose (compared) and those the
// hardware chose that the caller sees (answered from the trace, as is
// whether the operation failed). Handles, release values and allocated
// addresses stay the board's: the caller hands them back, and the board
// must know them. The callback value of a progress record is an address in
// the host process, different in every run.
struct FieldRule {
    AccessKind kind;
    std::uint8_t compared;
    std::uint8_t answered;
};

constexpr FieldRule kFieldRules[] = {
    {AccessKind::kPortRead, kAddress | kWidth, kValue},
    {AccessKind::kPortWrite, kAddress | kWidth | kValue, 0},
    {AccessKind::kPortWriteRegisters, kAddress | kWidth | kValue | kWords, 0},
    {AccessKind::kMap, kAddress | kWidth | kLength, 0},
    {AccessKind::kUnmap, kAddress | kWidth | kLength, 0},
    {AccessKind::kMsrRead, kAddress | kWidth, kValue},
    {AccessKind::kMsrWrite, kAddress | kWidth | kValue, 0},
    {AccessKind::kCpuid, kAddress | kWidth, kWords},
    {AccessKind::kProgressCallback, kWords, 0},
    {AccessKind::kAllocate, kLength, 0},
    {AccessKind::kFree, kLength, 0},
    {AccessKind::kFirmwareTable, kAddress | kWidth | kValue, 0},
};

const FieldRule &RuleOf(AccessKind kind)
{
    for (const auto &rule : kFieldRules) {
        if (rule.kind == kind) {
            return rule;
        }
    }
    static constexpr FieldRule kNone{AccessKind::kPortRead, 0, 0};
    return kNone;
}

bool SameChoice(const AccessRecord &expected, const AccessRecord &came)
{
    if (expected.kind != came.kind) {
        return false;
    }
    const std::uint8_t compared = RuleOf(came.kind).compared;
    return (!(compared & kAddress) || expected.address == came.address) &&
           (!(compared & kWidth) || expected.width == came.width) &&
           (!(compared & kValue) || expected.value == came.value) &&
           (!(compared & kLength) || expected.length == came.length) &&
           (!(compared & kWords) || expected.words == came.words);
}

} // namespace

std::unique_ptr<TraceReplay> TraceReplay::Load(const std::filesystem::path &path, std::string &error)
{
    std::string text;
    try {
        text = ReadRegularFile(path, kTraceLimit);
    } catch (const std::exception &failure) {
        error = failure.what();
        return nullptr;
    }
    return FromText(text, path.string(), error);
}

std::unique_ptr<TraceReplay> TraceReplay::FromText(std::string_view text, std::string name, std::string &error)
{
    TraceParse parse = ParseTrace(text);
    if (!parse.trace) {
        error = name + ":" + std::to_string(parse.error.line) + ": " + parse.error.reason;
        return nullptr;
    }
    return std::unique_ptr<TraceReplay>(new TraceReplay(std::move(*parse.trace), std::move(name)));
}

std::string TraceReplay::Stop(std::string text)
{
    stop_ = text;
    return text;
}

TraceReplay::Outcome TraceReplay::Match(AccessRecord &access)
{
    Outcome outcome;
    if (stop_) {
        access.failed = true;
        access.note = "replay stopped";
        outcome.stands = false;
        return outcome;
    }
    if (next_ >= trace_.entries.size()) {
        outcome.stop = Stop(name_ + ": the trace ends at line " + std::to_string(trace_.lineCount) + "; came " +
                            TraceLine(access));
    } else if (const TraceEntry &entry = trace_.entries[next_];
               !SameChoice(entry.record, access) || (access.failed && !entry.record.failed)) {
        // A mapping, allocation, release or table the board could not give
        // where the trace has one differs as well: the board cannot make it.
        outcome.stop = Stop(name_ + ":" + std::to_string(entry.line) + ": expected " + TraceLine(entry.record) +
                            "; came " + TraceLine(access));
    }
    if (outcome.stop) {
        access.failed = true;
        access.note = "replay stopped: differs from the trace";
        outcome.stands = false;
        return outcome;
    }
    const AccessRecord &expected = trace_.entries[next_++].record;
    const std::uint8_t answered = RuleOf(access.kind).answered;
    if (answered & kValue) {
        access.value = expected.value;
    }
    if (answered & kWords) {
        access.words = expected.words;
    }
    if (expected.failed && !access.failed) {
        access.note = expected.note.empty() ? "failed in the trace" : expected.note;
    }
    access.failed = expected.failed;
    outcome.stands = !expected.failed;
    return outcome;
}

std::optional<std::string> TraceReplay::Finish() const
{
    if (stop_) {
        return stop_;
    }
    if (next_ < trace_.entries.size()) {
        const TraceEntry &entry = trace_.entries[next_];
        return name_ + ":" + std::to_string(entry.line) + ": the run ended; expected " + TraceLine(entry.record);
    }
    return std::nullopt;
}

} // namespace sim
