// Voltage/frequency settings, capability and FIVR configuration of the
// processor's voltage domains, read and written through the overclocking
// mailbox. A record is filled only when the exchange succeeded (status and
// completion code 0); otherwise it is left exactly as passed.
#ifndef CHIPS_FIVR_H
#define CHIPS_FIVR_H

#include <stdint.h>

#include "chips/oc_conversions.h"
#include "chips/oc_mailbox.h"

// Voltage domains: mailbox parameter 1 of the capability and
// voltage/frequency commands.
enum class VoltageDomain : uint8_t {
    kCores = 0,
    kGraphics = 1,
    kRing = 2,
    kSystemAgent = 4,
    kL2 = 5,
};

struct VfItem {
    ::VfSettings VfSettings;
    uint8_t Param2;   // mailbox parameter 2; always 0 here
    uint8_t DomainId; // mailbox parameter 1
};
static_assert(sizeof(VfItem) == 8);

struct OcCapability {
    uint8_t RatioLimit;
    uint8_t RatioSettable;
    uint8_t VoltageSettable;
    uint8_t OffsetSettable;
    uint8_t DomainId;
};

struct FivrConfig {
    uint8_t FivrBit2;
    uint8_t FivrBit3;
};

// A record for one domain, zeroed but for its domain.
constexpr VfItem VfItemOf(VoltageDomain domain)
{
    return {.VfSettings = {}, .Param2 = 0, .DomainId = uint8_t(domain)};
}

// The 8-byte request of commands 0x01, 0x10, 0x11, 0x14 and 0x15: data
// word in bytes 0-3, interface word in bytes 4-7. Any other command gives
// an all-zero request; so does a 0x11 record whose settings do not fit.
struct OcMailboxRequest {
    uint32_t data;
    uint32_t interfaceWord;
};
OcMailboxRequest BuildOcMailboxRequest(const VfItem &record, OcCommand command);
OcMailboxRequest BuildOcMailboxRequest(const FivrConfig &record, OcCommand command);
OcMailboxRequest BuildOcMailboxRequest(const OcCapability &record, OcCommand command);

// The four settings as the items trace them ("VfItem.VfSettings..." or,
// for a get, "CurrentVfItem.VfSettings..."): mode, target and offset in mV,
// ratio.
void TraceVfSettings(const VfItem &record, bool current);

uint32_t ReadOcCapability(OcCapability *capability, uint32_t *completionCode);
uint32_t ReadVfSettings(VfItem *record, uint32_t *completionCode);
// kOcStatusDoesNotFit, nothing sent, when the settings do not fit the word.
uint32_t WriteVfSettings(VfItem record, uint32_t *completionCode);
// A domain's highest overclocking ratio: its settings read, MaxOcRatio
// replaced and written back. A failed exchange is traced with the caller's
// name ("[caller]..."); false then, and nothing more is sent.
// With kRecord the record about to be written is traced (TraceVfSettings).
enum class VfTrace : uint8_t { kNone, kRecord };
bool WriteMaxOcRatio(VoltageDomain domain, uint8_t ratio, const char *caller, VfTrace trace = VfTrace::kNone);
uint32_t GetFivrConfig(FivrConfig *config, uint32_t *completionCode);
// kOcStatusDoesNotFit, nothing sent, when a flag is other than 0 or 1.
uint32_t SetFivrConfig(FivrConfig config, uint32_t *completionCode);

#endif
