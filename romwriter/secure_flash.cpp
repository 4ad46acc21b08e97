#include "romwriter/secure_flash.h"

#include "include/romwriter.h"

#include "platform/byte_helpers.h"
#include "romwriter/board_io.h"
#include "romwriter/firmware_buffer.h"
#include "romwriter/firmware_descriptor.h"
#include "platform/little_endian.h"

namespace {

// SMI values of the secure-flash service.
constexpr uint8_t kSmiCapsuleChunk = 0x1D;
constexpr uint8_t kSmiPolicy = 0x1E;
constexpr uint8_t kSmiVerify = 0x1F;

constexpr uint32_t kPolicyCleared = 259;
constexpr uint32_t kChunkSize = 0x10000;
constexpr uint32_t kVerifyRequestSize = 34;
constexpr uint8_t kFlashTypeLibrary = 4;
constexpr uint8_t kFlashTypeFirmware = 2;
constexpr uint32_t kVerifyWord = 7;

// The four buffers, with the descriptor offset of each address and its size.
enum Buffer : uint8_t { kPolicy, kChunkRequest, kChunk, kVerify, kBufferCount };

constexpr BufferRow kBuffers[kBufferCount] = {
    {16, 512},
    {20, 256},
    {24, kChunkSize},
    {28, 256},
};

// kNotAsked must stay first: its value is zero, which is what the zero-initialized gSecureFlash
// starts with.
enum class Policy : uint8_t { kNotAsked, kInForce, kNone };

struct SecureFlash {
    bool ready;
    bool hasDescriptor;
    // The descriptor as the setup found it, for the flash service's buffers.
    uint8_t descriptor[kSecureFlashDescriptorSize];
    Policy policy;
    FirmwareBuffer buffers[kBufferCount];
};

constinit SecureFlash gSecureFlash = {};

// The firmware gets the request's physical address, low half in word[1] and high half in word[2].
// The answer comes back in the request buffer.
void SendRequest(uint8_t value, const FirmwareBuffer &request)
{
    const uint64_t address = request.Physical();
    HwaccRegisterImage registers = {};
    registers.word[1] = static_cast<uint32_t>(address);
    // The 32-bit build hands 32-bit addresses, upper half zero.
    registers.word[2] = sizeof(uintptr_t) == 8 ? static_cast<uint32_t>(address >> 32) : 0;
    RaiseServiceSmi(value, registers);
}

} // namespace

bool SetUpSecureFlash()
{
    if (gSecureFlash.ready)
        return true;
    DescriptorLookup lookup;
    const uint8_t *descriptor = lookup.Find("ASFH", kSecureFlashDescriptorSize);
    gSecureFlash.hasDescriptor = descriptor != nullptr;
    if (descriptor != nullptr)
        CopyBytes(gSecureFlash.descriptor, descriptor, kSecureFlashDescriptorSize);
    const bool acquired = TakeBuffers(descriptor, kBuffers, gSecureFlash.buffers).Done();
    lookup.Release();
    if (!acquired) {
        // Nothing is kept of a failed setup; the next opening tries again.
        for (FirmwareBuffer &buffer : gSecureFlash.buffers)
            buffer.Release();
        return false;
    }
    gSecureFlash.ready = true;
    return true;
}

bool SecureFlashReady()
{
    return gSecureFlash.ready;
}

const uint8_t *SecureFlashDescriptor()
{
    return gSecureFlash.hasDescriptor ? gSecureFlash.descriptor : nullptr;
}

bool SecureFlashPolicyInForce()
{
    if (gSecureFlash.policy == Policy::kNotAsked) {
        // The answer is settled before the service is asked, so a query made before a successful
        // setup keeps kNone for the rest of the process. Setup must therefore come first.
        gSecureFlash.policy = Policy::kNone;
        if (gSecureFlash.ready) {
            const FirmwareBuffer &buffer = gSecureFlash.buffers[kPolicy];
            FillBytes(buffer.Bytes(), 0, kPolicyCleared);
            SendRequest(kSmiPolicy, buffer);
            // Both of the first two bytes must be nonzero for the policy to count as in force.
            if (buffer.Bytes()[0] != 0 && buffer.Bytes()[1] != 0)
                gSecureFlash.policy = Policy::kInForce;
        }
    }
    return gSecureFlash.policy == Policy::kInForce;
}

bool LoadCapsule(const uint8_t *capsule, uint32_t size)
{
    if (!gSecureFlash.ready || !SecureFlashPolicyInForce() || size == 0)
        return false;
    const FirmwareBuffer &request = gSecureFlash.buffers[kChunkRequest];
    const FirmwareBuffer &chunk = gSecureFlash.buffers[kChunk];
    for (uint32_t offset = 0; offset < size; offset += kChunkSize) {
        // The last chunk may be shorter: a size of 0x18000 gives one chunk of 0x10000 bytes and
        // one of 0x8000.
        const uint32_t length = size - offset < kChunkSize ? size - offset : kChunkSize;
        uint8_t *fields = request.Bytes();
        StoreU64(fields + 0, chunk.Physical());
        StoreU32(fields + 8, offset);
        StoreU32(fields + 12, length);
        // The status byte is preset to failure and must be zero after the SMI, so a request that
        // nothing answers ends the load. It is set again for each chunk.
        fields[16] = 1;
        CopyBytes(chunk.Bytes(), capsule + offset, length);
        SendRequest(kSmiCapsuleChunk, request);
        if (fields[16] != 0)
            return false;
    }
    return true;
}

bool VerifyCapsule(uint32_t flags, uint32_t size)
{
    if (!gSecureFlash.ready || !SecureFlashPolicyInForce() || size == 0)
        return false;
    const FirmwareBuffer &request = gSecureFlash.buffers[kVerify];
    uint8_t *fields = request.Bytes();
    FillBytes(fields, 0, kVerifyRequestSize);
    fields[0] = (flags & FLAG_LIBRARY_FLASH) != 0 ? kFlashTypeLibrary : kFlashTypeFirmware;
    // The request is packed: this word fills bytes 1 to 4 and the size bytes 21 to 24. Neither is
    // aligned, so both are stored bytewise.
    StoreU32(fields + 1, kVerifyWord);
    StoreU32(fields + 21, size);
    SendRequest(kSmiVerify, request);
    return fields[29] == 0;
}
