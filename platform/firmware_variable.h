// Firmware variable mailbox: single fields of UEFI variables read and
// written through the shared buffer the DSDT announces as "RAMB" and a
// software SMI on the FADT's SMI command port.
#ifndef PLATFORM_FIRMWARE_VARIABLE_H
#define PLATFORM_FIRMWARE_VARIABLE_H

#include <stdint.h>

// A vendor GUID in the UEFI byte layout (the three leading parts little-endian).
struct Guid {
    uint8_t bytes[16];
};

constexpr Guid MakeGuid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8])
{
    Guid guid{};
    for (uint32_t i = 0; i < 4; ++i)
        guid.bytes[i] = uint8_t(data1 >> (8 * i));
    for (uint32_t i = 0; i < 2; ++i) {
        guid.bytes[4 + i] = uint8_t(data2 >> (8 * i));
        guid.bytes[6 + i] = uint8_t(data3 >> (8 * i));
    }
    for (uint32_t i = 0; i < 8; ++i)
        guid.bytes[8 + i] = data4[i];
    return guid;
}

namespace mailbox {
inline constexpr uint32_t kBufferSize = 0x10000;
inline constexpr uint8_t kSmiValue = 0x90;
inline constexpr uint32_t kReadField = 0x80000006;
inline constexpr uint32_t kWriteField = 0x80000007;
inline constexpr uint32_t kNameCharacters = 119; // and the terminating NUL
inline constexpr uint32_t kNoBuffer = 0xFFFFFFFF;
} // namespace mailbox

// The request block at offset 0 of the mailbox buffer, little-endian.
struct MailboxRequest {
    uint32_t fieldOffset;
    uint32_t fieldSize;
    uint32_t value; // write: the new value; read: 0 in, the field out
    uint32_t command;
    uint8_t guid[16];
    char16_t name[120];
};
static_assert(sizeof(MailboxRequest) == 272);

// The mailbox buffer's physical address, or 0xFFFFFFFF when not found.
uint32_t GetRambAddress();

// Copy count bytes between block and the mailbox buffer, both at position;
// 1 on success, 0 when the buffer cannot be found or mapped.
uint32_t WriteRamb(const void *source, uint32_t position, uint32_t count);
uint32_t ReadRamb(void *destination, uint32_t position, uint32_t count);

// Writes the SMI value to the SMI command port, when it is known.
void TriggerSmi();

// One field read or written, with the status of the exchange: 0 when the
// firmware's handler served the request; kStatusInvalidParameter when the
// buffer cannot be found or mapped; kStatusNotServed when the FADT names no
// SMI command port. A read delivers *value only on 0. The accesses are
// those of GetFirmwareVariable and SetFirmwareVariable.
uint32_t ReadFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size,
                              uint32_t *value);
uint32_t WriteFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size,
                               uint32_t value);

// For callers that examine no status: the field's 32-bit value (0 when the
// mailbox is not available), and a write without a result.
uint32_t GetFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size);
void SetFirmwareVariable(const char16_t *name, const Guid &guid, uint32_t offset, uint32_t size,
                         uint32_t value);

// The module-wide request block as the last request left it.
const MailboxRequest &LastMailboxRequest();

#endif
