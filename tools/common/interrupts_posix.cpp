#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <unistd.h>

#include "tools/common/interrupts.h"

namespace terminal {
namespace {

volatile std::sig_atomic_t gInterrupted = 0; // the first signal that came, 0 for none
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};
struct sigaction gPreviousHup {};

void OnInterrupt(int signal)
{
    if (gInterrupted == 0)
        gInterrupted = signal;
}

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction gPreviousHeld[3]{};
volatile std::sig_atomic_t gHeld = 0;
const char *gNotice = nullptr;
size_t gNoticeLength = 0;

void OnHeldSignal(int signal)
{
    if (gHeld == 0 && gNotice != nullptr) {
        // write() is safe in a handler; what it returns changes nothing here.
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, gNotice, gNoticeLength);
    }
    if (gHeld == 0)
        gHeld = signal;
}

} // namespace

HoldOffScope::HoldOffScope(const char *notice)
{
    gHeld = 0;
    // Only the pointer is kept, so the text must outlive the scope.
    gNotice = notice;
    gNoticeLength = std::strlen(notice);
    struct sigaction action {};
    action.sa_handler = &OnHeldSignal;
    sigemptyset(&action.sa_mask);
    // The held signals block one another while the handler runs, so a second cannot cut in between
    // the test of gHeld and its store.
    for (int signal : kHeldSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kHeldSignals); ++i)
        sigaction(kHeldSignals[i], &action, &gPreviousHeld[i]);
}

HoldOffScope::~HoldOffScope()
{
    for (size_t i = 0; i < std::size(kHeldSignals); ++i)
        sigaction(kHeldSignals[i], &gPreviousHeld[i], nullptr);
}

int HeldSignal()
{
    return gHeld;
}

const char *HeldSignalName()
{
    switch (gHeld) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "";
    }
}

void ActOnHeldSignal()
{
    if (gHeld == 0)
        return;
    // Death by a signal skips the stdio flush of a normal exit.
    std::fflush(nullptr);
    std::signal(gHeld, SIG_DFL);
    std::raise(gHeld);
}

InterruptScope::InterruptScope()
{
    gInterrupted = 0;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &gPreviousInt);
    sigaction(SIGTERM, &action, &gPreviousTerm);
    sigaction(SIGHUP, &action, &gPreviousHup);
}

InterruptScope::~InterruptScope()
{
    sigaction(SIGINT, &gPreviousInt, nullptr);
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
    sigaction(SIGHUP, &gPreviousHup, nullptr);
}

bool Interrupted()
{
    return gInterrupted != 0;
}

int InterruptSignal()
{
    return gInterrupted;
}

void PauseUnlessInterrupted(double seconds)
{
    const double whole = std::floor(seconds);
    // 2.25 seconds become 2 s and 250000000 ns.
    timespec remaining{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
    // nanosleep stores the time left, so a signal that does not set the flag only resumes the
    // rest.
    while (gInterrupted == 0 && nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace terminal
