/*
 * Draws a one-line bar on standard error and redraws it in place. Show turns the count of blocks
 * still to be written into a share of total_, skips calls that would change neither the percentage
 * nor the operation, and has Render build the text. Finish ends the line, so it belongs after the
 * last Show and before other output to the terminal.
 */
#include "tools/romflash/progress_bar.h"

#include <cstdio>

#include "include/romwriter.h"

namespace romflash {
namespace {

constexpr int kWidth = 40;

const char *OperationName(uint8_t operation)
{
    switch (operation) {
    case UPDX_PROGRESS_BEGIN:
        return "begin";
    case UPDX_PROGRESS_ERASE:
        return "erase";
    case UPDX_PROGRESS_WRITE:
        return "write";
    case UPDX_PROGRESS_END:
        return "end";
    default:
        return "";
    }
}

} // namespace

ProgressBar::ProgressBar(bool enabled, int32_t total) : enabled_(enabled), total_(total) {}

std::string ProgressBar::Render(int32_t done, int32_t total, const HwaccProgressRecord &record)
{
    if (done < 0)
        done = 0;
    // Avoids a division by zero; with nothing to do the bar stands at 0%.
    if (total <= 0)
        total = 1;
    if (done > total)
        done = total;
    // Worked out in 64 bits, since done * 100 overflows 32 bits above 21,474,836. With 50 of 200
    // done, 10 of the 40 places are filled and the percentage is 25.
    const int filled = int(int64_t(done) * kWidth / total);
    const int percent = int(int64_t(done) * 100 / total);
    char text[128];
    std::snprintf(text, sizeof text, "[%s%s] %3d%%  %-5s 0x%08X", std::string(size_t(filled), '#').c_str(),
                  std::string(size_t(kWidth - filled), '.').c_str(), percent, OperationName(record.operation),
                  record.offset);
    return text;
}

void ProgressBar::Show(const HwaccProgressRecord &record, int32_t remaining)
{
    if (!enabled_)
        return;
    const int32_t done = total_ - remaining;
    const int percent = total_ > 0 ? int(int64_t(done) * 100 / total_) : 0;
    // Redraw on a new percent or a new kind of request, not on every block.
    if (percent == lastPercent_ && record.operation == lastOperation_)
        return;
    lastPercent_ = percent;
    lastOperation_ = record.operation;
    // The carriage return goes back to the start of the line. Render pads its fields to a fixed
    // width, so the new text covers the old one completely.
    std::fprintf(stderr, "\r%s", Render(done, total_, record).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish()
{
    if (drawn_)
        std::fprintf(stderr, "\n");
    // A second Finish prints nothing unless Show has drawn again.
    drawn_ = false;
}

} // namespace romflash
