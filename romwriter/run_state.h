// What the last update or check call stored for the whole of its run (and
// until the next one): the flags word and the host's callback value.
#ifndef ROMWRITER_RUN_STATE_H
#define ROMWRITER_RUN_STATE_H

#include <stdint.h>

#include "include/romwriter.h"

struct RunState {
    uint32_t flags;
    uintptr_t callback;
};

extern constinit RunState gRunState;

inline bool HasFlag(uint32_t flag)
{
    return (gRunState.flags & flag) != 0;
}

// A validation run sends no begin, erase, write or end request.
inline bool IsValidationRun()
{
    return HasFlag(FLAG_VALIDATE_ONLY);
}

#endif
