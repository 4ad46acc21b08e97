/*
 * Turns a StatusText value into its fixed message and copies it into the host-visible
 * UPDX_message. The enumerator is used directly as the table index, which a compile-time check of
 * the row order supports. The copy is cut to the size of UPDX_message and is terminated in either
 * case.
 */
#include "romwriter/status_text.h"

#include "include/romwriter.h"

namespace {

struct StatusTextRow {
    StatusText text;
    const char *chars;
};

// Several texts end in a blank, and one spells "sucessfully": the host
// shows them as they are.
constexpr StatusTextRow kStatusTexts[] = {
    {StatusText::kDriverShellError, "Driver shell error."},
    {StatusText::kIntegrityCheckFailed, "Image integrity check failed."},
    {StatusText::kFileFormatIncorrect,
     "The file format is not correct. Ensure that the filename extension is .CAP."},
    {StatusText::kSecureLoadFailed, "Failed to securely load BIOS."},
    {StatusText::kSecurityVerificationFailed, "Security verification failed."},
    {StatusText::kImageOutdated, "Image outdated. "},
    {StatusText::kUpdateCompleted, "BIOS update successfully completed. "},
    {StatusText::kValidationCompleted, "Image validation sucessfully completed. "},
    {StatusText::kIncorrectBiosSize, "Incorrect bios size in DMI."},
    {StatusText::kBackupNotSupported, "BIOS backup is not supported due to security policy."},
    {StatusText::kImageReadCompleted, "Image read successfully completed."},
    {StatusText::kBadImageOffset, "The image offset in the capsule header is not valid."},
    {StatusText::kUpdateFlashErrors, "BIOS update failed: the firmware reported flash errors. "},
};

// Compares each row's enumerator with its position, so a row inserted in the wrong place stops the
// build instead of shifting the messages after it.
constexpr bool TableInOrder()
{
    for (unsigned i = 0; i < sizeof kStatusTexts / sizeof kStatusTexts[0]; ++i) {
        if (static_cast<unsigned>(kStatusTexts[i].text) != i)
            return false;
    }
    return true;
}
static_assert(TableInOrder(), "the status text table is indexed by StatusText");

} // namespace

const char *StatusTextOf(StatusText text)
{
    // There is no range check here, so text must be one of the enumerators that has a row.
    return kStatusTexts[static_cast<unsigned>(text)].chars;
}

void SetStatusText(StatusText text)
{
    const char *chars = StatusTextOf(text);
    uint32_t i = 0;
    // The i + 1 keeps the last byte free for the terminator. "Image outdated. " has 16 characters,
    // so its terminator lands at index 16.
    for (; chars[i] != 0 && i + 1 < sizeof UPDX_message; ++i)
        UPDX_message[i] = chars[i];
    UPDX_message[i] = 0;
}
