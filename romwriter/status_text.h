// The status texts the library leaves in UPDX_message.
#ifndef ROMWRITER_STATUS_TEXT_H
#define ROMWRITER_STATUS_TEXT_H

#include <stdint.h>

enum class StatusText : uint8_t {
    kDriverShellError,
    kIntegrityCheckFailed,
    kFileFormatIncorrect,
    kSecureLoadFailed,
    kSecurityVerificationFailed,
    kImageOutdated,
    kUpdateCompleted,
    kValidationCompleted,
    kIncorrectBiosSize,
    kBackupNotSupported,
    kImageReadCompleted,
    kBadImageOffset,
    kUpdateFlashErrors,
};

const char *StatusTextOf(StatusText text);

// Copies the text and its terminator over the start of UPDX_message; the
// bytes behind the terminator keep what longer, earlier texts left.
void SetStatusText(StatusText text);

#endif
