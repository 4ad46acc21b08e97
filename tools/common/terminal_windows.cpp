#include <windows.h>

#include <io.h>

#include <algorithm>

#include "tools/common/terminal.h"

namespace terminal {
namespace {

HANDLE StreamHandle(FILE *stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

bool IsTerminal(FILE *stream)
{
    DWORD mode = 0;
    return GetConsoleMode(StreamHandle(stream), &mode) != 0;
}

void ReportClosedOutputAsWriteError()
{
    // No signal on Windows: a write to a pipe without reader fails.
}

InPlaceRedraw::InPlaceRedraw(FILE *stream) : stream_(stream)
{
    const HANDLE handle = StreamHandle(stream);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) == 0)
        return;
    available_ = true;
    savedMode_ = mode;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return;
    // A console that takes the escape sequences once asked to; else the
    // console's own cursor calls.
    if (SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        restoreMode_ = true;
    else
        direct_ = true;
}

InPlaceRedraw::~InPlaceRedraw()
{
    if (restoreMode_) {
        std::fflush(stream_);
        SetConsoleMode(StreamHandle(stream_), static_cast<DWORD>(savedMode_));
    }
}

std::string InPlaceRedraw::Rewind(size_t lines)
{
    if (!direct_)
        return "\x1B[" + std::to_string(lines) + "A\x1B[J"; // back to the top, clear below
    std::fflush(stream_);
    const HANDLE handle = StreamHandle(stream_);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handle, &info) == 0)
        return {};
    const SHORT top = static_cast<SHORT>(std::max<long>(0, long(info.dwCursorPosition.Y) - long(lines)));
    const COORD start{0, top};
    const DWORD cells = DWORD(info.dwSize.Y - top) * DWORD(info.dwSize.X);
    DWORD written = 0;
    FillConsoleOutputCharacterA(handle, ' ', cells, start, &written);
    FillConsoleOutputAttribute(handle, info.wAttributes, cells, start, &written);
    SetConsoleCursorPosition(handle, start);
    return {};
}

} // namespace terminal
