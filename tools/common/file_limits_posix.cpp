#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tools/common/file_limits.h"

namespace tools {

void ReportWritesPastTheFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

std::optional<uint64_t> FileSizeLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return uint64_t(limit.rlim_cur);
}

std::string FileSizeLimitNote(const std::string &message)
{
    if (message.find(std::strerror(EFBIG)) == std::string::npos)
        return {};
    const std::optional<uint64_t> limit = FileSizeLimit();
    if (!limit)
        return {};
    return " (the file-size limit of this process is " + std::to_string(*limit) + " bytes: ulimit -f)";
}

} // namespace tools
