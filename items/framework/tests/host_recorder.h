// Records what the framework hands to the outside world in unit tests: the
// debug texts and Register calls, interleaved in the order they happened.
#ifndef ITEMS_FRAMEWORK_TESTS_HOST_RECORDER_H
#define ITEMS_FRAMEWORK_TESTS_HOST_RECORDER_H

#include <itemhub.h>

#include <functional>
#include <string>
#include <vector>

struct HostEvent {
    std::string trace;              // debug text, or empty for a Register call
    ItemDescribeCallback describe;  // Register's arguments
    ItemGetCallback get;
    ItemSetCallback set;
};

std::vector<HostEvent> &RecordedEvents();
std::vector<std::string> RecordedTraces();
std::vector<ItemDescriptor> RegisteredDescriptors();

// Runs body in a forked child, so that module-wide state (arena, slots)
// starts fresh; failures in the child fail the calling test.
void InFreshProcess(const std::function<void()> &body);

#endif
