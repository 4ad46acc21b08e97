/*
 * Holds the process-wide run state, zeroed before any dynamic initialization.
 */
#include "romwriter/run_state.h"

constinit RunState gRunState = {.flags = 0, .callback = 0};
