// The update flow behind UPDX_update_bios_firmware (a validation run when
// the stored flags word has FLAG_VALIDATE_ONLY): the checks, then the
// flash region by region. Runs inside an open update workspace.
#ifndef ROMWRITER_UPDATE_FLOW_H
#define ROMWRITER_UPDATE_FLOW_H

#include <stdint.h>

uint32_t RunUpdateFlow(uint8_t *capsule);

// The remembered block counts of regions 1 to 8 (index 0 is region 1).
int32_t RegionCount(uint32_t region);

#endif
