/* Firmware update library (libromwriter64.so, libromwriter32.so): the
 * exports and the exported data block as a host sees them. C calling
 * convention; pointers and the callback value are the process's width. */
#ifndef ROMWRITER_H
#define ROMWRITER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: 0 for success, 0x8000xxxx for failures. */
#define UPDX_RESULT_SUCCESS 0x00000000u
#define UPDX_RESULT_WRONG_PROJECT 0x80000001u
#define UPDX_RESULT_WRONG_MODEL 0x80000002u
#define UPDX_RESULT_WRONG_CUSTOMER 0x80000004u
#define UPDX_RESULT_UPDATE_REFUSED 0x80000005u
#define UPDX_RESULT_WRONG_LAYOUT 0x80000009u
#define UPDX_RESULT_NO_TAG_BLOCK 0x80000010u
#define UPDX_RESULT_FLASH_WINDOW 0x80000021u
#define UPDX_RESULT_TOP_WINDOW 0x80000022u
#define UPDX_RESULT_SECURE_FLASH_SETUP 0x80000023u
#define UPDX_RESULT_DATA_BUFFER_ADDRESS 0x80000024u
#define UPDX_RESULT_COMMAND_BLOCK_ADDRESS 0x80000025u
#define UPDX_RESULT_DATA_BUFFER_MAPPING 0x80000026u
#define UPDX_RESULT_COMMAND_BLOCK_MAPPING 0x80000027u
#define UPDX_RESULT_NOT_A_CAPSULE 0x80001000u
#define UPDX_RESULT_CAPSULE_NOT_LOADED 0x80001001u
#define UPDX_RESULT_SECURITY_REFUSED 0x80001002u
#define UPDX_RESULT_BACKUP_REFUSED 0x80001004u
/* The capsule header's image offset puts the flash image outside the
 * capsule file. */
#define UPDX_RESULT_BAD_IMAGE_OFFSET 0x80001005u
/* The update ran to its end but the firmware reported erase or write
 * errors: the flash may hold a partly written image. */
#define UPDX_RESULT_FLASH_ERRORS 0x80001006u

/* Low 16 bits of UPDX_caller_id by caller kind. */
#define UPDX_CALLER_KIND_A 0x0101u
#define UPDX_CALLER_KIND_B 0x0200u
#define UPDX_CALLER_KIND_C 0x0300u
/* Kind D: byte 1 is 0x01 and the value is not 0x0101 (0x0100 is one). */
#define UPDX_CALLER_KIND_D 0x0100u

/* Flags word of UPDX_update_bios_firmware and UPDX_check_bios_image. */
#define FLAG_VALIDATE_ONLY 0x80000000u
#define FLAG_SET_FTM_ACTIVE 0x8000u
#define FLAG_SKIP_LAYOUT_CHECK 0x2000u
#define FLAG_REWRITE_BSA_REGION 0x1000u
#define FLAG_CLEAR_NVRAM 0x800u
#define FLAG_REWRITE_SICF_REGION 0x400u
#define FLAG_SKIP_MAIN_REGIONS 0x100u
#define FLAG_LIBRARY_FLASH 0x10u
#define FLAG_SKIP_BOARD_CHECK 0x8u

/* Progress record operations (HwaccProgressRecord.operation). */
#define UPDX_PROGRESS_BEGIN 0x20u
#define UPDX_PROGRESS_ERASE 0x22u
#define UPDX_PROGRESS_WRITE 0x23u
#define UPDX_PROGRESS_END 0x24u

/* Sizes of the flash image and of the capsule file that holds it. */
#define UPDX_IMAGE_SIZE 0x1800000u
#define UPDX_CAPSULE_SIZE 0x1801000u

/* Exported data block. Texts are ASCII, zero-padded to their width. */
extern char UPDX_mb[16];
extern char UPDX_customer[8];
extern char UPDX_major_version[4];
extern char UPDX_minor_version[4];
extern char UPDX_date[12];
extern uint32_t UPDX_flash_size;
extern uint32_t UPDX_caller_id;
extern int32_t UPDX_systemflag;
extern char UPDX_Model_String[16];
extern int32_t UPDX_pmbase;
extern int32_t UPDX_A_S5_Pkg;
extern int32_t UPDX_logo;
extern uint8_t UPDX_product[4];
extern uint8_t UPDX_boot_block_version[4];
extern uint8_t UPDX_hardware_compatible_version[4];
extern int32_t UPDX_block_count;
extern char UPDX_message[128];

/* image: the whole capsule file (at least UPDX_CAPSULE_SIZE bytes,
 * writable: the flows change it in place). Each validation needs a fresh
 * copy of the capsule file: a second check of a buffer that was already
 * checked fails. The update run takes the buffer its validation left.
 * callback: handed to SEG32_CALLBACK with every progress record, 0 for
 * none. */
uint32_t UPDX_check_bios_image(uint8_t *image, uintptr_t callback, uint32_t flags);
uint32_t UPDX_update_bios_firmware(uint8_t *image, uintptr_t callback, uint32_t flags);
/* size: the buffer's size on entry, UPDX_IMAGE_SIZE on success. */
uint32_t UPDX_get_bios_image(uint8_t *buffer, uint32_t *size);
/* Always 1. */
uint32_t UPDX_check_bios_sw_version(void);

typedef uint32_t (*UpdxCheckBiosImage)(uint8_t *image, uintptr_t callback, uint32_t flags);
typedef uint32_t (*UpdxUpdateBiosFirmware)(uint8_t *image, uintptr_t callback, uint32_t flags);
typedef uint32_t (*UpdxGetBiosImage)(uint8_t *buffer, uint32_t *size);
typedef uint32_t (*UpdxCheckBiosSwVersion)(void);

#ifdef __cplusplus
}
#endif

#endif
