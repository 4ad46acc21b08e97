#include "tools/common/file_limits.h"

namespace tools {

void ReportWritesPastTheFileSizeLimit() {}

std::string FileSizeLimitNote(const std::string &)
{
    return {};
}

} // namespace tools
