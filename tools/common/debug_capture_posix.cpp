/*
 * Hands the host's sink to the setter that the loaded kernel32 provider exports, and keeps that
 * setter so that stopping clears the sink through the same library.
 */
#include "tools/common/debug_capture.h"

#include "include/kernel32_host.h"

namespace providers {
namespace {

// Null until a start succeeds, and again after a stop.
decltype(&Kernel32_SetDebugSink) gSetDebugSink = nullptr;

} // namespace

bool StartDebugCapture(const BoardProviders &providers, void (*sink)(const char *, void *), void *context)
{
    if (!providers.kernel32)
        return false;
    auto *setSink = providers.kernel32->Find<decltype(Kernel32_SetDebugSink)>("Kernel32_SetDebugSink");
    if (setSink == nullptr)
        return false;
    setSink(sink, context);
    gSetDebugSink = setSink;
    return true;
}

void StopDebugCapture()
{
    if (gSetDebugSink != nullptr)
        gSetDebugSink(nullptr, nullptr);
    gSetDebugSink = nullptr;
}

} // namespace providers
