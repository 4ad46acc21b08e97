// The firmware's variable mailbox: a 64 KiB buffer announced to the OS as
// the DSDT integer "RAMB", and an SMI handler (value 0x90) that performs
// the request block at the buffer's offset 0 on the variable store.
//
// Request block, 272 bytes, little-endian:
//   0 field offset (u32), 4 field size (u32: 1, 2 or 4), 8 value (u32),
//   12 command (u32: 0x80000006 read a field, 0x80000007 write a field),
//   16 vendor GUID (16 bytes, UEFI layout), 32 name (UTF-16LE, at most 120
//   characters with the NUL, in 240 bytes).
// A read answers in the value field. A request the firmware cannot
// perform leaves the value field untouched; the transaction says why.
#ifndef SIM_DEVICES_MAILBOX_VARIABLE_MAILBOX_H
#define SIM_DEVICES_MAILBOX_VARIABLE_MAILBOX_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/faults.h"
#include "sim/core/guid.h"

namespace sim {

struct Machine;
struct SmiContext;
class VariableStore;

struct MailboxConfig {
    std::uint32_t buffer = 0x7FE00000;
    std::uint8_t smiValue = 0x90;
};

void ParseMailboxSection(MailboxConfig &config, const nlohmann::json &value, const std::string &where);

enum class MailboxOutcome : std::uint8_t {
    kRead,
    kWritten,
    kUnknownCommand,
    kUnterminatedName,
    kBadSize,
    kUnknownVariable,
    kBadOffset,
    kIgnored, // the mailbox fault
};

std::string_view MailboxOutcomeName(MailboxOutcome outcome);

struct MailboxTransaction {
    static constexpr std::size_t kRequestSize = 272;

    std::uint64_t timeMs = 0;
    std::array<std::uint8_t, kRequestSize> request{}; // the block as the handler found it
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t value = 0; // the value field afterwards: the answer of a read
    std::uint32_t command = 0;
    Guid guid;
    std::u16string name; // up to the NUL (all 120 characters when there is none)
    MailboxOutcome outcome = MailboxOutcome::kIgnored;
};

class MailboxFaults {
public:
    // The handler does nothing for the requests in window.
    void IgnoreRequests(CallWindow window = CallWindow::Always()) { ignore_ = CountedFault(window); }
    bool Ignores() { return ignore_.Hit(); }

private:
    CountedFault ignore_;
};

class VariableMailbox : public Device {
public:
    static constexpr std::uint32_t kBufferSize = 0x10000;
    static constexpr std::uint32_t kReadCommand = 0x80000006;
    static constexpr std::uint32_t kWriteCommand = 0x80000007;
    static constexpr std::size_t kNameCharacters = 120;

    VariableMailbox(Machine &machine, const MailboxConfig &config);

    nlohmann::ordered_json Describe() const override;

    std::uint32_t Buffer() const { return buffer_; }
    std::uint8_t SmiValue() const { return smiValue_; }
    MailboxFaults &Faults() { return faults_; }
    TransactionLog<MailboxTransaction> &Log() { return log_; }

private:
    void Handle(const SmiContext &context);
    MailboxOutcome Perform(MailboxTransaction &transaction);

    Machine &machine_;
    VariableStore &store_;
    std::uint32_t buffer_;
    std::uint8_t smiValue_;
    MailboxFaults faults_;
    TransactionLog<MailboxTransaction> log_;
};

} // namespace sim

#endif
