/*
 * Serves variable requests that software leaves in a shared memory buffer and signals with an SMI.
 * Construction ties the pieces together: it finds the variable store and the SMI dispatcher,
 * registers the handler and publishes the buffer address for the DSDT. On each SMI the handler
 * copies the request block out of physical memory, decodes it into a transaction and lets Perform
 * check it and run it on the store. Only a successful read writes anything back to the buffer.
 * Served, refused and ignored requests alike end up in the transaction log.
 */
#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/core/device.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"
#include "sim/core/utf16.h"
#include "sim/devices/smi/smi_dispatcher.h"
#include "sim/devices/variables/variable_store.h"

namespace sim {

namespace {

// Byte offsets in the request block.
constexpr std::size_t kMailboxOffsetField = 0;
constexpr std::size_t kMailboxSizeField = 4;
constexpr std::size_t kValueField = 8;
constexpr std::size_t kCommandField = 12;
constexpr std::size_t kMailboxGuidField = 16;
constexpr std::size_t kMailboxNameField = 32;

struct MailboxOutcomeText {
    MailboxOutcome outcome;
    std::string_view name;
};

// Searched by outcome, so the order is free; an outcome without a row here is shown as "?".
constexpr MailboxOutcomeText kMailboxOutcomeNames[] = {
    {MailboxOutcome::kRead, "read"},
    {MailboxOutcome::kWritten, "written"},
    {MailboxOutcome::kUnknownCommand, "unknown command"},
    {MailboxOutcome::kUnterminatedName, "name without a NUL"},
    {MailboxOutcome::kBadSize, "field size not 1, 2 or 4"},
    {MailboxOutcome::kUnknownVariable, "unknown variable"},
    {MailboxOutcome::kBadOffset, "field past the end of the variable"},
    {MailboxOutcome::kIgnored, "ignored (fault)"},
};

// Each byte is widened to 32 bits before its shift, so a top byte of 0x80 never lands in a signed
// int's sign bit. The bytes 06 00 00 80 give 0x80000006, the read command.
std::uint32_t Word(const std::array<std::uint8_t, MailboxTransaction::kRequestSize> &block, std::size_t at)
{
    return std::uint32_t{block[at]} | std::uint32_t{block[at + 1]} << 8 | std::uint32_t{block[at + 2]} << 16 |
           std::uint32_t{block[at + 3]} << 24;
}

// Runs in the constructor's initializer list because the store member is a reference and must be
// bound there. The variables device therefore has to be in the machine before the mailbox is
// built.
VariableStore &MailboxStoreOf(Machine &machine)
{
    auto *store = machine.Find<VariableStore>();
    if (!store) {
        ProfileFail("variableMailbox", "the mailbox needs the \"variables\" device");
    }
    return *store;
}

} // namespace

std::string_view MailboxOutcomeName(MailboxOutcome outcome)
{
    for (const auto &entry : kMailboxOutcomeNames) {
        if (entry.outcome == outcome) {
            return entry.name;
        }
    }
    return "?";
}

VariableMailbox::VariableMailbox(Machine &machine, const MailboxConfig &config)
    : Device("variableMailbox"), machine_(machine), store_(MailboxStoreOf(machine)), buffer_(config.buffer),
      smiValue_(config.smiValue)
{
    auto *smi = machine.Find<SmiDispatcher>();
    if (!smi) {
        ProfileFail("variableMailbox", "the mailbox needs the \"smi\" device");
    }
    // The handler captures this, so the mailbox must stay at its address for as long as the
    // dispatcher can call it.
    smi->Register(smiValue_, "variable mailbox", [this](const SmiContext &context) { Handle(context); });
    machine.announcements.dsdtNames["RAMB"] = buffer_;
}

void VariableMailbox::Handle(const SmiContext &)
{
    MailboxTransaction transaction;
    transaction.timeMs = machine_.clock.Now();
    // Asked once per request, before memory is read: an ignored request is logged with its time,
    // an all-zero block and the default outcome kIgnored, and raises no strict error.
    if (faults_.Ignores()) {
        log_.Append(std::move(transaction));
        return;
    }
    machine_.memory.Read(buffer_, std::span<std::uint8_t>(transaction.request));
    const auto &block = transaction.request;
    transaction.offset = Word(block, kMailboxOffsetField);
    transaction.size = Word(block, kMailboxSizeField);
    transaction.value = Word(block, kValueField);
    transaction.command = Word(block, kCommandField);
    std::copy(block.begin() + kMailboxGuidField, block.begin() + kMailboxGuidField + 16, transaction.guid.bytes.begin());
    // Only the first length characters are ever read, so the rest may stay uninitialised. The last
    // possible character ends at byte 32 + 2 * 119 + 1 = 271, the final byte of the block.
    std::array<char16_t, kNameCharacters> name; // filled up to the NUL below
    std::size_t length = 0;
    for (; length < kNameCharacters; ++length) {
        name[length] = static_cast<char16_t>(block[kMailboxNameField + 2 * length] |
                                             block[kMailboxNameField + 2 * length + 1] << 8);
        if (name[length] == 0) {
            break;
        }
    }
    // Without a NUL the loop runs out with length 120, and that full length is how Perform
    // recognises an unterminated name.
    transaction.name.assign(name.data(), length);
    transaction.outcome = Perform(transaction);
    if (transaction.outcome != MailboxOutcome::kRead && transaction.outcome != MailboxOutcome::kWritten) {
        machine_.StrictError("variable mailbox request refused (" +
                             std::string(MailboxOutcomeName(transaction.outcome)) + "): command " +
                             HexText(transaction.command) + " \"" + Utf8FromUtf16(transaction.name) + "\" " +
                             transaction.guid.Text() + " offset " + std::to_string(transaction.offset) +
                             " size " + std::to_string(transaction.size));
    }
    log_.Append(std::move(transaction));
}

// The checks run in a fixed order and the first that fails names the outcome. Nothing is written
// to the store or the buffer until the command, name, size and variable have all passed.
MailboxOutcome VariableMailbox::Perform(MailboxTransaction &transaction)
{
    if (transaction.command != kReadCommand && transaction.command != kWriteCommand) {
        return MailboxOutcome::kUnknownCommand;
    }
    if (transaction.name.size() == kNameCharacters) {
        return MailboxOutcome::kUnterminatedName;
    }
    if (transaction.size != 1 && transaction.size != 2 && transaction.size != 4) {
        return MailboxOutcome::kBadSize;
    }
    // Looked up separately so that a later failure of the field access can be reported as a bad
    // offset rather than an unknown variable.
    if (!store_.Find(transaction.name, transaction.guid)) {
        return MailboxOutcome::kUnknownVariable;
    }
    if (transaction.command == kWriteCommand) {
        if (!store_.WriteField(transaction.name, transaction.guid, transaction.offset, transaction.size,
                               transaction.value)) {
            return MailboxOutcome::kBadOffset;
        }
        return MailboxOutcome::kWritten;
    }
    auto value = store_.ReadField(transaction.name, transaction.guid, transaction.offset, transaction.size);
    if (!value) {
        return MailboxOutcome::kBadOffset;
    }
    transaction.value = static_cast<std::uint32_t>(*value);
    // All four bytes of the value field are replaced, even for a 1-byte field. The logged request
    // keeps the bytes from before the answer, while the transaction's value holds the answer.
    machine_.memory.WriteValue(buffer_ + kValueField, 4, transaction.value);
    return MailboxOutcome::kRead;
}

nlohmann::ordered_json VariableMailbox::Describe() const
{
    return {
        {"buffer", HexText(buffer_, 8)}, {"smi", HexText(smiValue_, 2)}, {"requests", log_.Records().size()}};
}

} // namespace sim
