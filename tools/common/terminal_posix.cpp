/*
 * Tests a stream with isatty and moves a terminal with escape sequences alone, so no terminal mode
 * is changed and the destructor has nothing to restore.
 */
#include <unistd.h>

#include <csignal>

#include "tools/common/terminal.h"

namespace terminal {

bool IsTerminal(FILE *stream)
{
    return isatty(fileno(stream)) == 1;
}

void ReportClosedOutputAsWriteError()
{
    std::signal(SIGPIPE, SIG_IGN);
}

InPlaceRedraw::InPlaceRedraw(FILE *stream) : stream_(stream), available_(IsTerminal(stream)) {}

InPlaceRedraw::~InPlaceRedraw() = default;

std::string InPlaceRedraw::Rewind(size_t lines)
{
    return "\x1B[" + std::to_string(lines) + "A\x1B[J"; // back to the top, clear below
}

} // namespace terminal
