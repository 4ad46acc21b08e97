// The exported data block with the identity of this build. The objects are
// reached by the host through their export names; the library itself reads
// only UPDX_caller_id and writes only UPDX_block_count and UPDX_message.
#include "include/romwriter.h"

#include "romwriter/exported.h"

#if ROMWRITER_WIDTH == 64
#define UPDX_MAJOR "08"
#define UPDX_MINOR "09"
#define UPDX_DATE "01/06/2023"
#elif ROMWRITER_WIDTH == 32
#define UPDX_MAJOR "04"
#define UPDX_MINOR "11"
#define UPDX_DATE "09/07/2022"
#else
#error "ROMWRITER_WIDTH must be 64 or 32"
#endif

extern "C" {
UPDX_EXPORT constinit char UPDX_mb[16] = "MODEL-TK77-B-R5";
UPDX_EXPORT constinit char UPDX_customer[8] = "ZENT";
UPDX_EXPORT constinit char UPDX_major_version[4] = UPDX_MAJOR;
UPDX_EXPORT constinit char UPDX_minor_version[4] = UPDX_MINOR;
UPDX_EXPORT constinit char UPDX_date[12] = UPDX_DATE;
UPDX_EXPORT constinit uint32_t UPDX_flash_size = UPDX_IMAGE_SIZE;
UPDX_EXPORT constinit uint32_t UPDX_caller_id = 0xFFFFFFFF;
UPDX_EXPORT constinit int32_t UPDX_systemflag = 6;
UPDX_EXPORT constinit char UPDX_Model_String[16] = "MODEL TK77-B R5";
UPDX_EXPORT constinit int32_t UPDX_pmbase = 0x1800;
UPDX_EXPORT constinit int32_t UPDX_A_S5_Pkg = 7;
UPDX_EXPORT constinit int32_t UPDX_logo = 1;
UPDX_EXPORT constinit uint8_t UPDX_product[4] = {};
UPDX_EXPORT constinit uint8_t UPDX_boot_block_version[4] = {};
UPDX_EXPORT constinit uint8_t UPDX_hardware_compatible_version[4] = {};
UPDX_EXPORT constinit int32_t UPDX_block_count = 0;
UPDX_EXPORT constinit char UPDX_message[128] = {};
}
