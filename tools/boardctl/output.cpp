/*
 * Sends a command's text or JSON either to stdout or into a caller's string. Both JSON writers go
 * through Write, which records a failed write without throwing; Flush turns that record into a
 * Failure, so a caller must flush to learn of lost output.
 */
#include "tools/boardctl/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/exit_codes.h"

namespace boardctl {

void Output::Write(const std::string &text) const
{
    if (capture_ != nullptr) {
        *capture_ += text;
        return;
    }
    // Cleared so that a short write that sets no errno counts as EIO and not as some older error.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && writeError_ == 0)
        writeError_ = errno != 0 ? errno : EIO;
}

void Output::WriteJson(const nlohmann::ordered_json &json) const
{
    // Plug-in texts are escaped before they get here; the replacement only
    // guards against a message that carries a path's stray bytes.
    Write(json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

void Output::WriteJsonLine(const nlohmann::ordered_json &json) const
{
    Write(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

void Output::Flush() const
{
    if (capture_ != nullptr)
        return;
    errno = 0;
    if (std::fflush(stdout) != 0 && writeError_ == 0)
        writeError_ = errno != 0 ? errno : EIO;
    // An error kept from an earlier Write counts even when this flush succeeds.
    if (writeError_ != 0 || std::ferror(stdout) != 0) {
        const int error = writeError_ != 0 ? writeError_ : EIO;
        std::clearerr(stdout);
        throw Failure(kExitOutput, std::string("cannot write the output: ") +
                                       (error != 0 ? std::strerror(error) : "write error"));
    }
}

} // namespace boardctl
