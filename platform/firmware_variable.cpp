#include "platform/firmware_variable.h"

#include "platform/acpi.h"
#include "platform/byte_helpers.h"
#include "platform/hardware_access.h"
#include "platform/hardware_status.h"
#include "platform/physical_mapping.h"

namespace {

constexpr uint32_t kFadtMapSize = 127;
constexpr uint32_t kDsdtHeaderMapSize = 44;
// AML of a named integer: name op, four characters, DWORD prefix, value.
constexpr uint32_t kNamedValueOffset = 5;

constinit uint32_t gRambAddress = 0;
constinit uint32_t gSmiCommandPort = 0;
constinit MailboxRequest gRequest = {};

// Searches the DSDT for "RAMB"; 0 when the DSDT cannot be read or lacks it.
uint32_t SearchDsdtForRamb(uint32_t dsdtAddress)
{
    uint32_t length = 0;
    {
        PhysicalMapping header(dsdtAddress, kDsdtHeaderMapSize);
        if (!header)
            return 0;
        length = header.Word(acpi::kLengthOffset);
    }
    PhysicalMapping dsdt(dsdtAddress, length);
    if (!dsdt)
        return 0;
    const int32_t match = FindPattern(dsdt.Bytes(), length, u"RAMB");
    // The value must lie inside the mapped table too.
    if (match < 0 || uint32_t(match) + kNamedValueOffset + 4 > length)
        return 0;
    return dsdt.Word(uint32_t(match) + kNamedValueOffset);
}

void FillRequest(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size, uint32_t value,
                 uint32_t command)
{
    gRequest.fieldOffset = offset;
    gRequest.fieldSize = size;
    gRequest.value = value;
    gRequest.command = command;
    FillBytes(gRequest.guid, 0, sizeof gRequest - 16);
    CopyBytes(gRequest.guid, guid.bytes, sizeof guid.bytes);
    // A longer name is cut so that the block still ends in a NUL.
    uint32_t characters = WideStringLength(name);
    if (characters > mailbox::kNameCharacters)
        characters = mailbox::kNameCharacters;
    CopyBytes(gRequest.name, name, characters * 2);
}

// Maps the mailbox buffer and copies count bytes at position one way.
uint32_t CopyWithBuffer(void *block, uint32_t position, uint32_t count, bool toBuffer)
{
    const uint32_t address = GetRambAddress();
    if (address == mailbox::kNoBuffer || count > mailbox::kBufferSize ||
        position > mailbox::kBufferSize - count)
        return 0;
    PhysicalMapping buffer(address, mailbox::kBufferSize);
    if (!buffer)
        return 0;
    uint8_t *here = static_cast<uint8_t *>(block) + position;
    if (toBuffer)
        CopyBytes(buffer.Bytes() + position, here, count);
    else
        CopyBytes(here, buffer.Bytes() + position, count);
    return 1;
}

// Writes the block and raises the SMI (only after a written block), then
// reads the block back when asked (also after a failed write, which leaves
// the value field as it was). 0 when the firmware's handler ran on the
// block and, for a read, the answer came back; kStatusInvalidParameter when
// the buffer cannot be found or mapped; kStatusNotServed when the SMI
// command port is 0, so no handler ran.
uint32_t ExchangeRequest(bool readBack)
{
    const bool written = WriteRamb(&gRequest, 0, sizeof gRequest) == 1;
    const bool raised = written && gSmiCommandPort != 0;
    if (written)
        TriggerSmi();
    const bool answered = !readBack || ReadRamb(&gRequest, 0, sizeof gRequest) == 1;
    if (!written || !answered)
        return kStatusInvalidParameter;
    return raised ? kStatusSuccess : kStatusNotServed;
}

} // namespace

uint32_t GetRambAddress()
{
    if (gRambAddress != 0 && gSmiCommandPort != 0)
        return gRambAddress;
    const uint32_t fadtAddress = FindAcpiTable(acpi::kFadtSignature);
    if (fadtAddress == 0)
        return mailbox::kNoBuffer;
    uint32_t dsdtAddress = 0;
    {
        PhysicalMapping fadt(fadtAddress, kFadtMapSize);
        if (!fadt)
            return mailbox::kNoBuffer;
        gSmiCommandPort = fadt.Word(acpi::kFadtSmiCommandOffset);
        dsdtAddress = fadt.Word(acpi::kFadtDsdtOffset);
    }
    // Not found clears the address, so the next call searches again.
    gRambAddress = SearchDsdtForRamb(dsdtAddress);
    return gRambAddress != 0 ? gRambAddress : mailbox::kNoBuffer;
}

uint32_t WriteRamb(const void *source, uint32_t position, uint32_t count)
{
    return CopyWithBuffer(const_cast<void *>(source), position, count, true);
}

uint32_t ReadRamb(void *destination, uint32_t position, uint32_t count)
{
    return CopyWithBuffer(destination, position, count, false);
}

void TriggerSmi()
{
    if (gSmiCommandPort != 0)
        WritePortByte(uint16_t(gSmiCommandPort & 0xFFFF), mailbox::kSmiValue);
}

uint32_t ReadFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size,
                              uint32_t *value)
{
    FillRequest(name, guid, offset, size, 0, mailbox::kReadField);
    const uint32_t status = ExchangeRequest(true);
    if (status == kStatusSuccess)
        *value = gRequest.value;
    return status;
}

uint32_t WriteFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size,
                               uint32_t value)
{
    FillRequest(name, guid, offset, size, value, mailbox::kWriteField);
    return ExchangeRequest(false);
}

uint32_t GetFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size)
{
    FillRequest(name, guid, offset, size, 0, mailbox::kReadField);
    // The handler has run when the port write returns; the block is read
    // back even when the write failed (it then keeps its value 0).
    (void)ExchangeRequest(true);
    return gRequest.value;
}

void SetFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size,
                         uint32_t value)
{
    (void)WriteFirmwareVariable(name, guid, offset, size, value);
}

const MailboxRequest &LastMailboxRequest()
{
    return gRequest;
}
