// Ctrl-C (and on Linux a polite kill) while a host program repeats work:
// noted, so the work ends after the step in progress instead of the process
// ending mid-step; or held off until work that must not stop is done.
#ifndef TOOLS_COMMON_INTERRUPTS_H
#define TOOLS_COMMON_INTERRUPTS_H

namespace terminal {

// Interrupts (Ctrl-C, and on Linux SIGTERM and SIGHUP) are noted while a
// scope lives; the previous handling returns with its end.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope &) = delete;
    InterruptScope &operator=(const InterruptScope &) = delete;
};

// Whether an interrupt came since the scope began.
bool Interrupted();

// The signal of the first interrupt since the scope began (SIGINT for
// Ctrl-C on every system), 0 for none.
int InterruptSignal();

// Waits seconds, or less when interrupted.
void PauseUnlessInterrupted(double seconds);

// Work that must not stop half done (a flash write): Ctrl-C, SIGTERM and
// SIGHUP (on Windows Ctrl-C and Ctrl-Break) are held off while a scope
// lives. The first one writes notice to standard error, once; the scope's
// end leaves the signal pending in HeldSignal for the caller to act on
// after it has reported the work.
class HoldOffScope {
public:
    explicit HoldOffScope(const char *notice);
    ~HoldOffScope();
    HoldOffScope(const HoldOffScope &) = delete;
    HoldOffScope &operator=(const HoldOffScope &) = delete;
};

// The signal held off by the last scope, 0 for none.
int HeldSignal();

// The held signal's name ("SIGTERM"; on Windows "Ctrl-C", "Ctrl-Break"),
// "" for none.
const char *HeldSignalName();

// Ends the process as the held signal would have (nothing when none came).
void ActOnHeldSignal();

} // namespace terminal

#endif
