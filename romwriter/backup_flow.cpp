/*
 * Copies the installed flash into the host's buffer between FlashBegin and FlashEnd, provided no
 * secure-flash policy is in force.
 */
#include "romwriter/backup_flow.h"

#include "include/romwriter.h"

#include "platform/byte_helpers.h"
#include "romwriter/board_identity.h"
#include "romwriter/flash_requests.h"
#include "romwriter/secure_flash.h"
#include "romwriter/status_text.h"
#include "romwriter/update_workspace.h"

uint32_t RunBackupFlow(uint8_t *buffer, uint32_t *size)
{
    // Set up front, so the size check below can return with just a code.
    SetStatusText(StatusText::kIncorrectBiosSize);
    // A host that passes no buffer or no size gets the size code.
    if (buffer == nullptr || size == nullptr || *size < board::kFlashSize)
        return UPDX_RESULT_FLASH_WINDOW;
    const uint32_t opened = OpenWorkspace();
    if (opened != UPDX_RESULT_SUCCESS)
        return opened;
    if (SecureFlashPolicyInForce()) {
        SetStatusText(StatusText::kBackupNotSupported);
        CloseWorkspace();
        return UPDX_RESULT_BACKUP_REFUSED;
    }
    // FlashBegin and FlashEnd reach the firmware through the workspace's command block, so both
    // must run before CloseWorkspace.
    FlashBegin();
    CopyBytes(buffer, InstalledFlash(), board::kFlashSize);
    *size = board::kFlashSize;
    FlashEnd();
    CloseWorkspace();
    SetStatusText(StatusText::kImageReadCompleted);
    return UPDX_RESULT_SUCCESS;
}
