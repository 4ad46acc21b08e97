// The status texts in UPDX_message: exact texts, and a shorter text
// leaving the tail of a longer one behind its terminator.
#include "romwriter/status_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/romwriter.h"

#include "tests/support/fresh_process.h"

namespace {

// Writes status texts into the shared message buffer and reads them back, both up to the
// terminator and behind it. The second test compares the table's texts directly and checks that
// they fit the buffer.
TEST(StatusText, ShorterTextLeavesTheOlderTailBehindItsTerminator)
{
    InFreshProcess([] {
        SetStatusText(StatusText::kFileFormatIncorrect);
        SetStatusText(StatusText::kImageOutdated);
        EXPECT_STREQ(UPDX_message, "Image outdated. ");
        // "Image outdated. " has 16 characters, so its terminator is at index 16 and the older
        // text resumes at 17.
        const std::string behind(UPDX_message + 17);
        EXPECT_EQ(behind, std::string("The file format is not correct. Ensure that the filename extension is .CAP.")
                              .substr(17));
    });
}

TEST(StatusText, TextsAreExactWithTheirTrailingBlanks)
{
    EXPECT_STREQ(StatusTextOf(StatusText::kUpdateCompleted), "BIOS update successfully completed. ");
    EXPECT_STREQ(StatusTextOf(StatusText::kValidationCompleted), "Image validation sucessfully completed. ");
    EXPECT_STREQ(StatusTextOf(StatusText::kDriverShellError), "Driver shell error.");
    EXPECT_STREQ(StatusTextOf(StatusText::kBackupNotSupported),
                 "BIOS backup is not supported due to security policy.");
    // Strictly less than the buffer size leaves room for the terminator. The loop ends at
    // kUpdateFlashErrors, so a text numbered after it would not be covered.
    for (unsigned t = 0; t <= unsigned(StatusText::kUpdateFlashErrors); ++t)
        EXPECT_LT(std::strlen(StatusTextOf(StatusText(t))), sizeof UPDX_message);
}

} // namespace
