/*
 * Lets a program outlive Ctrl-C and Ctrl-Break through two console handlers with separate global
 * state. While an InterruptScope is registered, a key press sets a flag to poll and signals an
 * event that cuts PauseUnlessInterrupted short. While a HoldOffScope is registered, the press is
 * only noted, and the program goes on until it calls ActOnHeldSignal.
 */
#include <windows.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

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

std::atomic<int> gHeld{0};
const char *gNotice = nullptr;

BOOL WINAPI OnHeldEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    int none = 0;
    // Only the first press swaps 0 for its signal number, so the notice is written once and a
    // later Ctrl-Break does not replace a held Ctrl-C.
    if (gHeld.compare_exchange_strong(none, event == CTRL_C_EVENT ? SIGINT : SIGBREAK) &&
        gNotice != nullptr) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), gNotice, static_cast<DWORD>(std::strlen(gNotice)), &written,
                  nullptr);
    }
    return TRUE;
}

} // namespace

HoldOffScope::HoldOffScope(const char *notice)
{
    gHeld = 0;
    // Only the pointer is kept, so the text must last as long as the handler may run.
    gNotice = notice;
    SetConsoleCtrlHandler(&OnHeldEvent, TRUE);
}

HoldOffScope::~HoldOffScope()
{
    SetConsoleCtrlHandler(&OnHeldEvent, FALSE);
}

int HeldSignal()
{
    return gHeld;
}

const char *HeldSignalName()
{
    const int held = gHeld;
    return held == SIGINT ? "Ctrl-C" : held == SIGBREAK ? "Ctrl-Break" : "";
}

void ActOnHeldSignal()
{
    if (gHeld == 0)
        return;
    std::fflush(nullptr);
    // As the console's own handling of Ctrl-C ends a program.
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

InterruptScope::InterruptScope()
{
    gInterrupted = false;
    // One manual-reset event serves all scopes in turn; without the reset, a signal left from an
    // earlier scope would end the next pause at once.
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

int InterruptSignal()
{
    // Ctrl-C and Ctrl-Break both end the work as Ctrl-C does.
    return gInterrupted ? SIGINT : 0;
}

void PauseUnlessInterrupted(double seconds)
{
    if (gInterrupted)
        return;
    // Rounded up, so 0.0004 s waits 1 ms, not 0.
    const double milliseconds = std::ceil(seconds * 1000.0);
    // Kept one below INFINITE, which would mean no timeout at all.
    const DWORD wait = milliseconds >= double(INFINITE - 1) ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
    if (gInterruptEvent != nullptr)
        WaitForSingleObject(gInterruptEvent, wait);
    else
        Sleep(wait);
}

} // namespace terminal
