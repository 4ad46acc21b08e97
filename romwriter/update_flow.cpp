/*
 * Takes one capsule through the checks and then the flash steps: the counted regions in table
 * order, the SICF area after them, and last the errors the firmware reported, which decide the
 * result. A validation run writes its allowed regions without comparing them and stores a block
 * count for each. A later real run skips regions that already match and takes their stored counts
 * off UPDX_block_count.
 */
#include "romwriter/update_flow.h"

#include "include/romwriter.h"

#include "platform/byte_helpers.h"
#include "romwriter/board_identity.h"
#include "romwriter/board_io.h"
#include "romwriter/bsa_carry_over.h"
#include "romwriter/flash_regions.h"
#include "romwriter/flash_requests.h"
#include "romwriter/image_checks.h"
#include "romwriter/run_state.h"
#include "romwriter/sicf_merge.h"
#include "romwriter/status_text.h"
#include "romwriter/update_workspace.h"
#include "romwriter/variable_service.h"

namespace {

constexpr uint8_t kPostFlashStart = 0xF0;
constexpr uint8_t kPostFlashDone = 0xFF;

// Counts of regions 1 to 8; kept across calls, never reset.
constinit int32_t gRegionCounts[region::kCountedRegionCount] = {};

// count k <- the total minus counts 1 to k-1 as they stand now.
void StoreCount(uint8_t number)
{
    // Counts 1 to number-1 must be stored first: with a total of 100 and counts of 30 and 20,
    // region 3 gets 50. Numbers start at 1, since 0 would index before the array.
    int32_t count = UPDX_block_count;
    for (uint8_t k = 1; k < number; ++k)
        count -= gRegionCounts[k - 1];
    gRegionCounts[number - 1] = count;
}

// Whether the installed region equals the image's. The top-megabyte window
// ends one byte short of the flash, so its last byte is compared through
// the flash window.
bool InstalledRegionEquals(const uint8_t *image, const region::Part &part)
{
    const uint32_t topEnd = board::kTopWindowFlashOffset + board::kTopWindowSize;
    if (part.offset >= board::kTopWindowFlashOffset) {
        // A part inside the window gets its full size here and a zero-length second compare; one
        // reaching the end of the flash gets size - 1 here and one byte there. The subtraction is
        // unsigned, so a part must not start past topEnd.
        const uint32_t inWindow = part.offset + part.size <= topEnd ? part.size : topEnd - part.offset;
        if (CompareBytes(image + part.offset, InstalledTopMegabyte() + (part.offset - board::kTopWindowFlashOffset),
                         inWindow) != 0)
            return false;
        return CompareBytes(image + part.offset + inWindow, InstalledFlash() + part.offset + inWindow,
                            part.size - inWindow) == 0;
    }
    return CompareBytes(image + part.offset, InstalledFlash() + part.offset, part.size) == 0;
}

void WritePart(const uint8_t *image, const region::Part &part)
{
    PostCode(part.postCode);
    WriteRegion(part.offset, part.size, image + part.offset, false);
}

void WalkCountedRegion(const uint8_t *image, const region::CountedRegion &r)
{
    const bool validation = IsValidationRun();
    // FLAG_SKIP_MAIN_REGIONS shuts out a region unless its own allowedBy flag is set too; with
    // allowedBy 0 no flag can let it back in.
    const bool allowed = !HasFlag(FLAG_SKIP_MAIN_REGIONS) || (r.allowedBy != 0 && HasFlag(r.allowedBy));
    if (r.rule == region::Rule::kNvram) {
        if (!allowed)
            return;
        for (uint8_t i = 0; i < r.partCount; ++i)
            WritePart(image, r.parts[i]);
        StoreCount(r.number);
        DeliverProgress();
        return;
    }
    if (allowed && (validation || !InstalledRegionEquals(image, r.parts[0]))) {
        WritePart(image, r.parts[0]);
        if (validation)
            StoreCount(r.number);
    } else if (!validation) {
        // A real run skips a region that matches or is not allowed, so its remembered blocks leave
        // the total: 100 with a count of 20 becomes 80. If no validation run stored a count, it is
        // 0 and nothing changes.
        UPDX_block_count -= gRegionCounts[r.number - 1];
    }
    DeliverProgress();
}

void FlashSteps(uint8_t *image)
{
    const bool validation = IsValidationRun();
    PostCode(kPostFlashStart);
    FlashBegin();
    if (HasFlag(FLAG_CLEAR_NVRAM))
        FlashClearNvram();
    if (!validation && !HasFlag(FLAG_SKIP_MAIN_REGIONS)) {
        for (const region::Part &part : region::kNvramErase)
            EraseRegion(part.offset, part.size);
    }
    // This has to come before the walk, because the regions are written from the image and the
    // carried block must be in it by then.
    if (!HasFlag(FLAG_REWRITE_BSA_REGION))
        CarryBsaBlock(InstalledFlash() + region::kBsaRegion.offset, image + region::kBsaRegion.offset,
                      region::kBsaRegion.size);
    // Set before the counted regions are written and cleared only after FlashEnd, so a run cut off
    // in between leaves the mark in CMOS.
    WriteCmos(board_io::kCmosFlashInProgress, board_io::kFlashInProgressMark);

    for (const region::CountedRegion &r : region::kCountedRegions)
        WalkCountedRegion(image, r);

    if (HasFlag(FLAG_REWRITE_SICF_REGION)) {
        WritePart(image, region::kSicfRegion);
    } else if (MergeSicfAreaInPhysicalScratch(InstalledFlash() + region::kSicfArea.offset,
                                              image + region::kSicfArea.offset, region::kSicfArea.size)) {
        PostCode(region::kSicfArea.postCode);
        WriteRegion(region::kSicfArea.offset, region::kSicfArea.size, image + region::kSicfArea.offset, true);
    }
    // A validation run leaves its total standing; a real run ends with none left.
    if (!validation)
        UPDX_block_count = 0;
    FlashEnd();
    PostCode(kPostFlashDone);
    WriteCmos(board_io::kCmosFlashInProgress, 0);
}

} // namespace

int32_t RegionCount(uint32_t region)
{
    return region >= 1 && region <= region::kCountedRegionCount ? gRegionCounts[region - 1] : 0;
}

uint32_t RunUpdateFlow(uint8_t *capsule)
{
    uint8_t *image = capsule;
    uint32_t result = CheckCapsule(image);
    if (result != UPDX_RESULT_SUCCESS)
        return result;
    switch (CheckBoard(result)) {
    case BoardVerdict::kRefused:
        return result;
    case BoardVerdict::kEndEarly:
        return UPDX_RESULT_SUCCESS;
    case BoardVerdict::kGoOn:
        break;
    }
    ResetFlashErrors();
    FlashSteps(image);
    // An erase or write the firmware reported as failed leaves the flash in
    // an unknown state: the run does not report success.
    if (FlashErrorsReported()) {
        SetStatusText(StatusText::kUpdateFlashErrors);
        return UPDX_RESULT_FLASH_ERRORS;
    }
    SetStatusText(StatusText::kUpdateCompleted);
    // Reached only when no flash error was reported; the run still returns success whatever
    // becomes of this variable.
    if (!IsValidationRun() && HasFlag(FLAG_SET_FTM_ACTIVE))
        SetFtmActiveFlag();
    return UPDX_RESULT_SUCCESS;
}
