// The board this library is built for: the identity the installed
// firmware's tag block must carry, and the flash it updates.
#ifndef ROMWRITER_BOARD_IDENTITY_H
#define ROMWRITER_BOARD_IDENTITY_H

#include <stdint.h>

namespace board {
// Compared up to and including their terminators.
inline constexpr char kModel[] = "MODEL-TK77-B-R5";
inline constexpr char kCustomer[] = "ZENT";
// Five bytes compared, nothing after them.
inline constexpr char kProjectId[] = "Q7R42";
inline constexpr uint32_t kProjectIdLength = 5;

inline constexpr uint32_t kFlashSize = 0x1800000;
inline constexpr uintptr_t kFlashBase = 0xFE800000;
// The top megabyte, as the chipset also decodes it; mapped one byte short.
inline constexpr uintptr_t kTopWindowBase = 0xFFF00000;
inline constexpr uint32_t kTopWindowSize = 0xFFFFF;
inline constexpr uint32_t kTopWindowFlashOffset = 0x1700000;
inline constexpr uint32_t kBlockSize = 4096;
} // namespace board

#endif
