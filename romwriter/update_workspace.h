// The update workspace of one exported call: the two read-only windows on
// the installed flash and the flash service's data buffer and command
// block.
#ifndef ROMWRITER_UPDATE_WORKSPACE_H
#define ROMWRITER_UPDATE_WORKSPACE_H

#include <stdint.h>

#include "romwriter/firmware_buffer.h"

struct UpdateWorkspace {
    FirmwareBuffer flashWindow; // the whole flash image
    FirmwareBuffer topWindow;   // the top megabyte but its last byte
    // The flash service's data buffer and command block, in that order.
    FirmwareBuffer flashService[2];

    FirmwareBuffer &DataBuffer() { return flashService[0]; }
    FirmwareBuffer &CommandBlock() { return flashService[1]; }
};

extern constinit UpdateWorkspace gWorkspace;

inline constexpr uint32_t kFlashDataBufferSize = 0x20000;
inline constexpr uint32_t kCommandBlockSize = 17;

// 0, or the code of the step that failed with everything acquired before
// it released again.
uint32_t OpenWorkspace();
void CloseWorkspace();

// The installed flash from its first byte, and its top-megabyte window.
inline const uint8_t *InstalledFlash()
{
    return gWorkspace.flashWindow.Bytes();
}
inline const uint8_t *InstalledTopMegabyte()
{
    return gWorkspace.topWindow.Bytes();
}

#endif
