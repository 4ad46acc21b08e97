// Debug text of the modules: OutputDebugStringA goes to the one destination
// the host chose (a callback, standard error or a file opened for
// appending); silent until the host chooses.
#include <cstdio>
#include <mutex>

#include "include/kernel32.h"
#include "include/kernel32_host.h"

namespace {

struct DebugOutput {
    std::mutex lock;
    Kernel32DebugSink sink = nullptr;
    void *context = nullptr;
    FILE *file = nullptr; // stderr or an appended file
};

DebugOutput &TheOutput()
{
    static DebugOutput instance;
    return instance;
}

// Caller holds the lock.
void CloseFile(DebugOutput &out)
{
    if (out.file != nullptr && out.file != stderr)
        std::fclose(out.file);
    out.file = nullptr;
}

} // namespace

extern "C" {

void OutputDebugStringA(const char *text)
{
    if (text == nullptr)
        return;
    DebugOutput &out = TheOutput();
    std::lock_guard<std::mutex> guard(out.lock);
    if (out.sink != nullptr) {
        out.sink(text, out.context);
    } else if (out.file != nullptr) {
        std::fputs(text, out.file);
        std::fflush(out.file);
    }
}

void Kernel32_SetDebugSink(Kernel32DebugSink sink, void *context)
{
    DebugOutput &out = TheOutput();
    std::lock_guard<std::mutex> guard(out.lock);
    CloseFile(out);
    out.sink = sink;
    out.context = context;
}

uint32_t Kernel32_SetDebugFile(const char *path)
{
    FILE *file = nullptr;
    if (path != nullptr) {
        file = (path[0] == '-' && path[1] == '\0') ? stderr : std::fopen(path, "a");
        if (file == nullptr)
            return 0;
    }
    DebugOutput &out = TheOutput();
    std::lock_guard<std::mutex> guard(out.lock);
    CloseFile(out);
    out.sink = nullptr;
    out.context = nullptr;
    out.file = file;
    return 1;
}

} // extern "C"
