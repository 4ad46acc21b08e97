#include "sim/devices/variable_service/variable_service.h"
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

// Command fields.
constexpr std::uint32_t kCommandWordField = 0;
constexpr std::uint32_t kRequestField = 4;
constexpr std::uint32_t kFailedField = 24;
// Request fields.
constexpr std::uint32_t kGuidField = 0;
constexpr std::uint32_t kNameField = 16;
constexpr std::uint32_t kAttributesField = 20;
constexpr std::uint32_t kSizeField = 24;
constexpr std::uint32_t kDataField = 28;

// UEFI variable attributes the service takes: non-volatile, boot-service
// and runtime access.
constexpr std::uint32_t kNonVolatile = 1;
constexpr std::uint32_t kBootService = 2;
constexpr std::uint32_t kRuntime = 4;
constexpr std::uint32_t kKnownAttributes = kNonVolatile | kBootService | kRuntime;

// Called from the initialiser list, because store_ is a reference and has to be bound before the
// constructor body runs.
VariableStore &StoreOf(Machine &machine)
{
    auto *store = machine.Find<VariableStore>();
    if (!store) {
        ProfileFail("variableService", "the variable service needs the \"variables\" device");
    }
    return *store;
}

} // namespace

VariableService::VariableService(Machine &machine, const VariableServiceConfig &config)
    : Device("variableService"), machine_(machine), store_(StoreOf(machine)), layout_(config.layout)
{
    auto *smi = machine.Find<SmiDispatcher>();
    if (!smi) {
        ProfileFail("variableService", "the variable service needs the \"smi\" device");
    }
    // The handler captures a bare this, so the service has to stay at the same address for as long
    // as the dispatcher may call it.
    smi->Register(kSmiValue, "variable service", [this](const SmiContext &context) { Handle(context); });
    const std::uint64_t at = layout_.descriptor;
    // The length is passed explicitly because the literal contains NUL bytes: five characters,
    // 0x01 and two zeros fill offsets 0 to 7.
    machine.memory.Write(
        at, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>("$ANVM\x01\0\0"), 8));
    const std::uint32_t addresses[] = {layout_.command, layout_.request, layout_.nameBuffer,
                                       layout_.dataBuffer};
    for (std::size_t i = 0; i < std::size(addresses); ++i) {
        // The array order fixes the descriptor layout: i = 0 puts the command address at offset 8
        // and i = 3 the data buffer address at 20, which ends the 24 bytes.
        machine.memory.Write32(at + 8 + 4 * i, addresses[i]);
    }
    machine.announcements.dsdtNames["ANVM"] = layout_.descriptor;
}

void VariableService::Handle(const SmiContext &context)
{
    VariableServiceRecord record;
    record.timeMs = machine_.clock.Now();
    if (!context.registers) {
        machine_.StrictError("variable service SMI without a register image: no command address");
        log_.Append(record);
        return;
    }
    record.command = context.registers->word[4];
    auto &memory = machine_.memory;
    const std::uint32_t word = memory.Read32(record.command + kCommandWordField);
    record.commandCode = static_cast<std::uint8_t>(word >> 8);
    if (faults_.Ignores()) {
        log_.Append(record);
        return;
    }
    std::uint8_t status = faults_.Fails();
    if (status == 0) {
        status = Perform(record);
    }
    record.handled = true;
    record.status = status;
    if (status != 0 && status != kDeviceError) {
        machine_.StrictError("variable service refused \"" + Utf8FromUtf16(record.name) + "\" " +
                             record.guid.Text() + " (status " + HexText(status) + ", attributes " +
                             HexText(record.attributes) + ", size " + std::to_string(record.size) + ")");
    }
    memory.Write32(record.command + kCommandWordField, (word & 0xFFFF0000u) | std::uint32_t{status} << 8);
    const std::uint32_t failed = memory.Read32(record.command + kFailedField);
    memory.Write32(record.command + kFailedField, status == 0 ? failed & ~1u : failed | 1u);
    log_.Append(record);
}

std::uint8_t VariableService::Perform(VariableServiceRecord &record)
{
    auto &memory = machine_.memory;
    if (record.commandCode != kSetVariable) {
        return kUnsupported;
    }
    record.request = memory.Read32(record.command + kRequestField);
    if (record.request == 0) {
        return kInvalidParameter;
    }
    memory.Read(record.request + kGuidField, std::span<std::uint8_t>(record.guid.bytes));
    const std::uint32_t nameAddress = memory.Read32(record.request + kNameField);
    record.attributes = memory.Read32(record.request + kAttributesField);
    record.size = memory.Read32(record.request + kSizeField);
    const std::uint32_t dataAddress = memory.Read32(record.request + kDataField);
    if (nameAddress == 0) {
        return kInvalidParameter;
    }
    bool terminated = false;
    // Reads at most 256 two-byte units including the NUL, so the longest accepted name has 255.
    // The 64-bit address keeps the sum from wrapping near 4 GiB.
    for (std::uint32_t i = 0; i < kNameBufferSize / 2; ++i) {
        const auto character = static_cast<char16_t>(memory.ReadValue(std::uint64_t{nameAddress} + 2 * i, 2));
        if (character == 0) {
            terminated = true;
            break;
        }
        record.name += character;
    }
    if (!terminated || record.name.empty()) {
        return kInvalidParameter;
    }
    // Decided before the attribute and data checks, so a delete succeeds with unknown attribute
    // bits or a zero data address.
    const bool erase = record.size == 0 || record.attributes == 0;
    if (erase) {
        return store_.Delete(record.name, record.guid) ? std::uint8_t{0} : kNotFound;
    }
    if ((record.attributes & ~kKnownAttributes) != 0) {
        return kUnsupported;
    }
    // Runtime access needs boot-service access too: attributes 5 are refused, while 7 and 3 pass.
    if ((record.attributes & kRuntime) != 0 && (record.attributes & kBootService) == 0) {
        return kInvalidParameter;
    }
    if (dataAddress == 0) {
        return kInvalidParameter;
    }
    // Has to precede the read below, since the size comes from the guest and could otherwise ask
    // for a copy of nearly 4 GiB.
    if (record.size > VariableStore::kMaxSize) {
        return kOutOfResources;
    }
    record.data = memory.Read(dataAddress, record.size);
    // The data is passed as a copy, so the record still holds the bytes when Handle logs it.
    store_.SetVariable(record.name, record.guid, record.data);
    return 0;
}

nlohmann::ordered_json VariableService::Describe() const
{
    return {{"smi", HexText(kSmiValue, 2)},
            {"layout",
             {{"descriptor", HexText(layout_.descriptor, 8)},
              {"command", HexText(layout_.command, 8)},
              {"request", HexText(layout_.request, 8)},
              {"nameBuffer", HexText(layout_.nameBuffer, 8)},
              {"dataBuffer", HexText(layout_.dataBuffer, 8)}}},
            {"requests", log_.Records().size()}};
}

} // namespace sim
