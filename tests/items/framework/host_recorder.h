// Records what the framework hands to the outside world in unit tests: the
// debug texts (through the OS services' debug sink) and the Register calls
// (through the item host's observer), interleaved in the order they happened.
#ifndef ITEMS_FRAMEWORK_TESTS_HOST_RECORDER_H
#define ITEMS_FRAMEWORK_TESTS_HOST_RECORDER_H

#include "include/itemhub.h"

#include "tests/support/fresh_process.h"

#include <string>
#include <vector>

struct HostEvent {
    std::string trace;             // debug text, or empty for a Register call
    ItemDescribeCallback describe; // Register's arguments
    ItemGetCallback get;
    ItemSetCallback set;
};

std::vector<HostEvent> &RecordedEvents();
std::vector<std::string> RecordedTraces();
std::vector<ItemDescriptor> RegisteredDescriptors();

#endif
