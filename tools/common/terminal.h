// The host programs' terminal: whether a stream is one, redrawing the last
// lines in place, and a reader of standard output that goes away.
#ifndef TOOLS_COMMON_TERMINAL_H
#define TOOLS_COMMON_TERMINAL_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace terminal {

// Whether stream is an interactive terminal (a console on Windows; the
// null device is not one).
bool IsTerminal(FILE *stream);

// A reader of standard output that goes away (boardctl watch | head) makes
// a write fail with its error instead of ending the process by signal.
void ReportClosedOutputAsWriteError();

// Goes back over the last lines written to a terminal and clears them, so
// the next drawing replaces them.
class InPlaceRedraw {
public:
    explicit InPlaceRedraw(FILE *stream);
    ~InPlaceRedraw();
    InPlaceRedraw(const InPlaceRedraw &) = delete;
    InPlaceRedraw &operator=(const InPlaceRedraw &) = delete;

    // False when stream is not a terminal that can redraw.
    bool Available() const { return available_; }

    // The text to write before the next drawing to go back over lines
    // lines; empty when the terminal was moved directly (after flushing
    // stream).
    std::string Rewind(size_t lines);

private:
    FILE *stream_;
    bool available_ = false;
    bool direct_ = false;         // moved through the console's own calls
    bool restoreMode_ = false;    // the console mode is put back at the end
    unsigned long savedMode_ = 0; // the console mode found at the start
};

} // namespace terminal

#endif
