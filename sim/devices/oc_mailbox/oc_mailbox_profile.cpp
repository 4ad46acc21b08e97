// The "ocMailbox" section: { "domains": [ { "domain", "capability", "settings" } ],
// "fivr", "avx", "baseClock", "locked", "busyReadsBefore", "busyReadsAfter",
// "stuckBusy", "completionCodes": [ { "command", "code" } ] }.
#include "sim/core/profile_reading.h"
#include "sim/devices/oc_mailbox/oc_mailbox.h"

namespace sim {

namespace {

// Passes no upper limit, so the full 32-bit range is accepted, as the packed data words need.
std::uint32_t Word(const Json &v, const Where &w)
{
    return ReadNumberAs<std::uint32_t>(v, w);
}

// Only the domain number must be given; a capability or settings word left out keeps the struct's
// 0.
const Field<OcDomainConfig> kDomainFields[] = {
    {"domain", true,
     [](OcDomainConfig &d, const Json &v, const Where &w) {
         // Commands carry their parameters in 8-bit fields, so a domain above 0xFF could never be
         // addressed.
         d.domain = ReadNumberAs<std::uint32_t>(v, w, 0xFF);
     }},
    {"capability", false,
     [](OcDomainConfig &d, const Json &v, const Where &w) { d.capability = Word(v, w); }},
    {"settings", false, [](OcDomainConfig &d, const Json &v, const Where &w) { d.settings = Word(v, w); }},
};

// Both keys are required, since a code without its command, or the reverse, would say nothing.
const Field<OcCompletionConfig> kCompletionFields[] = {
    {"command", true,
     [](OcCompletionConfig &c, const Json &v, const Where &w) {
         // The command occupies bits 32-39 of the register, which leaves 0xFF as the highest value
         // a write can run.
         c.command = ReadNumberAs<std::uint32_t>(v, w, 0xFF);
     }},
    {"code", true,
     [](OcCompletionConfig &c, const Json &v, const Where &w) {
         // The completion code comes back in the same eight bits, 32-39, hence the same limit.
         c.code = ReadNumberAs<std::uint32_t>(v, w, 0xFF);
     }},
};

// All keys are optional, and one left out keeps its default from OcMailboxConfig: without
// "baseClock" the word stays 100000, which is 100 MHz in kHz.
const Field<OcMailboxConfig> kOcMailboxFields[] = {
    {"domains", false,
     [](OcMailboxConfig &c, const Json &v, const Where &w) { ReadList(c.domains, v, w, kDomainFields); }},
    {"fivr", false, [](OcMailboxConfig &c, const Json &v, const Where &w) { c.fivr = Word(v, w); }},
    {"avx", false, [](OcMailboxConfig &c, const Json &v, const Where &w) { c.avx = Word(v, w); }},
    {"baseClock", false, [](OcMailboxConfig &c, const Json &v, const Where &w) { c.baseClock = Word(v, w); }},
    {"locked", false, [](OcMailboxConfig &c, const Json &v, const Where &w) { c.locked = ReadBool(v, w); }},
    {"busyReadsBefore", false,
     [](OcMailboxConfig &c, const Json &v, const Where &w) { c.busyReadsBefore = Word(v, w); }},
    {"busyReadsAfter", false,
     [](OcMailboxConfig &c, const Json &v, const Where &w) { c.busyReadsAfter = Word(v, w); }},
    {"stuckBusy", false,
     [](OcMailboxConfig &c, const Json &v, const Where &w) { c.stuckBusy = ReadBool(v, w); }},
    {"completionCodes", false,
     [](OcMailboxConfig &c, const Json &v, const Where &w) {
         // Entries go through their own field table, so the limits on command and code apply to
         // each element of the list.
         ReadList(c.completionCodes, v, w, kCompletionFields);
     }},
};

} // namespace

void ParseOcMailboxSection(OcMailboxConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kOcMailboxFields);
}

} // namespace sim
