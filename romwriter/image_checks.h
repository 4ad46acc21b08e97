// The checks an update flow makes before it touches the flash: the capsule
// stage (the host's capsule and the firmware's secure-flash service) and
// the board stage (the installed firmware's tag block and layout).
#ifndef ROMWRITER_IMAGE_CHECKS_H
#define ROMWRITER_IMAGE_CHECKS_H

#include <stdint.h>

// On success image is advanced to the flash image inside the capsule.
uint32_t CheckCapsule(uint8_t *&image);

enum class BoardVerdict : uint8_t { kGoOn, kEndEarly, kRefused };

// kRefused leaves the code in result.
BoardVerdict CheckBoard(uint32_t &result);

// The first tag block in the top-megabyte window, or null.
const uint8_t *FindTagBlock(const uint8_t *window, uint32_t length);

// Whether firmware volumes begin at the five offsets of this board.
bool FirmwareVolumeLayoutHolds(const uint8_t *flash);

#endif
