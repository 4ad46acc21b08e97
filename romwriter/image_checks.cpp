#include "romwriter/image_checks.h"

#include "include/romwriter.h"

#include "platform/acpi.h"
#include "platform/byte_helpers.h"
#include "romwriter/board_identity.h"
#include "romwriter/caller_kind.h"
#include "platform/little_endian.h"
#include "romwriter/run_state.h"
#include "romwriter/secure_flash.h"
#include "romwriter/status_text.h"
#include "romwriter/update_workspace.h"

namespace {

// {4A3CA68B-7723-48FB-803D-578CC1FEC44D} in the UEFI byte layout.
constexpr uint8_t kCapsuleGuid[16] = {0x8B, 0xA6, 0x3C, 0x4A, 0x23, 0x77, 0xFB, 0x48,
                                      0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D};
constexpr uint32_t kCapsuleHeaderSize = 0x1000;
constexpr uint32_t kHeaderSizeOffset = 16;
constexpr uint32_t kCapsuleSizeOffset = 24;
constexpr uint32_t kImageOffsetOffset = 28;

constexpr char16_t kTagText[] = u"$BOOTEFI$";
// The field offsets count from the address FindTagBlock returns, not from the start of the window.
constexpr uint32_t kTagRefusalOffset = 11;
constexpr uint32_t kTagModelOffset = 14;
constexpr uint32_t kTagCustomerOffset = 74;
constexpr uint32_t kTagProjectOffset = 106;

// Firmware volumes of this board; "_FVH" stands at offset 40 of each.
constexpr uint32_t kFirmwareVolumes[] = {0x800000, 0xA90000, 0xAD0000, 0x1700000, 0x14D0000};
constexpr uint32_t kVolumeSignatureOffset = 40;
constexpr uint8_t kVolumeSignature[4] = {'_', 'F', 'V', 'H'};

// 0 when text equals expected up to and including the terminator, else
// the position of the first difference plus one. Reads text no further
// than limit bytes.
uint32_t CompareText(const uint8_t *text, uint32_t limit, const char *expected)
{
    for (uint32_t i = 0;; ++i) {
        // The limit is tested before the byte is read. With "AB" expected, a text "ABC" gives 3
        // because the terminator is compared too, and a limit of 2 gives 3 because the terminator
        // is cut off.
        if (i >= limit)
            return i + 1;
        if (text[i] != uint8_t(expected[i]))
            return i + 1;
        if (expected[i] == 0)
            return 0;
    }
}

bool Verify(Verification verification, uint32_t flags)
{
    switch (verification) {
    case Verification::kNone:
        return true;
    case Verification::kWithFlags:
        return VerifyCapsule(flags, UPDX_CAPSULE_SIZE);
    case Verification::kWithLibraryFlash:
        return VerifyCapsule(flags | FLAG_LIBRARY_FLASH, UPDX_CAPSULE_SIZE);
    }
    // A value outside the enumerators counts as a failed verification.
    return false;
}

} // namespace

uint32_t CheckCapsule(uint8_t *&image)
{
    // Set first because the policy refusal returns without a text of its own. It also stands after
    // success, so CheckBoard's identity and layout refusals show it.
    SetStatusText(StatusText::kIntegrityCheckFailed);
    if (!SecureFlashPolicyInForce())
        return UPDX_RESULT_SECURITY_REFUSED;
    // The null test must stay first, since the other two read through the pointer.
    if (image == nullptr || CompareBytes(image, kCapsuleGuid, sizeof kCapsuleGuid) != 0 ||
        LoadU32(image + kHeaderSizeOffset) != kCapsuleHeaderSize) {
        SetStatusText(StatusText::kFileFormatIncorrect);
        return UPDX_RESULT_NOT_A_CAPSULE;
    }
    if (LoadU32(image + kCapsuleSizeOffset) != UPDX_CAPSULE_SIZE) {
        SetStatusText(StatusText::kSecureLoadFailed);
        return UPDX_RESULT_CAPSULE_NOT_LOADED;
    }
    // The flows read and change the whole image at this offset: it must lie
    // inside the capsule file.
    const uint32_t imageOffset = LoadU16(image + kImageOffsetOffset);
    // The field has 16 bits, so it adds at most 0xFFFF. An image that ends exactly at the
    // capsule's end still passes.
    if (imageOffset + board::kFlashSize > UPDX_CAPSULE_SIZE) {
        SetStatusText(StatusText::kBadImageOffset);
        return UPDX_RESULT_BAD_IMAGE_OFFSET;
    }
    const bool validation = IsValidationRun();
    // The load comes before the verification because the verify request carries a size but no
    // address. It needs the capsule's start, so image is advanced only at the end.
    if (validation && !LoadCapsule(image, UPDX_CAPSULE_SIZE)) {
        SetStatusText(StatusText::kSecureLoadFailed);
        return UPDX_RESULT_CAPSULE_NOT_LOADED;
    }
    const RunRule rule = RunRuleOf(gRunState.flags, ClassifyCaller(UPDX_caller_id), validation);
    if (!Verify(rule.verification, gRunState.flags)) {
        SetStatusText(StatusText::kSecurityVerificationFailed);
        return UPDX_RESULT_SECURITY_REFUSED;
    }
    image += imageOffset;
    return UPDX_RESULT_SUCCESS;
}

const uint8_t *FindTagBlock(const uint8_t *window, uint32_t length)
{
    const int32_t at = FindPattern(window, length, kTagText);
    return at < 0 ? nullptr : window + at;
}

bool FirmwareVolumeLayoutHolds(const uint8_t *flash)
{
    for (uint32_t volume : kFirmwareVolumes) {
        // For the first volume the four bytes compared begin at 0x800000 + 40 = 0x800028.
        if (CompareBytes(flash + volume + kVolumeSignatureOffset, kVolumeSignature, sizeof kVolumeSignature) != 0)
            return false;
    }
    return true;
}

BoardVerdict CheckBoard(uint32_t &result)
{
    const bool validation = IsValidationRun();
    // In an update run, a caller whose rule does not flash stops here, with result left untouched.
    if (!validation && !RunRuleOf(gRunState.flags, ClassifyCaller(UPDX_caller_id), false).updateFlashes)
        return BoardVerdict::kEndEarly;

    // The tag block must exist even under FLAG_SKIP_BOARD_CHECK, which skips only the tests of its
    // fields and of the layout.
    const uint8_t *tag = FindTagBlock(InstalledTopMegabyte(), board::kTopWindowSize);
    if (tag == nullptr) {
        result = UPDX_RESULT_NO_TAG_BLOCK;
        return BoardVerdict::kRefused;
    }
    // The fields read lie within the window; a tag block too close to its
    // end has its fields cut off there.
    const uint32_t room = uint32_t(InstalledTopMegabyte() + board::kTopWindowSize - tag);
    const bool checkBoard = !HasFlag(FLAG_SKIP_BOARD_CHECK);
    // The project test must stay first: it proves that room reaches past offset 106, so the
    // unsigned subtractions of 14 and 74 in the later tests cannot wrap.
    if (checkBoard) {
        if (room < kTagProjectOffset + board::kProjectIdLength ||
            CompareBytes(tag + kTagProjectOffset, board::kProjectId, board::kProjectIdLength) != 0)
            result = UPDX_RESULT_WRONG_PROJECT;
        else if (CompareText(tag + kTagModelOffset, room - kTagModelOffset, board::kModel) != 0)
            result = UPDX_RESULT_WRONG_MODEL;
        else if (CompareText(tag + kTagCustomerOffset, room - kTagCustomerOffset, board::kCustomer) != 0)
            result = UPDX_RESULT_WRONG_CUSTOMER;
        else if (HasFlag(FLAG_SKIP_MAIN_REGIONS) && !HasFlag(FLAG_SKIP_LAYOUT_CHECK) &&
                 !FirmwareVolumeLayoutHolds(InstalledFlash()))
            result = UPDX_RESULT_WRONG_LAYOUT;
        else
            result = UPDX_RESULT_SUCCESS;
        if (result != UPDX_RESULT_SUCCESS)
            return BoardVerdict::kRefused;
    }
    // Set only after the identity tests, so their refusals keep the earlier text. It also stands
    // after kGoOn until a later step replaces it.
    SetStatusText(StatusText::kImageOutdated);
    if (checkBoard && (room <= kTagRefusalOffset || tag[kTagRefusalOffset] != 0)) {
        result = UPDX_RESULT_UPDATE_REFUSED;
        return BoardVerdict::kRefused;
    }
    result = UPDX_RESULT_SUCCESS;
    return BoardVerdict::kGoOn;
}
