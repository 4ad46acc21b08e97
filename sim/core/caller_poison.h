// Marks bytes of the callers' views that no open mapping covers, so that a
// sanitizer reports a caller that reads or writes past a mapping's length
// (or after its close) even inside the mapping's page. Without a sanitizer
// these do nothing.
#ifndef SIM_CORE_CALLER_POISON_H
#define SIM_CORE_CALLER_POISON_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define SIM_CALLER_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIM_CALLER_POISON 1
#endif
#endif

#ifdef SIM_CALLER_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace sim {

inline void PoisonForCallers(const void *bytes, std::size_t length)
{
#ifdef SIM_CALLER_POISON
    __asan_poison_memory_region(bytes, length);
#else
    (void)bytes, (void)length;
#endif
}

inline void UnpoisonForCallers(const void *bytes, std::size_t length)
{
#ifdef SIM_CALLER_POISON
    __asan_unpoison_memory_region(bytes, length);
#else
    (void)bytes, (void)length;
#endif
}

} // namespace sim

#endif
