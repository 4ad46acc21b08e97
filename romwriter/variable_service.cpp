#include "romwriter/variable_service.h"

#include "platform/byte_helpers.h"
#include "romwriter/board_io.h"
#include "romwriter/firmware_buffer.h"
#include "romwriter/firmware_descriptor.h"
#include "platform/little_endian.h"

namespace {

constexpr uint32_t kDescriptorSize = 24;
constexpr uint8_t kCommandSetVariable = 3;
// The cleared bytes include the one at kFailedOffset, so its low bit reads 0 unless the firmware
// sets it.
constexpr uint32_t kCommandCleared = 48;
constexpr uint32_t kFailedOffset = 24;
constexpr uint32_t kDataCopyLimit = 0x1A000;

// Indexes both kBuffers and the mapped buffers, so the rows of kBuffers must keep this order.
enum Buffer : uint8_t { kCommand, kRequest, kName, kData, kBufferCount };

constexpr BufferRow kBuffers[kBufferCount] = {
    {8, 128},
    {12, 128},
    {16, 512},
    {20, 0x20000},
};

struct FirmwareStatusRow {
    uint8_t firmware;
    uint64_t status;
};

constexpr FirmwareStatusRow kFirmwareStatuses[] = {
    {0x82, efi::kInvalidParameter}, {0x85, efi::kBufferTooSmall}, {0x86, efi::kUnsupported},
    {0x87, efi::kDeviceError},      {0x8E, efi::kNotFound},
};

// {4034591C-48EA-4CDC-864F-E7CB61CFD0F2} in the UEFI byte layout.
constexpr uint8_t kFtmActiveGuid[16] = {0x1C, 0x59, 0x34, 0x40, 0xEA, 0x48, 0xDC, 0x4C,
                                        0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2};
// Non-volatile (1), boot service access (2) and runtime access (4).
constexpr uint32_t kNonVolatileBootRuntime = 7;

struct VariableService {
    DescriptorLookup lookup;
    FirmwareBuffer buffers[kBufferCount];
};

constinit VariableService gVariableService = {};

// A code without a row in the table comes back as kAborted.
uint64_t StatusOfFirmware(uint8_t firmware)
{
    for (const FirmwareStatusRow &row : kFirmwareStatuses) {
        if (row.firmware == firmware)
            return row.status;
    }
    return efi::kAborted;
}

} // namespace

bool OpenVariableService()
{
    const uint8_t *descriptor = gVariableService.lookup.Find("ANVM", kDescriptorSize);
    // A DSDT that was read but gives no descriptor falls back to buffers of
    // our own; only one that cannot be read fails the opening.
    if (descriptor == nullptr && !gVariableService.lookup.DsdtRead())
        return false;
    return TakeBuffers(descriptor, kBuffers, gVariableService.buffers).Done();
}

void CloseVariableService()
{
    for (FirmwareBuffer &buffer : gVariableService.buffers)
        buffer.Release();
    gVariableService.lookup.Release();
}

uint64_t SetVariable(const char16_t *name, const uint8_t *guid, uint32_t attributes, uint32_t size,
                     const void *data)
{
    if (name == nullptr || guid == nullptr || data == nullptr)
        return efi::kInvalidParameter;
    FirmwareBuffer *buffers = gVariableService.buffers;

    // The name with its terminator, cut to fit the name buffer.
    const uint32_t nameCapacity = kBuffers[kName].size / 2;
    uint8_t *nameBytes = buffers[kName].Bytes();
    uint32_t length = WideStringLength(name) + 1;
    if (length > nameCapacity)
        length = nameCapacity;
    for (uint32_t i = 0; i < length; ++i) {
        // The last unit kept is the terminator: 300 characters need 301 units, are cut to 256, and
        // leave 255 characters and a NUL.
        const char16_t c = i + 1 == length ? char16_t(0) : name[i];
        nameBytes[2 * i] = uint8_t(c);
        nameBytes[2 * i + 1] = uint8_t(c >> 8);
    }

    // The request takes 32 bytes, with the GUID first. It points to the name and data by physical
    // address, because the firmware does not share this process's mappings.
    uint8_t *request = buffers[kRequest].Bytes();
    CopyBytes(request, guid, 16);
    StoreU32(request + 16, buffers[kName].Physical32());
    StoreU32(request + 20, attributes);
    StoreU32(request + 24, size);
    StoreU32(request + 28, buffers[kData].Physical32());
    CopyBytes(buffers[kData].Bytes(), data, size < kDataCopyLimit ? size : kDataCopyLimit);

    uint8_t *command = buffers[kCommand].Bytes();
    FillBytes(command, 0, kCommandCleared);
    // Byte 0 holds the SMI number and byte 1 the command. Both are read again after the SMI, so
    // the number still standing in byte 0 means that nothing handled the call.
    StoreU32(command, uint32_t(kCommandSetVariable) << 8 | board_io::kVariableServiceSmi);
    StoreU32(command + 4, buffers[kRequest].Physical32());
    HwaccRegisterImage registers = {};
    registers.word[4] = buffers[kCommand].Physical32();
    RaiseServiceSmi(uint8_t(board_io::kVariableServiceSmi), registers);

    if (command[0] == board_io::kVariableServiceSmi)
        return efi::kNotHandled;
    if ((command[kFailedOffset] & 1) == 0)
        return efi::kSuccess;
    // Byte 1 went out as the command number and now holds the firmware's status; 0x8E, for
    // example, becomes kNotFound.
    return StatusOfFirmware(command[1]);
}

void SetFtmActiveFlag()
{
    if (OpenVariableService()) {
        const uint8_t one = 1;
        SetVariable(u"FTMActiveFlag", kFtmActiveGuid, kNonVolatileBootRuntime, 1, &one);
    }
    CloseVariableService();
}
