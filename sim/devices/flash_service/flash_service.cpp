#include "sim/devices/flash_service/flash_service.h"
#include "sim/core/device.h"

#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/secure_flash/secure_flash_service.h"
#include "sim/devices/smi/smi_dispatcher.h"

namespace sim {

namespace {

// Command block fields.
constexpr std::uint32_t kDataBufferField = 0;
constexpr std::uint32_t kFlagsField = 4;
constexpr std::uint32_t kOffsetField = 8;
constexpr std::uint32_t kLengthField = 12;
constexpr std::uint32_t kStatusField = 16;

constexpr std::uint8_t kStatusDone = 0;
constexpr std::uint8_t kStatusFailed = 1;
// Shared by three outcomes (no sequence, no authorisation, bad block): the caller sees only 2,
// while the log keeps them apart.
constexpr std::uint8_t kStatusRefused = 2;

constexpr char kClearNvramText[] = "ClearNV";

struct OutcomeName {
    FlashRequestOutcome outcome;
    std::string_view name;
};

constexpr OutcomeName kOutcomeNames[] = {
    {FlashRequestOutcome::kDone, "done"},
    {FlashRequestOutcome::kFlashFailed, "flash error"},
    {FlashRequestOutcome::kNotAuthorised, "no accepted verification"},
    {FlashRequestOutcome::kNoSequence, "no flash sequence begun"},
    {FlashRequestOutcome::kBadBlock, "block outside what the flash takes"},
    {FlashRequestOutcome::kBadText, "no \"ClearNV\" in the data buffer"},
    {FlashRequestOutcome::kNoRegisters, "no register image"},
    {FlashRequestOutcome::kDropped, "dropped by a fault"},
};

// Looks up a device this service cannot work without. The dereference relies on ProfileFail not
// returning, and the device must already be in the machine when the service is built.
template <class T>
T &Needed(Machine &machine, const char *what)
{
    T *device = machine.Find<T>();
    if (!device) {
        ProfileFail("flashService", std::string("the flash service needs the \"") + what + "\" device");
    }
    return *device;
}

// Subtracting from the limit instead of adding address and length keeps the test free of
// wrap-around; the first comparison guarantees the subtraction does not go below zero.
bool InMemory(std::uint64_t address, std::uint64_t length)
{
    return address <= PhysicalMemory::kLimit && length <= PhysicalMemory::kLimit - address;
}

} // namespace

std::string_view FlashRequestOutcomeName(FlashRequestOutcome outcome)
{
    for (const auto &entry : kOutcomeNames) {
        if (entry.outcome == outcome) {
            return entry.name;
        }
    }
    return "?";
}

FlashService::FlashService(Machine &machine, const FlashServiceConfig &config)
    : Device("flashService"), machine_(machine), chip_(Needed<FlashChip>(machine, "flash")),
      secureFlash_(Needed<SecureFlashService>(machine, "secureFlash")), dropWriteAt_(config.dropWriteAt)
{
    auto &smi = Needed<SmiDispatcher>(machine, "smi");
    for (std::uint8_t command :
         {kBeginCommand, kClearNvramCommand, kEraseCommand, kWriteCommand, kEndCommand}) {
        smi.Register(command, "flash", [this](const SmiContext &context) { Handle(context); });
    }
}

void FlashService::Handle(const SmiContext &context)
{
    FlashRequest request;
    request.timeMs = machine_.clock.Now();
    request.command = context.command;
    if (!context.registers) {
        machine_.StrictError("flash SMI " + HexText(context.command) +
                             " without a register image: no command block");
        log_.Append(request);
        return;
    }
    request.commandBlock = context.registers->word[1];
    if (request.command == kWriteCommand && dropWriteAt_ &&
        machine_.memory.Read32(request.commandBlock + kOffsetField) == *dropWriteAt_) {
        // The fault: this write never reaches the flash, and nothing says so.
        dropWriteAt_.reset();
        request.offset = machine_.memory.Read32(request.commandBlock + kOffsetField);
        request.outcome = FlashRequestOutcome::kDropped;
        log_.Append(request);
        return;
    }
    request.outcome = Perform(request);
    if (request.outcome != FlashRequestOutcome::kDone &&
        request.outcome != FlashRequestOutcome::kFlashFailed) {
        machine_.StrictError("flash SMI " + HexText(request.command) + " refused (" +
                             std::string(FlashRequestOutcomeName(request.outcome)) + "): offset " +
                             HexText(request.offset) + " length " + HexText(request.length));
    }
    log_.Append(request);
}

FlashRequestOutcome FlashService::Perform(FlashRequest &request)
{
    auto &memory = machine_.memory;
    // Widened to 64 bits so that adding a field offset cannot wrap: a block at 0xFFFFFFF8 has its
    // status at 0x100000008, not at 8.
    const std::uint64_t block = request.commandBlock;
    if (request.command == kBeginCommand) {
        open_ = true;
        return FlashRequestOutcome::kDone;
    }
    if (request.command == kEndCommand) {
        // End is accepted without a begin and still does all three steps. As the authorisation
        // goes here and not at begin, a verification may come before or after begin, but the next
        // sequence needs a new one.
        open_ = false;
        secureFlash_.EndAuthorisation();
        chip_.Persist();
        return FlashRequestOutcome::kDone;
    }
    // The other requests read the command block.
    request.dataBuffer = memory.Read32(block + kDataBufferField);
    request.flags = memory.Read32(block + kFlagsField);
    request.offset = memory.Read32(block + kOffsetField);
    request.length = memory.Read32(block + kLengthField);
    // Sets the record's status and the caller's status byte together, so log and memory agree, and
    // passes the outcome through for the return.
    auto answer = [&](std::uint8_t status, FlashRequestOutcome outcome) {
        request.status = status;
        memory.WriteValue(block + kStatusField, 1, status);
        return outcome;
    };
    if (request.command == kClearNvramCommand) {
        char text[sizeof kClearNvramText] = {};
        memory.Read(request.dataBuffer,
                    std::span<std::uint8_t>(reinterpret_cast<std::uint8_t *>(text), sizeof text));
        // The comparison covers 8 bytes, the seven letters and the terminating zero, so "ClearNVX"
        // is refused.
        if (std::memcmp(text, kClearNvramText, sizeof text) != 0) {
            return FlashRequestOutcome::kBadText;
        }
        clearNvram_ = true;
        return FlashRequestOutcome::kDone;
    }
    // Tested before the authorisation: a caller lacking both is logged as kNoSequence.
    if (!open_) {
        return answer(kStatusRefused, FlashRequestOutcome::kNoSequence);
    }
    if (!secureFlash_.FlashAuthorised()) {
        return answer(kStatusRefused, FlashRequestOutcome::kNotAuthorised);
    }
    // The offset is tested before it is subtracted, so the last line cannot wrap. With 16 bytes
    // left before the end of the chip, a length of 16 fits and 17 does not.
    const bool fits = request.length > 0 && request.length <= kMaxBlock &&
                      request.offset < FlashChip::kSize &&
                      request.length <= FlashChip::kSize - request.offset;
    if (request.command == kEraseCommand) {
        // Only the offset has to be aligned; the length goes to the chip as given. The data buffer
        // plays no part in an erase and is not checked.
        if (!fits || request.offset % FlashChip::kBlockSize != 0) {
            return answer(kStatusRefused, FlashRequestOutcome::kBadBlock);
        }
        return chip_.Erase(request.offset, request.length)
                   ? answer(kStatusDone, FlashRequestOutcome::kDone)
                   : answer(kStatusFailed, FlashRequestOutcome::kFlashFailed);
    }
    // The buffer range is checked before the read, so a bad address ends as a refusal with status
    // 2 and the chip is not touched.
    if (!fits || !InMemory(request.dataBuffer, request.length)) {
        return answer(kStatusRefused, FlashRequestOutcome::kBadBlock);
    }
    const auto data = memory.Read(request.dataBuffer, request.length);
    return chip_.Write(request.offset, data, (request.flags & kMergedFlag) != 0)
               ? answer(kStatusDone, FlashRequestOutcome::kDone)
               : answer(kStatusFailed, FlashRequestOutcome::kFlashFailed);
}

nlohmann::ordered_json FlashService::Describe() const
{
    return {
        {"sequenceOpen", open_}, {"nvramClearRequested", clearNvram_}, {"requests", log_.Records().size()}};
}

} // namespace sim
