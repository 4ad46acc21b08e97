// The two graphics probes of the processor and regulator items, and the
// module byte that records whether the integrated graphics is in use.
#ifndef CHIPS_GRAPHICS_PROBE_H
#define CHIPS_GRAPHICS_PROBE_H

#include <stdint.h>

// 1 when the integrated graphics device is enabled and decodes VGA, else 0;
// written by DetectIntegratedGraphics (the items pass it), 0 at load.
extern uint8_t IGD_OR_OGD;

inline constexpr uint16_t kIntelVendorId = 0x8086;

// Host bridge registers 0x50 and 0x54 (traced): 1 when bit 1 of the first
// is 0 and bit 4 of the second is 1. A failed read counts as 0.
void DetectIntegratedGraphics(uint8_t *result);

// The vendor id of PCI device 0:2.0 (traced); 0 when the read failed.
void ReadGraphicsVendorId(uint16_t *vendorId);

#endif
