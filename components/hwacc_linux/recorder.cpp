/*
 * Appends trace lines to a file that other writers may append to as well. Open sets the
 * descriptor; with an empty path it stays -1 and nothing is recorded. Comment and Line each build
 * a whole line in memory and hand it to Write, which is also what puts the header into an empty
 * file.
 */
#include "components/hwacc_linux/recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "include/hwacc_trace.h"

namespace hwacc_linux {

bool Recorder::Open(const std::string &path, std::string &reason)
{
    if (path.empty())
        return true;
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    // The header only into an empty file; the lock keeps a writer of the
    // other library from writing its own at the same moment.
    ::flock(fd_, LOCK_EX);
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && status.st_size == 0) {
        static const char kHeader[] = HWACC_TRACE_HEADER "\n";
        // The minus 1 leaves out the terminating null.
        Write(kHeader, sizeof kHeader - 1);
    }
    ::flock(fd_, LOCK_UN);
    return true;
}

void Recorder::Write(const char *text, size_t length)
{
    if (fd_ < 0)
        return;
    // One write per line: O_APPEND keeps lines of several writers whole.
    while (length > 0) {
        const ssize_t written = ::write(fd_, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        // The flag silences only the message; later lines are still tried. A result of 0 sets no
        // errno, hence the fixed text.
        if (written <= 0) {
            if (!writeFailed_) {
                writeFailed_ = true;
                std::fprintf(stderr, "hwacc: cannot write the trace %s: %s; it is incomplete\n", path_.c_str(),
                             written < 0 ? std::strerror(errno) : "nothing written");
            }
            return;
        }
        text += written;
        length -= size_t(written);
    }
}

void Recorder::Comment(const std::string &text)
{
    std::string line = "# ";
    // A newline inside text would otherwise start a line of its own. The cast lets bytes from 0x80
    // up, as in UTF-8, pass where char is signed.
    for (char c : text)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    line += '\n';
    Write(line.data(), line.size());
}

void Recorder::Line(const char *operation, uint64_t address, uint32_t width, uint64_t value, uint32_t length,
                    const uint32_t *words, bool failed, const std::string &note)
{
    if (fd_ < 0)
        return;
    char buffer[512];
    const int used = HwaccTrace_FormatLine(buffer, sizeof buffer, operation, address, width, value, length, words,
                                           failed ? 1 : 0, note.c_str());
    // A result of 512 or more is cut to the 511 characters the buffer can hold before its null.
    if (used > 0)
        Write(buffer, size_t(used) < sizeof buffer ? size_t(used) : sizeof buffer - 1);
}

} // namespace hwacc_linux
