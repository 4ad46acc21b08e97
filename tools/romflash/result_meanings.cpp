#include "tools/romflash/result_meanings.h"

#include <cstdio>

#include "include/romwriter.h"

namespace romflash {
namespace {

// One row of the table; text points to a string literal, so it stays valid for the whole run.
struct Meaning {
    uint32_t code;
    const char *text;
};

// ResultMeaning searches by code, so the order of the rows has no effect on the result, and with
// two rows for one code the first would win. The texts are phrases without a capital or a full
// stop, so that they can follow other words in a message. A code without a row still gets an
// answer, but only the general one.
constexpr Meaning kMeanings[] = {
    {UPDX_RESULT_SUCCESS, "success"},
    {UPDX_RESULT_WRONG_PROJECT, "the installed firmware's tag block carries another project id"},
    {UPDX_RESULT_WRONG_MODEL, "the installed firmware's tag block carries another board model"},
    {UPDX_RESULT_WRONG_CUSTOMER, "the installed firmware's tag block carries another customer"},
    {UPDX_RESULT_UPDATE_REFUSED, "the installed firmware's tag block refuses the update"},
    {UPDX_RESULT_WRONG_LAYOUT, "the installed flash does not have the expected firmware-volume layout"},
    {UPDX_RESULT_NO_TAG_BLOCK, "no tag block in the top megabyte of the installed flash"},
    {UPDX_RESULT_FLASH_WINDOW, "the backup buffer is too small, or the flash window cannot be mapped"},
    {UPDX_RESULT_TOP_WINDOW, "the caller id is refused, or the top-megabyte window cannot be mapped"},
    {UPDX_RESULT_SECURE_FLASH_SETUP, "the secure-flash service buffers cannot be set up"},
    {UPDX_RESULT_DATA_BUFFER_ADDRESS, "the flash-service data buffer has no physical address"},
    {UPDX_RESULT_COMMAND_BLOCK_ADDRESS, "the flash command block has no physical address"},
    {UPDX_RESULT_DATA_BUFFER_MAPPING, "the flash-service data buffer cannot be mapped"},
    {UPDX_RESULT_COMMAND_BLOCK_MAPPING, "the flash command block cannot be mapped"},
    {UPDX_RESULT_NOT_A_CAPSULE, "the image is not a capsule of the expected kind"},
    {UPDX_RESULT_CAPSULE_NOT_LOADED, "the capsule has the wrong size or the firmware did not take it"},
    {UPDX_RESULT_SECURITY_REFUSED, "the firmware offers no secure-flash policy, or it refused verification"},
    {UPDX_RESULT_BACKUP_REFUSED, "reading the flash back is refused under a secure-flash policy"},
    {UPDX_RESULT_BAD_IMAGE_OFFSET, "the capsule's image offset puts the flash image outside the capsule"},
    {UPDX_RESULT_FLASH_ERRORS, "the firmware reported erase or write errors: the flash may be partly written"},
};

} // namespace

std::string ResultMeaning(uint32_t code)
{
    for (const Meaning &m : kMeanings) {
        if (m.code == code)
            return m.text;
    }
    // Reached by a code that has no row; the caller gets text in any case, never an empty string.
    return "an unknown result code";
}

std::string RealMachineHint(uint32_t code)
{
    constexpr uint32_t kNoPhysicalMemory[] = {UPDX_RESULT_SECURE_FLASH_SETUP, UPDX_RESULT_DATA_BUFFER_ADDRESS,
                                              UPDX_RESULT_COMMAND_BLOCK_ADDRESS};
    for (uint32_t c : kNoPhysicalMemory) {
        if (c == code)
            return "; on the real machine the firmware's buffers come from a 2 MiB huge page below 4 GiB: "
                   "reserve some (sudo sysctl vm.nr_hugepages=4) and run as root";
    }
    return "";
}

std::string Hex32(uint32_t value)
{
    // The result takes 10 characters and the terminating zero, so 16 bytes are enough. Leading
    // zeros are kept: 0x830000 becomes "0x00830000".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

} // namespace romflash
