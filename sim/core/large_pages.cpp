/*
 * Narrows a buffer to its 2 MiB-aligned interior and hints that range to madvise, ignoring
 * failure.
 */
#include "sim/core/large_pages.h"

#include <cstdint>

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace sim {

void AdviseLargePages(void *bytes, std::size_t length)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    // Start rounds up and end down, staying inside the buffer: 0x2ff000 to 0x700000 gives 0x400000
    // to 0x600000.
    const auto start = (reinterpret_cast<std::uintptr_t>(bytes) + kLarge - 1) / kLarge * kLarge;
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes) + length) / kLarge * kLarge;
    // With no whole step inside, the unsigned end - start could wrap.
    if (start < end) {
        (void)::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)bytes, (void)length;
#endif
}

} // namespace sim
