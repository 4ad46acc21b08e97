// Ctrl-C (and on Linux a polite kill) while a host program repeats work:
// noted, so the work ends after the step in progress instead of the process
// ending mid-step.
#ifndef TOOLS_COMMON_INTERRUPTS_H
#define TOOLS_COMMON_INTERRUPTS_H

namespace terminal {

// Interrupts are noted while a scope lives; the previous handling returns
// with its end.
class InterruptScope {
public:
    InterruptScope();
    ~InterruptScope();
    InterruptScope(const InterruptScope &) = delete;
    InterruptScope &operator=(const InterruptScope &) = delete;
};

// Whether an interrupt came since the scope began.
bool Interrupted();

// Waits seconds, or less when interrupted.
void PauseUnlessInterrupted(double seconds);

} // namespace terminal

#endif
