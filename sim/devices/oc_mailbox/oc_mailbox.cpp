/*
 * Emulates a command mailbox behind a single MSR. Write decodes a command, runs it at once through
 * Run and stores the complete answer in the register; being busy is only simulated afterwards, by
 * Read setting bit 63 for a number of reads. Run works on the same domain, FIVR, AVX and base
 * clock state that the setters change, so a test can alter it between commands. Completion codes
 * set by InjectCompletion replace the code that Run returned.
 */
#include "sim/devices/oc_mailbox/oc_mailbox.h"

#include "sim/core/machine.h"

namespace sim {

namespace {

constexpr std::uint32_t kReadCapability = 0x01;
constexpr std::uint32_t kReadSettings = 0x10;
constexpr std::uint32_t kWriteSettings = 0x11;
constexpr std::uint32_t kReadFivr = 0x14;
constexpr std::uint32_t kWriteFivr = 0x15;
constexpr std::uint32_t kAvx = 0x1A;
constexpr std::uint32_t kReadBaseClock = 0x22;
constexpr std::uint32_t kWriteBaseClock = 0x23;

constexpr std::uint32_t kRatioMask = 0xFF; // bits 0-7 of capability and settings

} // namespace

OcMailbox::OcMailbox(Machine &machine, const OcMailboxConfig &config)
    : Device("ocMailbox"), machine_(machine), fivr_(config.fivr), avx_(config.avx),
      baseClock_(config.baseClock), locked_(config.locked), busyAfter_(config.busyReadsAfter),
      stuck_(config.stuckBusy), busyReads_(config.busyReadsBefore)
{
    for (const OcDomainConfig &d : config.domains) {
        SetDomain(d.domain, d.capability, d.settings);
    }
    for (const OcCompletionConfig &c : config.completionCodes) {
        // Entries are applied in order, so a later one for the same command replaces the earlier,
        // and a code of 0 removes it.
        InjectCompletion(c.command, c.code);
    }
    machine.msrs.Attach(kIndex, kIndex, Unowned<MsrDevice>(this), "ocMailbox");
}

nlohmann::ordered_json OcMailbox::Describe() const
{
    nlohmann::ordered_json out{{"msr", HexText(kIndex, 3)}, {"register", HexText(register_, 16)},
                               {"locked", locked_},         {"stuckBusy", stuck_},
                               {"busyReads", busyReads_},   {"busyReadsAfter", busyAfter_}};
    auto &domains = out["domains"] = nlohmann::ordered_json::object();
    for (const auto &[domain, state] : domains_) {
        domains[std::to_string(domain)] = {{"capability", HexText(state.capability, 8)},
                                           {"settings", HexText(state.settings, 8)}};
    }
    out["fivr"] = HexText(fivr_, 8);
    out["avx"] = HexText(avx_, 8);
    out["baseClock"] = baseClock_;
    auto &codes = out["completionCodes"] = nlohmann::ordered_json::object();
    for (const auto &[command, code] : completion_) {
        codes[HexText(command, 2)] = HexText(code, 2);
    }
    out["exchanges"] = log_.Records().size();
    return out;
}

std::optional<std::uint32_t> OcMailbox::Capability(std::uint32_t domain) const
{
    auto it = domains_.find(domain);
    return it == domains_.end() ? std::nullopt : std::optional(it->second.capability);
}

std::optional<std::uint32_t> OcMailbox::Settings(std::uint32_t domain) const
{
    auto it = domains_.find(domain);
    return it == domains_.end() ? std::nullopt : std::optional(it->second.settings);
}

void OcMailbox::SetDomain(std::uint32_t domain, std::uint32_t capability, std::uint32_t settings)
{
    domains_[domain] = {capability, settings};
}

void OcMailbox::InjectCompletion(std::uint32_t command, std::uint32_t code)
{
    // Success is stored as the absence of an entry, so 0 brings back the code Run returns; it
    // cannot turn a refusal into success.
    if (code == 0) {
        completion_.erase(command);
    } else {
        completion_[command] = code;
    }
}

void OcMailbox::ChangeAnswerAfter(std::uint64_t afterMs, std::uint64_t mask)
{
    changeAfterMs_ = afterMs;
    changeMask_ = mask;
}

std::optional<std::uint64_t> OcMailbox::Read(std::uint32_t)
{
    // Tested before the countdown, so reads made while stuck do not use up busyReads_.
    if (stuck_) {
        return register_ | kRunBusy;
    }
    // The count falls per read, not with time: with 2, two reads show bit 63 and the third shows
    // the answer.
    if (busyReads_ > 0) {
        --busyReads_;
        return register_ | kRunBusy;
    }
    // Counted from when the command was written: with 5 ms and a command at 100, reads from 105 on
    // are changed. The XOR applies to the returned value alone; register_ keeps the answer.
    if (changeAfterMs_ && machine_.clock.Now() >= answerTimeMs_ + *changeAfterMs_) {
        return register_ ^ changeMask_;
    }
    return register_;
}

bool OcMailbox::Write(std::uint32_t, std::uint64_t value)
{
    if (!(value & kRunBusy)) {
        // Without run/busy the processor ignores the write.
        return true;
    }
    // The command is dropped without touching the register or the count, so the pending answer can
    // still be read.
    if (stuck_ || busyReads_ > 0) {
        machine_.StrictError("ocMailbox: a command was written while the mailbox was busy");
        return true;
    }
    // An upper half of 0x80000211 gives command 0x11, parameter 1 = 0x02 and parameter 2 = 0.
    const auto command = static_cast<std::uint32_t>(value >> 32) & 0xFF;
    const auto param1 = static_cast<std::uint32_t>(value >> 40) & 0xFF;
    const auto param2 = static_cast<std::uint32_t>(value >> 48) & 0xFF;
    const auto data = static_cast<std::uint32_t>(value);
    // Starts as the data word, so writes and refused commands echo it back in the answer.
    std::uint32_t out = data;
    std::uint32_t code = Run(command, param1, data, &out);
    // Only the code is replaced. Run has already finished, so a write forced to report failure has
    // still changed the state.
    if (auto it = completion_.find(command); it != completion_.end()) {
        code = it->second;
    }
    log_.Append({machine_.clock.Now(), command, param1, param2, data, code, out});
    // Bit 63 is left out here; Read adds it while the mailbox is busy.
    register_ = std::uint64_t{param2} << 48 | std::uint64_t{param1} << 40 | std::uint64_t{code} << 32 | out;
    answerTimeMs_ = machine_.clock.Now();
    busyReads_ = busyAfter_;
    return true;
}

std::uint32_t OcMailbox::Run(std::uint32_t command, std::uint32_t param1, std::uint32_t data,
                             std::uint32_t *out)
{
    const bool writes = command == kWriteSettings || command == kWriteFivr || command == kWriteBaseClock ||
                        (command == kAvx && data != 0);
    // The lock is tested before the domain: when locked, command 0x11 for an unlisted domain
    // answers kLocked, while 0x10 still answers kInvalidDomain. The AVX command counts as a write
    // only with a non-zero data word.
    if (writes && locked_) {
        return kLocked;
    }
    switch (command) {
    case kReadCapability:
    case kReadSettings:
    case kWriteSettings: {
        auto it = domains_.find(param1);
        if (it == domains_.end()) {
            return kInvalidDomain;
        }
        if (command == kReadCapability) {
            *out = it->second.capability;
        } else if (command == kReadSettings) {
            *out = it->second.settings;
        } else {
            // Only the low eight bits are compared. With a capability ratio of 0x50, settings of
            // 0x50 are accepted and 0x51 is refused before anything is stored.
            if ((data & kRatioMask) > (it->second.capability & kRatioMask)) {
                return kRatioExceeded;
            }
            it->second.settings = data;
        }
        return 0;
    }
    case kReadFivr:
        *out = fivr_;
        return 0;
    case kWriteFivr:
        fivr_ = data;
        return 0;
    case kAvx:
        *out = avx_;
        if (data != 0) {
            avx_ = data;
        }
        return 0;
    case kReadBaseClock:
        *out = baseClock_;
        return 0;
    case kWriteBaseClock:
        baseClock_ = data;
        return 0;
    default:
        return kUnknownCommand;
    }
}

} // namespace sim
