// A progress bar on standard error, driven by the progress records and the
// blocks still to be written (UPDX_block_count).
#ifndef TOOLS_ROMFLASH_PROGRESS_BAR_H
#define TOOLS_ROMFLASH_PROGRESS_BAR_H

#include <cstdint>
#include <string>

#include "include/hwacc.h"

namespace romflash {

class ProgressBar {
public:
    // enabled: draw at all (a terminal, and not --no-progress or --json).
    ProgressBar(bool enabled, int32_t total);
    void Show(const HwaccProgressRecord &record, int32_t remaining);
    void Finish();

    // The bar's text: "[#####.....]  50%  write 0x00830000".
    static std::string Render(int32_t done, int32_t total, const HwaccProgressRecord &record);

private:
    bool enabled_;
    int32_t total_;
    bool drawn_ = false;
    int lastPercent_ = -1;
    uint8_t lastOperation_ = 0;
};

} // namespace romflash

#endif
