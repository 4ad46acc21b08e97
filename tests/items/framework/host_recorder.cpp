#include "tests/items/framework/host_recorder.h"

#include "include/kernel32_host.h"

#include "include/itemhub_host.h"

std::vector<HostEvent> &RecordedEvents()
{
    // Built on first use, so a callback may append while other files' statics are still being set
    // up.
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

// Describes each item at the time of this call, so changes made since registration show.
std::vector<ItemDescriptor> RegisteredDescriptors()
{
    std::vector<ItemDescriptor> descriptors;
    for (const HostEvent &e : RecordedEvents()) {
        if (e.trace.empty()) {
            ItemDescriptor d{};
            e.describe(&d);
            descriptors.push_back(d);
        }
    }
    return descriptors;
}

namespace {

void RecordTrace(const char *text, void *)
{
    RecordedEvents().push_back({text, nullptr, nullptr, nullptr});
}

void RecordRegister(uint32_t index, void *)
{
    ItemhubEntry entry{};
    Itemhub_GetEntry(index, &entry);
    RecordedEvents().push_back({"", entry.describe, entry.get, entry.set});
}

// Installed before any test runs, so every forked scenario inherits it.
const bool gInstalled = [] {
    Kernel32_SetDebugSink(RecordTrace, nullptr);
    Itemhub_SetRegisterObserver(RecordRegister, nullptr);
    return true;
}();

} // namespace
