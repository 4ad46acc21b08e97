/*
 * Defines Register and OutputDebugStringA so that they append to one process-wide event list; the
 * trace and descriptor queries filter that list, with an empty trace text marking a Register call.
 */
#include "host_recorder.h"

#include <kernel32.h>

std::vector<HostEvent> &RecordedEvents()
{
    // Function-local, so the list is constructed on first use, even by a call made during static
    // initialization.
    static std::vector<HostEvent> events;
    return events;
}

std::vector<std::string> RecordedTraces()
{
    std::vector<std::string> traces;
    for (const HostEvent &e : RecordedEvents()) {
        if (!e.trace.empty())
            traces.push_back(e.trace);
    }
    return traces;
}

std::vector<ItemDescriptor> RegisteredDescriptors()
{
    std::vector<ItemDescriptor> descriptors;
    for (const HostEvent &e : RecordedEvents()) {
        if (e.trace.empty()) {
            ItemDescriptor d{};
            // The describe callback runs now, not when Register was called.
            e.describe(&d);
            descriptors.push_back(d);
        }
    }
    return descriptors;
}

extern "C" {

void Register(ItemDescribeCallback describe, ItemGetCallback get, ItemSetCallback set)
{
    RecordedEvents().push_back({"", describe, get, set});
}

void OutputDebugStringA(const char *text)
{
    RecordedEvents().push_back({text, nullptr, nullptr, nullptr});
}

} // extern "C"
