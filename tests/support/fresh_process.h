// Runs a test body in a forked child, so that what a load sets up once per
// process (the plug-in's items, arena and slots) starts fresh.
#ifndef TESTS_SUPPORT_FRESH_PROCESS_H
#define TESTS_SUPPORT_FRESH_PROCESS_H

#include <functional>

// Failures inside the child are printed by the child and fail the caller.
void InFreshProcess(const std::function<void()> &body);

#endif
