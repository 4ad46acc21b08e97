#include "host_recorder.h"

#include <kernel32.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

std::vector<HostEvent> &RecordedEvents()
{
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
            e.describe(&d);
            descriptors.push_back(d);
        }
    }
    return descriptors;
}

void InFreshProcess(const std::function<void()> &body)
{
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child process reported failures (see above)";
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
