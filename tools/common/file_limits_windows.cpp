#include "tools/common/file_limits.h"

namespace tools {

void ReportWritesPastTheFileSizeLimit() {}

std::optional<uint64_t> FileSizeLimit()
{
    return std::nullopt;
}

std::string FileSizeLimitNote(const std::string &)
{
    return {};
}

} // namespace tools
