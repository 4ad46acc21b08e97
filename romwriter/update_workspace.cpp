#include "romwriter/update_workspace.h"

#include "include/romwriter.h"

#include "romwriter/board_identity.h"
#include "romwriter/secure_flash.h"
#include "romwriter/status_text.h"

constinit UpdateWorkspace gWorkspace = {};

namespace {

// Offsets in the "ASFH" descriptor, and sizes.
constexpr BufferRow kFlashServiceBuffers[] = {
    {8, kFlashDataBufferSize},
    {12, kCommandBlockSize},
};

// The code of each step: an address of 0, a failed mapping.
constexpr uint32_t kAddressResults[] = {UPDX_RESULT_DATA_BUFFER_ADDRESS, UPDX_RESULT_COMMAND_BLOCK_ADDRESS};
constexpr uint32_t kMappingResults[] = {UPDX_RESULT_DATA_BUFFER_MAPPING, UPDX_RESULT_COMMAND_BLOCK_MAPPING};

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

    const BufferSetResult taken = TakeBuffers(SecureFlashDescriptor(), kFlashServiceBuffers, gWorkspace.flashService);
    switch (taken.step) {
    case BufferSetResult::Step::kAddress:
        return kAddressResults[taken.index];
    case BufferSetResult::Step::kMapping:
        return kMappingResults[taken.index];
    case BufferSetResult::Step::kDone:
        break;
    }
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
    gWorkspace.CommandBlock().Release();
    gWorkspace.DataBuffer().Release();
    gWorkspace.topWindow.Release();
    gWorkspace.flashWindow.Release();
}
