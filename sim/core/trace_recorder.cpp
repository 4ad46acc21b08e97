/*
 * Keeps one stdio stream and one sticky failure text. Open sends the header through Put, Write
 * formats a record with TraceLine and sends it the same way, and Close or the destructor ends the
 * stream; once failure_ is set, Put writes nothing more.
 */
#include "sim/core/trace_recorder.h"

#include <cerrno>
#include <cstring>

#include "include/hwacc_trace.h"
#include "sim/core/trace_text.h"

namespace sim {

std::unique_ptr<TraceRecorder> TraceRecorder::Open(const std::filesystem::path &path, std::string &error)
{
    const std::string name = path.string();
    // Binary: the same bytes on every system (no carriage returns).
    std::FILE *file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        error = "trace " + name + ": cannot create: " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<TraceRecorder> recorder(new TraceRecorder(file, name));
    if (!recorder->Put(HWACC_TRACE_HEADER "\n# recorded on the simulated board\n")) {
        // A false Put has always set failure_, so there is text to copy before the recorder is
        // destroyed.
        error = *recorder->failure_;
        recorder->Close();
        return nullptr;
    }
    return recorder;
}

TraceRecorder::~TraceRecorder()
{
    Close();
}

bool TraceRecorder::Put(const std::string &text)
{
    if (failure_) {
        return false;
    }
    // A short fwrite need not set errno; clearing it first keeps an older error's text out of the
    // message.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
        failure_ = "trace " + path_ + ": write failed: " + (errno != 0 ? std::strerror(errno) : "short write");
        return false;
    }
    return true;
}

std::optional<std::string> TraceRecorder::Write(const AccessRecord &record)
{
    if (failure_) {
        return std::nullopt;
    }
    if (!Put(TraceLine(record) + "\n")) {
        return failure_;
    }
    return std::nullopt;
}

std::optional<std::string> TraceRecorder::Close()
{
    if (file_ != nullptr) {
        errno = 0;
        if (std::fclose(file_) != 0 && !failure_) {
            failure_ = "trace " + path_ + ": close failed: " + (errno != 0 ? std::strerror(errno) : "unknown");
        }
        // fclose ends the stream even when it fails, so a second Close, such as the destructor's,
        // must not reach it again.
        file_ = nullptr;
    }
    return failure_;
}

} // namespace sim
