/*
 * Plays the firmware's side of a secure-flash handshake, in which SMI commands ask for the policy,
 * hand over a capsule chunk by chunk and have it verified. The constructor hooks the commands into
 * the SMI dispatcher and publishes a descriptor with the buffer addresses in simulated memory.
 * Handle takes the request's address from the caller's registers, passes it to the handler for the
 * command and logs the outcome. Chunks must come before verification, since Verify checks the load
 * that Chunk built up; its success sets the authorisation state, which EndAuthorisation clears.
 */
#include "sim/devices/secure_flash/secure_flash_service.h"
#include "sim/core/device.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"
#include "sim/devices/smi/smi_dispatcher.h"

namespace sim {

namespace {

// Chunk request fields.
constexpr std::uint32_t kChunkAddressField = 0;
constexpr std::uint32_t kChunkOffsetField = 8;
constexpr std::uint32_t kChunkLengthField = 12;
constexpr std::uint32_t kChunkStatusField = 16;
// Verify request fields.
constexpr std::uint32_t kVerifyTypeField = 0;
// The type takes one byte, so this 32-bit field starts at an odd offset; the request is packed,
// and its fields are read by offset, not through a struct.
constexpr std::uint32_t kVerifyWordField = 1;
constexpr std::uint32_t kVerifySizeField = 21;
constexpr std::uint32_t kVerifyStatusField = 29;
constexpr std::uint32_t kVerifyWord = 7;
// The policy the firmware reports: version 1, capsule signature required,
// flash read-back refused.
constexpr std::uint8_t kPolicyAnswer[] = {0x01, 0x03, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};

// Written as a single byte to the status field of the caller's request.
constexpr std::uint8_t kSecureStatusDone = 0;
constexpr std::uint8_t kSecureStatusRefused = 1;

struct SecureOutcomeName {
    SecureFlashOutcome outcome;
    std::string_view name;
};

constexpr SecureOutcomeName kSecureOutcomeNames[] = {
    {SecureFlashOutcome::kPolicyInForce, "policy in force"},
    {SecureFlashOutcome::kNoPolicy, "no policy"},
    {SecureFlashOutcome::kChunkTaken, "chunk taken"},
    {SecureFlashOutcome::kChunkRefused, "chunk refused"},
    {SecureFlashOutcome::kAccepted, "capsule accepted"},
    {SecureFlashOutcome::kRejected, "capsule rejected"},
    {SecureFlashOutcome::kBadRequest, "bad request"},
    {SecureFlashOutcome::kNoRegisters, "no register image"},
    {SecureFlashOutcome::kRefusedByFault, "refused (fault)"},
};

} // namespace

std::string_view SecureFlashOutcomeName(SecureFlashOutcome outcome)
{
    for (const auto &entry : kSecureOutcomeNames) {
        if (entry.outcome == outcome) {
            return entry.name;
        }
    }
    // Reached by an outcome that has no row in the table, so a new enumerator needs a row there
    // too.
    return "?";
}

SecureFlashService::SecureFlashService(Machine &machine, const SecureFlashConfig &config)
    : Device("secureFlash"), machine_(machine), policy_(config.policy), layout_(config.layout)
{
    // The dispatcher is looked up here and not later, so the "smi" device must be in the machine
    // before this one is constructed.
    auto *smi = machine.Find<SmiDispatcher>();
    if (!smi) {
        ProfileFail("secureFlash", "the secure-flash service needs the \"smi\" device");
    }
    // The commands share one handler, which tells them apart by context.command. The callback
    // holds this, so the service must outlive any SMI the dispatcher can still deliver.
    for (std::uint8_t command : {kChunkCommand, kPolicyCommand, kVerifyCommand}) {
        smi->Register(command, "secure flash", [this](const SmiContext &context) { Handle(context); });
    }
    const std::uint64_t at = layout_.descriptor;
    // The length is given explicitly because the header contains zero bytes: five signature
    // characters, 0x01 and two zeros make 8, where a string length would stop at 6.
    machine.memory.Write(
        at, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>("$ASFH\x01\0\0"), 8));
    // The order here is the layout in memory: dataBuffer lands at +8, commandBlock at +12, and so
    // on up to verifyRequest at +28.
    const std::uint32_t addresses[] = {layout_.dataBuffer,   layout_.commandBlock, layout_.policyBuffer,
                                       layout_.chunkRequest, layout_.chunkBuffer,  layout_.verifyRequest};
    for (std::size_t i = 0; i < std::size(addresses); ++i) {
        machine.memory.Write32(at + 8 + 4 * i, addresses[i]);
    }
    machine.announcements.dsdtNames["ASFH"] = layout_.descriptor;
}

// The type is cleared along with the flag; 0 is not a type that Verify accepts, so it stands for
// no authorisation.
void SecureFlashService::EndAuthorisation()
{
    authorised_ = false;
    authorisedType_ = 0;
}

void SecureFlashService::Handle(const SmiContext &context)
{
    SecureFlashRecord record;
    record.timeMs = machine_.clock.Now();
    record.command = context.command;
    if (!context.registers) {
        machine_.StrictError("secure-flash SMI " + HexText(context.command) +
                             " without a register image: no request address");
        log_.Append(record);
        return;
    }
    // Word 1 is the low half and word 2 the high half: 0x80001000 and 0x1 give 0x180001000.
    // Widening before the shift is needed, as shifting a 32-bit value by 32 is undefined.
    record.request = context.registers->word[1] | std::uint64_t{context.registers->word[2]} << 32;
    // Keeps 0x100 bytes free above the request, so the handlers can add their field offsets (up to
    // 29) unchecked. Subtracting from the limit avoids the wraparound that adding to a huge
    // request address could cause.
    if (record.request > PhysicalMemory::kLimit - 0x100) {
        machine_.StrictError("secure-flash SMI " + HexText(context.command) + " with a request at " +
                             HexText(record.request) + ", beyond the decoded space");
        record.outcome = SecureFlashOutcome::kBadRequest;
        log_.Append(record);
        return;
    }
    if (context.command == kPolicyCommand) {
        Policy(record);
    } else if (context.command == kChunkCommand) {
        Chunk(record);
    } else {
        // Only three commands are registered with this handler, so the one left is kVerifyCommand.
        Verify(record);
    }
    log_.Append(record);
}

void SecureFlashService::Policy(SecureFlashRecord &record)
{
    // The fault changes just this answer; policy_ keeps its value, so Chunk and Verify go on as
    // configured. Two bytes are cleared, those that hold 0x01 and 0x03 in kPolicyAnswer, and the
    // rest of the caller's buffer is untouched.
    if (!policy_ || faults_.NoPolicy()) {
        machine_.memory.Zero(record.request, 2);
        record.outcome = SecureFlashOutcome::kNoPolicy;
        return;
    }
    machine_.memory.Write(record.request, kPolicyAnswer);
    record.outcome = SecureFlashOutcome::kPolicyInForce;
}

void SecureFlashService::Chunk(SecureFlashRecord &record)
{
    const std::uint64_t request = record.request;
    const std::uint64_t chunk = machine_.memory.ReadValue(request + kChunkAddressField, 8);
    record.offset = machine_.memory.Read32(request + kChunkOffsetField);
    record.length = machine_.memory.Read32(request + kChunkLengthField);
    // Tested after the fields are read, so the log still shows which chunk was refused. loaded_
    // does not move, and the same chunk can be sent again.
    if (faults_.ChunkRefused()) {
        record.outcome = SecureFlashOutcome::kRefusedByFault;
        return;
    }
    // Chunks arrive in order: offset 0 starts over, every other one follows on.
    const bool inOrder = record.offset == 0 || record.offset == loaded_;
    // The order of the tests matters: an offset in order is 0 or loaded_, which never exceeds the
    // capsule size, so the subtraction cannot wrap. After a full capsule the room left is 0 and
    // any further chunk is refused, unless it starts over at offset 0.
    if (!policy_ || !inOrder || record.length == 0 || record.length > kChunkSize ||
        record.length > capsule::kCapsuleSize - record.offset ||
        chunk > PhysicalMemory::kLimit - record.length) {
        machine_.StrictError("secure-flash chunk refused: offset " + HexText(record.offset) + " length " +
                             HexText(record.length) + (policy_ ? "" : " (no policy in force)") +
                             (inOrder ? "" : " (out of order: " + HexText(loaded_) + " bytes loaded)"));
        record.outcome = SecureFlashOutcome::kChunkRefused;
        return;
    }
    // Restarting only after the checks means that a refused request at offset 0 leaves the earlier
    // load intact. The first chunk taken has offset 0, so the buffer is sized before any use.
    if (record.offset == 0) {
        chunk_.resize(kChunkSize);
        load_.Restart();
        loaded_ = 0;
    }
    // A view of just the bytes this chunk brings; appending the whole buffer would add leftovers
    // of a longer chunk before it.
    const auto fresh = std::span<std::uint8_t>(chunk_).first(record.length);
    machine_.memory.Read(chunk, fresh);
    load_.Append(fresh);
    // Also the offset expected next: 0x800 bytes at 0x1000 make it 0x1800.
    loaded_ = record.offset + record.length;
    machine_.memory.WriteValue(request + kChunkStatusField, 1, kSecureStatusDone);
    record.outcome = SecureFlashOutcome::kChunkTaken;
}

void SecureFlashService::Verify(SecureFlashRecord &record)
{
    const std::uint64_t request = record.request;
    record.type = static_cast<std::uint8_t>(machine_.memory.ReadValue(request + kVerifyTypeField, 1));
    const auto word = static_cast<std::uint32_t>(machine_.memory.ReadValue(request + kVerifyWordField, 4));
    record.size = static_cast<std::uint32_t>(machine_.memory.ReadValue(request + kVerifySizeField, 4));
    // A refused verification also withdraws an earlier one.
    EndAuthorisation();
    // Leaves the authorisation alone, relying on EndAuthorisation having run above.
    auto refuse = [&](SecureFlashOutcome outcome) {
        record.outcome = outcome;
        machine_.memory.WriteValue(request + kVerifyStatusField, 1, kSecureStatusRefused);
    };
    // This and the next two refusals return before record.check is filled, which separates them in
    // the log from a capsule that failed its check.
    if (faults_.VerificationRefused()) {
        refuse(SecureFlashOutcome::kRefusedByFault);
        return;
    }
    if (!policy_) {
        refuse(SecureFlashOutcome::kNoPolicy);
        return;
    }
    if ((record.type != 2 && record.type != 4) || word != kVerifyWord) {
        machine_.StrictError("secure-flash verify request of type " + std::to_string(record.type) +
                             " with word " + HexText(word) + " refused");
        refuse(SecureFlashOutcome::kBadRequest);
        return;
    }
    // The firmware checks the bytes it holds for the size it was told; a
    // load that stopped short leaves fewer than that.
    record.check = load_.Verify(std::min(record.size, loaded_));
    // With a size of 0x1000 and 0x800 bytes loaded, the check covered 0x800 bytes.
    if (*record.check != capsule::Check::kOk) {
        refuse(SecureFlashOutcome::kRejected);
        return;
    }
    authorised_ = true;
    authorisedType_ = record.type;
    record.outcome = SecureFlashOutcome::kAccepted;
    machine_.memory.WriteValue(request + kVerifyStatusField, 1, kSecureStatusDone);
}

// The policy shown is the configured one, even while a fault makes the policy command deny it. The
// request count is the number of log records, refused requests included.
nlohmann::ordered_json SecureFlashService::Describe() const
{
    return {{"policyInForce", policy_},
            {"flashAuthorised", authorised_},
            {"authorisedType", authorisedType_},
            {"capsuleBytesLoaded", loaded_},
            {"layout",
             {{"descriptor", HexText(layout_.descriptor, 8)},
              {"commandBlock", HexText(layout_.commandBlock, 8)},
              {"policyBuffer", HexText(layout_.policyBuffer, 8)},
              {"chunkRequest", HexText(layout_.chunkRequest, 8)},
              {"verifyRequest", HexText(layout_.verifyRequest, 8)},
              {"dataBuffer", HexText(layout_.dataBuffer, 8)},
              {"chunkBuffer", HexText(layout_.chunkBuffer, 8)}}},
            {"requests", log_.Records().size()}};
}

} // namespace sim
