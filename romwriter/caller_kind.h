// Kinds of calling tool, told apart by the low 16 bits of UPDX_caller_id,
// and what each kind's runs send to the firmware's verification.
#ifndef ROMWRITER_CALLER_KIND_H
#define ROMWRITER_CALLER_KIND_H

#include <stdint.h>

enum class CallerKind : uint8_t { kA, kB, kC, kD, kE };

CallerKind ClassifyCaller(uint32_t callerId);

// Whether UPDX_check_bios_image takes the caller id.
bool CheckAcceptsCaller(uint32_t callerId);

enum class Verification : uint8_t {
    kNone,
    kWithFlags,            // type from the stored flags word
    kWithLibraryFlash,     // the stored flags plus FLAG_LIBRARY_FLASH (type 4)
};

struct RunRule {
    Verification verification;
    // An update run that goes on past the verification to the board checks
    // and the flash steps (a validation run always goes on).
    bool updateFlashes;
};

// The rule of a run given the stored flags word and the caller kind.
RunRule RunRuleOf(uint32_t flags, CallerKind kind, bool validationRun);

#endif
