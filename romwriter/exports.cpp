// The four exported functions.
#include "include/romwriter.h"

#include "romwriter/backup_flow.h"
#include "romwriter/caller_kind.h"
#include "romwriter/exported.h"
#include "romwriter/run_state.h"
#include "romwriter/status_text.h"
#include "romwriter/update_flow.h"
#include "romwriter/update_workspace.h"

extern "C" {

UPDX_EXPORT uint32_t UPDX_update_bios_firmware(uint8_t *image, uintptr_t callback, uint32_t flags)
{
    // A caller id of 0 discards the flags. A check cannot lose FLAG_VALIDATE_ONLY this way,
    // because CheckAcceptsCaller refuses id 0.
    gRunState.flags = UPDX_caller_id == 0 ? 0 : flags;
    gRunState.callback = callback;
    const uint32_t opened = OpenWorkspace();
    if (opened != UPDX_RESULT_SUCCESS)
        return opened;
    const uint32_t result = RunUpdateFlow(image);
    CloseWorkspace();
    return result;
}

UPDX_EXPORT uint32_t UPDX_check_bios_image(uint8_t *image, uintptr_t callback, uint32_t flags)
{
    // FlashWriteBlock counts up from here in a validation run, and counts down in an update run.
    UPDX_block_count = 0;
    if (!CheckAcceptsCaller(UPDX_caller_id))
        return UPDX_RESULT_TOP_WINDOW;
    // A check is the update path itself with one more flag, so both share the same workspace
    // handling.
    const uint32_t result = UPDX_update_bios_firmware(image, callback, flags | FLAG_VALIDATE_ONLY);
    // On failure the status text stays as the run left it.
    if (result == UPDX_RESULT_SUCCESS)
        SetStatusText(StatusText::kValidationCompleted);
    return result;
}

UPDX_EXPORT uint32_t UPDX_get_bios_image(uint8_t *buffer, uint32_t *size)
{
    return RunBackupFlow(buffer, size);
}

UPDX_EXPORT uint32_t UPDX_check_bios_sw_version(void)
{
    return 1;
}
}
