// Writes every access the board serves to a trace file, one line each
// (include/hwacc_trace.h), the header first. Each line is flushed as it is
// written, so a process that ends at any point between accesses leaves
// whole lines, and a failed write is seen at the access that made it.
#ifndef SIM_CORE_TRACE_RECORDER_H
#define SIM_CORE_TRACE_RECORDER_H

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "sim/core/access_log.h"

namespace sim {

class TraceRecorder {
public:
    // Creates or empties the file and writes the header; nothing (and the
    // reason in error) when the file cannot be written.
    static std::unique_ptr<TraceRecorder> Open(const std::filesystem::path &path, std::string &error);
    ~TraceRecorder();
    TraceRecorder(const TraceRecorder &) = delete;
    TraceRecorder &operator=(const TraceRecorder &) = delete;

    // Writes the record's line. Returns the failure's text the first time a
    // write fails (later records are then dropped), nothing otherwise.
    std::optional<std::string> Write(const AccessRecord &record);
    // Closes the file: the first write failure, or the close's own.
    std::optional<std::string> Close();

private:
    TraceRecorder(std::FILE *file, std::string path) : file_(file), path_(std::move(path)) {}
    bool Put(const std::string &text);

    std::FILE *file_;
    std::string path_;
    std::optional<std::string> failure_;
};

} // namespace sim

#endif
