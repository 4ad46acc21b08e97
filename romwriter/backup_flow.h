// The backup flow behind UPDX_get_bios_image: the installed flash read
// back, unless a secure-flash policy forbids it.
#ifndef ROMWRITER_BACKUP_FLOW_H
#define ROMWRITER_BACKUP_FLOW_H

#include <stdint.h>

uint32_t RunBackupFlow(uint8_t *buffer, uint32_t *size);

#endif
