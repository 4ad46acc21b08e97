// The processor's overclocking mailbox, MSR 0x150, as the processor serves
// it. A write with bit 63 set runs a command: bits 32-39 the command,
// 40-47 parameter 1, 48-55 parameter 2, 0-31 the data word. The answer
// keeps the parameters and carries the completion code in bits 32-39 and
// the result in bits 0-31; bit 63 stays set while the command runs.
//
// Commands served: 0x01 capability of a domain, 0x10/0x11 the packed
// voltage/frequency word of a domain, 0x14/0x15 the FIVR word, 0x1A the
// AVX word (a non-zero data word is taken as the new word, a data word of
// 0 only reads; the answer carries the word before), 0x22/0x23 the base clock in kHz. Anything
// else answers kUnknownCommand; a domain the profile does not list answers
// kInvalidDomain; a locked mailbox refuses every write with kLocked; a
// voltage/frequency write above the domain's ratio limit answers
// kRatioExceeded and changes nothing.
#ifndef SIM_DEVICES_OC_MAILBOX_OC_MAILBOX_H
#define SIM_DEVICES_OC_MAILBOX_OC_MAILBOX_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/core/device.h"
#include "sim/core/msr_space.h"

namespace sim {

struct Machine;

struct OcDomainConfig {
    std::uint32_t domain = 0;
    std::uint32_t capability = 0; // data word of command 0x01
    std::uint32_t settings = 0;   // packed data word of command 0x10
};

struct OcCompletionConfig {
    std::uint32_t command = 0;
    std::uint32_t code = 0;
};

struct OcMailboxConfig {
    std::vector<OcDomainConfig> domains; // a later entry for the same domain wins
    std::uint32_t fivr = 0;
    std::uint32_t avx = 0;
    std::uint32_t baseClock = 100000; // data word of command 0x22 (kHz in bits 0-19)
    bool locked = false;
    std::uint32_t busyReadsBefore = 0; // busy reads before the first command
    std::uint32_t busyReadsAfter = 0;  // busy reads after each command was written
    bool stuckBusy = false;            // bit 63 never clears
    std::vector<OcCompletionConfig> completionCodes;
};

void ParseOcMailboxSection(OcMailboxConfig &config, const nlohmann::json &value, const std::string &where);

// One command as the processor ran it.
struct OcExchange {
    std::uint64_t timeMs = 0;
    std::uint32_t command = 0;
    std::uint32_t param1 = 0;
    std::uint32_t param2 = 0;
    std::uint32_t dataIn = 0;
    std::uint32_t completion = 0;
    std::uint32_t dataOut = 0;
};

class OcMailbox : public Device, public MsrDevice {
public:
    static constexpr std::uint32_t kIndex = 0x150;
    static constexpr std::uint64_t kRunBusy = std::uint64_t{1} << 63;

    static constexpr std::uint32_t kLocked = 0x01;
    static constexpr std::uint32_t kInvalidDomain = 0x02;
    static constexpr std::uint32_t kRatioExceeded = 0x03;
    static constexpr std::uint32_t kUnknownCommand = 0x05;

    OcMailbox(Machine &machine, const OcMailboxConfig &config);

    nlohmann::ordered_json Describe() const override;
    std::optional<std::uint64_t> Read(std::uint32_t index) override;
    bool Write(std::uint32_t index, std::uint64_t value) override;

    // Per-command state, as the commands read and write it.
    std::optional<std::uint32_t> Capability(std::uint32_t domain) const;
    std::optional<std::uint32_t> Settings(std::uint32_t domain) const;
    void SetDomain(std::uint32_t domain, std::uint32_t capability, std::uint32_t settings);
    void SetSettings(std::uint32_t domain, std::uint32_t settings) { domains_[domain].settings = settings; }
    void RemoveDomain(std::uint32_t domain) { domains_.erase(domain); }
    std::uint32_t Fivr() const { return fivr_; }
    void SetFivr(std::uint32_t word) { fivr_ = word; }
    std::uint32_t Avx() const { return avx_; }
    void SetAvx(std::uint32_t word) { avx_ = word; }
    std::uint32_t BaseClock() const { return baseClock_; }
    void SetBaseClock(std::uint32_t word) { baseClock_ = word; }
    void SetLocked(bool locked) { locked_ = locked; }

    // The answer to every later run of command carries code (0 clears it).
    void InjectCompletion(std::uint32_t command, std::uint32_t code);
    // The next reads find the mailbox busy: a command of another agent.
    void BusyFor(std::uint32_t reads) { busyReads_ = reads; }
    void SetBusyReadsAfter(std::uint32_t reads) { busyAfter_ = reads; }
    void SetStuckBusy(bool stuck) { stuck_ = stuck; }
    // From afterMs of virtual time after an answer appeared, the register
    // reads as the answer XOR mask (the two read-backs of an exchange differ).
    void ChangeAnswerAfter(std::uint64_t afterMs, std::uint64_t mask);

    const TransactionLog<OcExchange> &Log() const { return log_; }
    TransactionLog<OcExchange> &Log() { return log_; }

private:
    struct Domain {
        std::uint32_t capability = 0;
        std::uint32_t settings = 0;
    };

    std::uint32_t Run(std::uint32_t command, std::uint32_t param1, std::uint32_t data, std::uint32_t *out);

    Machine &machine_;
    std::map<std::uint32_t, Domain> domains_;
    std::map<std::uint32_t, std::uint32_t> completion_;
    std::uint32_t fivr_;
    std::uint32_t avx_;
    std::uint32_t baseClock_;
    bool locked_;
    std::uint32_t busyAfter_;
    bool stuck_;
    std::uint64_t register_ = 0;
    std::uint32_t busyReads_;
    std::uint64_t answerTimeMs_ = 0;
    std::optional<std::uint64_t> changeAfterMs_;
    std::uint64_t changeMask_ = 0;
    TransactionLog<OcExchange> log_;
};

} // namespace sim

#endif
