// Sleep and the system tick count over the monotonic clock.
#include <cerrno>
#include <ctime>

#include "include/kernel32.h"

extern "C" {

void Sleep(uint32_t milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000u),
                       static_cast<long>(milliseconds % 1000u) * 1000000L};
    // A signal cuts the wait short; go on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// Milliseconds of the monotonic clock, wrapping at 2^32 like the tick count.
uint32_t GetTickCount(void)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

} // extern "C"
