#include <windows.h>

#include <atomic>
#include <cmath>

#include "tools/common/interrupts.h"

namespace terminal {
namespace {

std::atomic<bool> gInterrupted{false};
HANDLE gInterruptEvent = nullptr; // set by the handler, ends a pause early

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    gInterrupted = true;
    if (gInterruptEvent != nullptr)
        SetEvent(gInterruptEvent);
    return TRUE;
}

} // namespace

InterruptScope::InterruptScope()
{
    gInterrupted = false;
    if (gInterruptEvent == nullptr)
        gInterruptEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(gInterruptEvent);
    SetConsoleCtrlHandler(&OnConsoleEvent, TRUE);
}

InterruptScope::~InterruptScope()
{
    SetConsoleCtrlHandler(&OnConsoleEvent, FALSE);
}

bool Interrupted()
{
    return gInterrupted;
}

void PauseUnlessInterrupted(double seconds)
{
    if (gInterrupted)
        return;
    const double milliseconds = std::ceil(seconds * 1000.0);
    const DWORD wait = milliseconds >= double(INFINITE - 1) ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
    if (gInterruptEvent != nullptr)
        WaitForSingleObject(gInterruptEvent, wait);
    else
        Sleep(wait);
}

} // namespace terminal
