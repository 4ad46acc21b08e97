// libkernel32.so of the simulated board: the OS services on the board's
// virtual clock, debug capture and firmware tables.
#pragma GCC visibility push(default)
#include "include/kernel32.h"
#include "include/kernel32_host.h"
#pragma GCC visibility pop

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "sim/core/board.h"
#include "sim/shims/guarded_call.h"

namespace {

sim::Board &TheBoard()
{
    return sim::Board::Instance();
}

// Where debug text goes besides the board's capture. A host setting: it
// survives reconfiguring the board.
struct DebugOutput {
    // Held while the sink runs and not recursive, so a sink must not call OutputDebugStringA or
    // either of the Kernel32_ setters.
    std::mutex mutex;
    Kernel32DebugSink sink = nullptr;
    void *context = nullptr;
    std::FILE *file = nullptr; // owned unless it is stderr

    // Call with the mutex held. It leaves sink and context alone, so the caller must replace both
    // before unlocking, or WriteToFile would be handed a closed file.
    void CloseFile()
    {
        if (file && file != stderr) {
            std::fclose(file);
        }
        file = nullptr;
    }
};

DebugOutput &TheDebugOutput()
{
    static DebugOutput output;
    return output;
}

void WriteToFile(const char *text, void *context)
{
    auto *file = static_cast<std::FILE *>(context);
    std::fputs(text, file);
    // Flushing each message hands it to the system at once, so text written before a crash of the
    // host is not lost in the buffer.
    std::fflush(file);
}

// Stands for the module handle of the OS services.
char gModuleTag;

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, so the result does not depend on the locale.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

// The board captures the text first, under its own guard. The sink is called after that, so a
// board failure does not keep the text from it.
void OutputDebugStringA(const char *text)
{
    sim::GuardedCall("OutputDebugStringA", 0, [&] {
        TheBoard().OutputDebugString(text);
        return 0;
    });
    DebugOutput &output = TheDebugOutput();
    std::lock_guard guard(output.mutex);
    if (output.sink) {
        output.sink(text ? text : "", output.context);
    }
}

void Sleep(uint32_t milliseconds)
{
    // Timers due on the way run here (devices acting in virtual time).
    sim::GuardedCall("Sleep", 0, [&] {
        TheBoard().Sleep(milliseconds);
        return 0;
    });
}

uint32_t GetTickCount(void)
{
    return sim::GuardedCall("GetTickCount", uint32_t{0}, [] { return TheBoard().TickCount(); });
}

void *LoadLibraryA(const char *name)
{
    // "KERNEL32.DLL" matches too, but "kernel32" does not: the lengths differ.
    if (name && EqualsIgnoringCase(name, "kernel32.dll")) {
        return &gModuleTag;
    }
    return nullptr;
}

void *GetProcAddress(void *module, const char *name)
{
    // The handle from LoadLibraryA is the only one with exports.
    if (module != &gModuleTag || !name) {
        return nullptr;
    }
    struct Export {
        std::string_view name;
        void *function;
    };
    const Export exports[] = {
        {"OutputDebugStringA", reinterpret_cast<void *>(&OutputDebugStringA)},
        {"Sleep", reinterpret_cast<void *>(&Sleep)},
        {"GetTickCount", reinterpret_cast<void *>(&GetTickCount)},
        {"LoadLibraryA", reinterpret_cast<void *>(&LoadLibraryA)},
        {"GetProcAddress", reinterpret_cast<void *>(&GetProcAddress)},
        {"GetSystemFirmwareTable", reinterpret_cast<void *>(&GetSystemFirmwareTable)},
    };
    // Names are compared exactly, case included, and the Kernel32_ host functions cannot be looked
    // up here.
    for (const auto &entry : exports) {
        if (entry.name == name) {
            // A board may be set up without the firmware-table service. The lookup then gives
            // null, as on a system that lacks the function.
            if (entry.name == "GetSystemFirmwareTable" && !TheBoard().FirmwareTableServiceAvailable()) {
                return nullptr;
            }
            return entry.function;
        }
    }
    return nullptr;
}

uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t id, void *buffer, uint32_t size)
{
    return sim::GuardedCall("GetSystemFirmwareTable", uint32_t{0},
                            [&] { return TheBoard().FirmwareTable(provider, id, buffer, size); });
}

void Kernel32_SetDebugSink(Kernel32DebugSink sink, void *context)
{
    DebugOutput &output = TheDebugOutput();
    std::lock_guard guard(output.mutex);
    // The file's writer is being replaced, so a file opened by Kernel32_SetDebugFile has no
    // further use.
    output.CloseFile();
    output.sink = sink;
    output.context = context;
}

// A null path turns the output off and returns 1, "-" selects stderr, and another path is opened
// for appending. The old output is dropped before the open, so a failed open returns 0 and leaves
// no output at all.
uint32_t Kernel32_SetDebugFile(const char *path)
{
    DebugOutput &output = TheDebugOutput();
    std::lock_guard guard(output.mutex);
    output.CloseFile();
    output.sink = nullptr;
    output.context = nullptr;
    if (!path) {
        return 1;
    }
    std::FILE *file = std::strcmp(path, "-") == 0 ? stderr : std::fopen(path, "a");
    if (!file) {
        return 0;
    }
    output.file = file;
    output.sink = WriteToFile;
    output.context = file;
    return 1;
}

} // extern "C"
