/*
 * Opens and closes the one shared set of mappings and buffers that an update runs in. Opening
 * stops at the first step that fails, closes what was already taken and returns that step's own
 * code.
 */
#include "romwriter/update_workspace.h"

#include "include/romwriter.h"

#include "romwriter/board_identity.h"
#include "romwriter/secure_flash.h"
#include "romwriter/status_text.h"

constinit UpdateWorkspace gWorkspace = {};

namespace {

uint32_t Acquire()
{
    gWorkspace.flashWindow.Take(board::kFlashBase);
    if (!gWorkspace.flashWindow.Map(board::kFlashSize))
        return UPDX_RESULT_FLASH_WINDOW;
    gWorkspace.topWindow.Take(board::kTopWindowBase);
    if (!gWorkspace.topWindow.Map(board::kTopWindowSize))
        return UPDX_RESULT_TOP_WINDOW;
    if (!SetUpSecureFlash())
        return UPDX_RESULT_SECURE_FLASH_SETUP;

    if (HasSecureFlashDescriptor()) {
        gWorkspace.dataBuffer.Take(DescriptorFlashDataBuffer());
        gWorkspace.commandBlock.Take(DescriptorFlashCommandBlock());
    } else {
        gWorkspace.dataBuffer.Allocate(kFlashDataBufferSize);
        gWorkspace.commandBlock.Allocate(kCommandBlockSize);
    }
    // A zero address here can come from either branch: the descriptor's own value or an allocation
    // that failed.
    if (gWorkspace.dataBuffer.Physical() == 0)
        return UPDX_RESULT_DATA_BUFFER_ADDRESS;
    if (gWorkspace.commandBlock.Physical() == 0)
        return UPDX_RESULT_COMMAND_BLOCK_ADDRESS;
    if (!gWorkspace.dataBuffer.Map(kFlashDataBufferSize))
        return UPDX_RESULT_DATA_BUFFER_MAPPING;
    if (!gWorkspace.commandBlock.Map(kCommandBlockSize))
        return UPDX_RESULT_COMMAND_BLOCK_MAPPING;
    return UPDX_RESULT_SUCCESS;
}

} // namespace

uint32_t OpenWorkspace()
{
    // Set before the first step so that each failure leaves this text; a successful opening leaves
    // it too, until something later replaces it.
    SetStatusText(StatusText::kDriverShellError);
    const uint32_t result = Acquire();
    if (result != UPDX_RESULT_SUCCESS)
        CloseWorkspace();
    return result;
}

void CloseWorkspace()
{
    // This also runs after a partial opening, so Release must accept members that were never
    // taken. The secure-flash buffers are not released here.
    gWorkspace.commandBlock.Release();
    gWorkspace.dataBuffer.Release();
    gWorkspace.topWindow.Release();
    gWorkspace.flashWindow.Release();
}
