#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>

#include "tools/common/interrupts.h"

namespace terminal {
namespace {

volatile std::sig_atomic_t gInterrupted = 0;
struct sigaction gPreviousInt {};
struct sigaction gPreviousTerm {};

void OnInterrupt(int)
{
    gInterrupted = 1;
}

} // namespace

InterruptScope::InterruptScope()
{
    gInterrupted = 0;
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &gPreviousInt);
    sigaction(SIGTERM, &action, &gPreviousTerm);
}

InterruptScope::~InterruptScope()
{
    sigaction(SIGINT, &gPreviousInt, nullptr);
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
}

bool Interrupted()
{
    return gInterrupted != 0;
}

void PauseUnlessInterrupted(double seconds)
{
    const double whole = std::floor(seconds);
    timespec remaining{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
    while (gInterrupted == 0 && nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace terminal
