#include "romwriter/flash_requests.h"

#include "include/romwriter.h"

#include "platform/byte_helpers.h"
#include "romwriter/board_identity.h"
#include "romwriter/board_io.h"
#include "platform/little_endian.h"
#include "romwriter/run_state.h"
#include "romwriter/update_workspace.h"

namespace {

constexpr uint8_t kSmiBegin = 0x20;
constexpr uint8_t kSmiClearNvram = 0x21;
constexpr uint8_t kSmiErase = 0x22;
constexpr uint8_t kSmiWrite = 0x23;
constexpr uint8_t kSmiEnd = 0x24;

constexpr uint8_t kPostEraseFailed = 0xCC;
constexpr uint8_t kPostWriteFailed = 0xDD;

constexpr uint32_t kMergedBlock = 0x80000000;
constexpr uint32_t kCommandStatusOffset = 16;
constexpr char kClearNvramText[] = "ClearNV";

// Each request fills some fields; the others keep what the last one left.
constinit HwaccProgressRecord gProgress = {};
// Sticky: a later good request does not clear it, only ResetFlashErrors does.
constinit bool gFlashErrors = false;

// Begin, clear NVRAM and end go with the command block as it stands.
void Send(uint8_t value)
{
    HwaccRegisterImage registers = {};
    registers.word[1] = gWorkspace.CommandBlock().Physical32();
    RaiseServiceSmi(value, registers);
}

void FillCommand(uint32_t second, uint32_t flashOffset, uint32_t length)
{
    uint8_t *block = gWorkspace.CommandBlock().Bytes();
    StoreU32(block + 0, gWorkspace.DataBuffer().Physical32());
    StoreU32(block + 4, second);
    StoreU32(block + 8, flashOffset);
    StoreU32(block + 12, length);
}

// An erase or write fills the whole block, its status byte too: the byte is
// then the firmware's answer to this request only, so a byte left by an
// earlier request cannot fail a good one.
void FillBlockCommand(uint32_t second, uint32_t flashOffset, uint32_t length)
{
    FillCommand(second, flashOffset, length);
    gWorkspace.CommandBlock().Bytes()[kCommandStatusOffset] = 0;
}

bool CommandFailed()
{
    return gWorkspace.CommandBlock().Bytes()[kCommandStatusOffset] != 0;
}

} // namespace

void DeliverProgress()
{
    if (gRunState.callback != 0)
        SEG32_CALLBACK(gRunState.callback, gProgress);
}

// Complements the wrapping sum of the 32-bit words: words 1 and 2 sum to 3 and give 0xFFFFFFFC. Up
// to three trailing bytes are not counted.
uint32_t BlockChecksum(const uint8_t *block, uint32_t length)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length / 4; ++i)
        sum += LoadU32(block + 4 * i);
    return ~sum;
}

bool FlashErrorsReported()
{
    return gFlashErrors;
}

void ResetFlashErrors()
{
    gFlashErrors = false;
}

void FlashBegin()
{
    if (IsValidationRun())
        return;
    gProgress.dataBuffer = gWorkspace.DataBuffer().Physical32();
    gProgress.operation = UPDX_PROGRESS_BEGIN;
    Send(kSmiBegin);
    DeliverProgress();
}

void FlashClearNvram()
{
    CopyBytes(gWorkspace.DataBuffer().Bytes(), kClearNvramText, sizeof kClearNvramText);
    FillCommand(0, 0, 0);
    Send(kSmiClearNvram);
}

void FlashEraseBlock(uint32_t flashOffset, uint32_t length)
{
    if (IsValidationRun())
        return;
    gProgress.offset = flashOffset;
    gProgress.length = length;
    gProgress.operation = UPDX_PROGRESS_ERASE;
    DeliverProgress();
    FillBlockCommand(0, flashOffset, length);
    WriteTraceByte(kSmiErase);
    Send(kSmiErase);
    if (CommandFailed()) {
        gFlashErrors = true;
        PostCode(kPostEraseFailed);
    }
}

void FlashWriteBlock(uint32_t flashOffset, uint32_t length, const uint8_t *source, bool merged)
{
    if (IsValidationRun()) {
        ++UPDX_block_count;
        return;
    }
    --UPDX_block_count;
    gProgress.offset = flashOffset;
    gProgress.length = length;
    CopyBytes(gWorkspace.DataBuffer().Bytes(), source, length);
    gProgress.checksum = BlockChecksum(gWorkspace.DataBuffer().Bytes(), length);
    gProgress.operation = UPDX_PROGRESS_WRITE;
    DeliverProgress();
    FillBlockCommand(merged ? kMergedBlock : 0, flashOffset, length);
    WriteTraceByte(kSmiWrite);
    Send(kSmiWrite);
    if (CommandFailed()) {
        gFlashErrors = true;
        PostCode(kPostWriteFailed);
    }
}

void FlashEnd()
{
    WriteCmos(board_io::kCmosFlashEnd, 0);
    if (IsValidationRun())
        return;
    gProgress.dataBuffer = gWorkspace.DataBuffer().Physical32();
    gProgress.operation = UPDX_PROGRESS_END;
    DeliverProgress();
    Send(kSmiEnd);
}

void WriteRegion(uint32_t flashOffset, uint32_t length, const uint8_t *source, bool merged)
{
    for (uint32_t done = 0; done < length; done += board::kBlockSize) {
        // The last block shrinks to what is left: length 0x1800 gives blocks of 0x1000 and 0x800.
        const uint32_t block = length - done < board::kBlockSize ? length - done : board::kBlockSize;
        // A failed erase does not end the loop; callers learn of it through FlashErrorsReported.
        FlashEraseBlock(flashOffset + done, block);
        FlashWriteBlock(flashOffset + done, block, source + done, merged);
    }
}

void EraseRegion(uint32_t flashOffset, uint32_t length)
{
    for (uint32_t done = 0; done < length; done += board::kBlockSize) {
        const uint32_t block = length - done < board::kBlockSize ? length - done : board::kBlockSize;
        FlashEraseBlock(flashOffset + done, block);
    }
}
