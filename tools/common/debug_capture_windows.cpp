/*
 * Receives debug texts as exceptions: a vectored handler picks out the debug-print exception,
 * copies its text and passes it to the sink. One mutex guards the sink, its context and the
 * registration; it is held during the sink call, so texts arrive one at a time.
 */
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>

#include "tools/common/debug_capture.h"

namespace providers {
namespace {

// Raised by OutputDebugStringA: [0] the length of the text with its NUL,
// [1] the text.
constexpr DWORD kDebugPrintException = 0x40010006;

std::mutex gCaptureMutex;
void (*gSink)(const char *, void *) = nullptr;
void *gContext = nullptr;
PVOID gHandler = nullptr;

LONG CALLBACK CaptureDebugPrint(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD *record = exception->ExceptionRecord;
    if (record->ExceptionCode != kDebugPrintException || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const auto length = static_cast<size_t>(record->ExceptionInformation[0]);
    const auto *text = reinterpret_cast<const char *>(record->ExceptionInformation[1]);
    const std::lock_guard lock(gCaptureMutex);
    if (gSink == nullptr || text == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    // The length bounds the text; a text without its NUL is cut there.
    const std::string copy(text, length != 0 ? strnlen(text, length) : 0);
    gSink(copy.c_str(), gContext);
    // Counts the exception as handled, so the thread that raised it carries on after its debug
    // print.
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

bool StartDebugCapture(const BoardProviders &, void (*sink)(const char *, void *), void *context)
{
    const std::lock_guard lock(gCaptureMutex);
    gSink = sink;
    gContext = context;
    // A repeated start swaps the sink but keeps the one registration, as only one handle is stored
    // for removal.
    if (gHandler == nullptr)
        gHandler = AddVectoredExceptionHandler(1, &CaptureDebugPrint);
    return gHandler != nullptr;
}

void StopDebugCapture()
{
    const std::lock_guard lock(gCaptureMutex);
    if (gHandler != nullptr)
        RemoveVectoredExceptionHandler(gHandler);
    gHandler = nullptr;
    gSink = nullptr;
    gContext = nullptr;
}

} // namespace providers
