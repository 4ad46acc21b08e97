#pragma once

#include <cstddef>

namespace sim {

// Asks for large pages over the whole 2 MiB steps inside [bytes, bytes +
// length), where the system offers them: a fault per 2 MiB rather than per
// 4 KiB when a 24 MiB buffer is first touched. Nothing where it does not.
void AdviseLargePages(void *bytes, std::size_t length);

} // namespace sim
