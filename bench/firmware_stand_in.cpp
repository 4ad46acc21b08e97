/*
 * Everything works on one process-wide Memory object, built on first use, that holds the RAM
 * block, the flash and the received capsule. The library finds the firmware by following
 * addresses: GetProcAddress yields GetSystemFirmwareTable, whose FADT points to the DSDT, whose
 * "ASFH" value points to the descriptor listing the buffers. It reaches those buffers through
 * MapPhysToLin, fills in a request and writes a command to port 0xB2 with SetPortValReg. The
 * handler runs inside that call and answers by changing bytes of the request in RAM.
 */
#include "bench/firmware_stand_in.h"

#include <cstring>
#include <iterator>
#include <map>

#include "include/hwacc.h"
#include "include/kernel32.h"

namespace stand_in {

namespace {

// Physical memory: a RAM block with the firmware's descriptor, DSDT and
// buffers (the rest of it handed out by AllocatePhysMemory), and the flash
// decoded below 4 GiB (its top megabyte, 0xFFF00000 up, is the same bytes).
constexpr std::uint64_t kRamBase = 0x10000000;
constexpr std::uint32_t kRamSize = 0x800000;
constexpr std::uint64_t kFlashBase = 0xFE800000;

// These are offsets into the RAM block; kRamBase is added wherever an address is handed to the
// library.
constexpr std::uint32_t kDescriptor = 0x0;
constexpr std::uint32_t kDsdt = 0x1000;
constexpr std::uint32_t kCommandBlock = 0x2000;
constexpr std::uint32_t kPolicy = 0x3000;
constexpr std::uint32_t kChunkRequest = 0x4000;
constexpr std::uint32_t kVerify = 0x5000;
constexpr std::uint32_t kChunk = 0x10000;
constexpr std::uint32_t kDataBuffer = 0x100000;
constexpr std::uint32_t kAllocatable = 0x200000;

constexpr std::uint8_t kCapsuleGuid[16] = {0x8B, 0xA6, 0x3C, 0x4A, 0x23, 0x77, 0xFB, 0x48,
                                           0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D};

// The flash starts as 0xFF, the erased state, so whatever BuildFlash leaves alone reads as erased.
struct Memory {
    std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(kRamSize);
    std::vector<std::uint8_t> flash = std::vector<std::uint8_t>(kFlashSize, 0xFF);
    std::vector<std::uint8_t> capsule = std::vector<std::uint8_t>(kCapsuleSize);
    // AllocatePhysMemory relies on the map's ascending order to find gaps in one pass.
    std::map<std::uint32_t, std::uint32_t> allocated; // RAM offset -> size
    // Grows by the length of each stored chunk and is never reset, so a chunk sent twice counts
    // twice.
    std::uint64_t taken = 0;
};

// memcpy allows unaligned targets, such as the DSDT value at RAM offset 0x102A.
void Put32(std::uint8_t *at, std::uint32_t value)
{
    std::memcpy(at, &value, 4);
}

std::uint32_t Get32(const std::uint8_t *at)
{
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// The generator is seeded from the offset, so a region gets the same bytes in each process. The
// caller must keep at + length within the vector.
void Pattern(std::vector<std::uint8_t> &bytes, std::uint32_t at, std::uint32_t length)
{
    std::uint32_t state = at * 2654435761u + 1;
    for (std::uint32_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        bytes[at + i] = static_cast<std::uint8_t>(state >> 24);
    }
}

// The terminating null is not copied; the byte after the text keeps its value.
void PutText(std::vector<std::uint8_t> &bytes, std::uint32_t at, const char *text)
{
    std::memcpy(bytes.data() + at, text, std::strlen(text));
}

void BuildFlash(std::vector<std::uint8_t> &flash)
{
    Pattern(flash, 0x890000, 0x180000);
    Pattern(flash, 0xAE0000, 0x600000);
    Pattern(flash, 0x14C0000, 0x8000);
    Pattern(flash, 0x14E0000, 0x80000);
    Pattern(flash, 0x1590000, 0x120000);
    Pattern(flash, 0x1710000, 0xD0000);
    for (std::uint32_t volume : {0x800000u, 0xA90000u, 0xAD0000u, 0x1700000u, 0x14D0000u})
        PutText(flash, volume + 0x28, "_FVH");
    // The tag block near the end of the top megabyte.
    std::memset(flash.data() + 0x17F0000, 0, 0x100);
    // The block was zeroed first, so each text put into it ends in a null. Its physical address is
    // 0xFE800000 + 0x17F0000 = 0xFFFF0000.
    PutText(flash, 0x17F0000, "$BOOTEFI$");
    PutText(flash, 0x17F0000 + 14, "MODEL-TK77-B-R5");
    PutText(flash, 0x17F0000 + 74, "ZENT");
    PutText(flash, 0x17F0000 + 106, "Q7R42");
    // The "BSA_" block of region 7.
    PutText(flash, 0xA91000, "BSA_");
    Put32(flash.data() + 0xA91004, 0x100);
    Pattern(flash, 0xA91008, 0x100);
    // The "SICF" area: header, a "SICF" record and another, then erased.
    PutText(flash, 0x864000, "$SIA");
    Put32(flash.data() + 0x864004, 1);
    PutText(flash, 0x864008, "SICF");
    // 0x2E rounded up to a multiple of 8 is 0x30, the bytes filled next, which puts the following
    // record at 0x864040. In the same way 0x15 goes with 0x18 bytes there.
    Put32(flash.data() + 0x86400C, 0x2E);
    Pattern(flash, 0x864010, 0x30);
    PutText(flash, 0x864040, "OEMK");
    Put32(flash.data() + 0x864044, 0x15);
    Pattern(flash, 0x864048, 0x18);
}

void BuildFirmwareTables(std::vector<std::uint8_t> &ram)
{
    std::uint8_t *descriptor = ram.data() + kDescriptor;
    std::memcpy(descriptor, "$ASFH\x01\0\0", 8);
    // The order here is the descriptor's layout: entry i lands at byte 8 + 4 * i, so the command
    // block's address is at 12 and kVerify's at 28.
    const std::uint32_t buffers[] = {kDataBuffer, kCommandBlock, kPolicy, kChunkRequest, kChunk, kVerify};
    for (std::size_t i = 0; i < std::size(buffers); ++i)
        Put32(descriptor + 8 + 4 * i, static_cast<std::uint32_t>(kRamBase + buffers[i]));
    // A DSDT of a header and one name object: "ASFH" = the descriptor's address.
    std::uint8_t *dsdt = ram.data() + kDsdt;
    std::memcpy(dsdt, "DSDT", 4);
    // The name object takes 10 bytes: opcode, four name characters, a prefix for a 32-bit constant
    // and the four bytes of its value.
    Put32(dsdt + 4, 36 + 10);
    std::uint8_t *name = dsdt + 36;
    name[0] = 0x08;
    std::memcpy(name + 1, "ASFH", 4);
    name[5] = 0x0C;
    Put32(name + 6, static_cast<std::uint32_t>(kRamBase + kDescriptor));
}

Memory &TheMemory()
{
    static Memory memory = [] {
        Memory made;
        BuildFlash(made.flash);
        BuildFirmwareTables(made.ram);
        return made;
    }();
    return memory;
}

// The process's pointer to [physical, physical + length), or null.
std::uint8_t *At(std::uint64_t physical, std::uint64_t length)
{
    Memory &memory = TheMemory();
    if (physical >= kRamBase && physical + length <= kRamBase + kRamSize)
        return memory.ram.data() + (physical - kRamBase);
    // For example, 0xFFF00000 gives flash offset 0x1700000. A range that runs past the end of its
    // block gets null.
    if (physical >= kFlashBase && physical + length <= kFlashBase + kFlashSize)
        return memory.flash.data() + (physical - kFlashBase);
    return nullptr;
}

// Flash service: the command block at word 1.
void FlashRequest(std::uint8_t command, const HwaccRegisterImage &registers)
{
    // The 17 bytes are the data address at 0, the flash offset at 8, the length at 12 and the
    // status at 16.
    std::uint8_t *block = At(registers.word[1], 17);
    if (block == nullptr)
        return;
    const std::uint32_t offset = Get32(block + 8);
    const std::uint32_t length = Get32(block + 12);
    // Length is tested first so that kFlashSize - length cannot wrap; comparing the offset with
    // that difference also avoids overflow in offset + length.
    if (command == 0x22 && length <= 4096 && offset <= kFlashSize - length) {
        std::memset(TheMemory().flash.data() + offset, 0xFF, length);
    } else if (command == 0x23 && length <= 4096 && offset <= kFlashSize - length) {
        const std::uint8_t *data = At(Get32(block + 0), length);
        if (data != nullptr)
            std::memcpy(TheMemory().flash.data() + offset, data, length);
    }
    // The status is cleared whatever the command was, so 0x20, 0x21 and 0x24 are answered without
    // touching the flash.
    block[16] = 0;
}

// Secure-flash service: the request at words 1 and 2.
void SecureFlashRequest(std::uint8_t command, const HwaccRegisterImage &registers)
{
    // Word 2 is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const std::uint64_t address = registers.word[1] | std::uint64_t{registers.word[2]} << 32;
    std::uint8_t *request = At(address, 256);
    if (request == nullptr)
        return;
    if (command == 0x1E) {
        request[0] = 1;
        request[1] = 3;
    } else if (command == 0x1D) {
        std::uint64_t chunk;
        std::memcpy(&chunk, request, 8);
        const std::uint32_t offset = Get32(request + 8);
        const std::uint32_t length = Get32(request + 12);
        const std::uint8_t *bytes = At(chunk, length);
        if (bytes != nullptr && length <= kCapsuleSize && offset <= kCapsuleSize - length) {
            std::memcpy(TheMemory().capsule.data() + offset, bytes, length);
            TheMemory().taken += length;
            // Cleared only once the chunk is stored; otherwise the byte keeps the caller's value.
            request[16] = 0;
        }
    } else if (command == 0x1F) {
        request[29] = 0;
    }
}

} // namespace

// A view of the live flash, not a copy: erases and writes by FlashRequest show through it.
std::span<std::uint8_t> Flash()
{
    return TheMemory().flash;
}

// Copies the flash as it is at the time of the call, including changes made by earlier requests.
std::vector<std::uint8_t> CapsuleOfFlash()
{
    std::vector<std::uint8_t> capsule(kCapsuleSize, 0);
    std::memcpy(capsule.data(), kCapsuleGuid, sizeof kCapsuleGuid);
    Put32(capsule.data() + 16, kCapsuleHeaderSize);
    Put32(capsule.data() + 20, 0x00050000);
    Put32(capsule.data() + 24, kCapsuleSize);
    // The header size again as 16 bits, low byte first: 0x1000 is stored as 0x00, 0x10.
    capsule[28] = kCapsuleHeaderSize & 0xFF;
    capsule[29] = kCapsuleHeaderSize >> 8;
    std::memcpy(capsule.data() + kCapsuleHeaderSize, TheMemory().flash.data(), kFlashSize);
    return capsule;
}

std::uint64_t BytesTaken()
{
    return TheMemory().taken;
}

} // namespace stand_in

extern "C" {

uint32_t GetPortVal(uint32_t, uint32_t *value, uint32_t)
{
    *value = 0;
    return 1;
}

// Writes made here have no effect; commands reach the handlers through SetPortValReg alone.
uint32_t SetPortVal(uint32_t, uint32_t, uint32_t)
{
    return 1;
}

void *MapPhysToLin(uintptr_t physical, uint32_t length, uintptr_t *handle)
{
    *handle = 1;
    // The pointer leads straight into the shared memory, so the handlers see the library's writes
    // at once, and it stays usable after UnmapPhysicalMemory.
    return stand_in::At(physical, length);
}

uint32_t UnmapPhysicalMemory(uintptr_t, void *)
{
    return 1;
}

uint32_t Hwacc_ReadMSR(uint32_t, uint32_t *value)
{
    value[0] = value[1] = 0;
    return 1;
}

uint32_t Hwacc_WriteMSR(uint32_t, uint32_t *)
{
    return 1;
}

uint32_t Hwacc_Cpuid(uint32_t, uint32_t, uint32_t *regs)
{
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    return 1;
}

// The registers come by value, so a handler can return results only through memory.
uint32_t SetPortValReg(uint16_t port, uint8_t value, uint8_t, HwaccRegisterImage registers)
{
    if (port != 0xB2)
        return 1;
    if (value >= 0x1D && value <= 0x1F)
        stand_in::SecureFlashRequest(value, registers);
    else if (value >= 0x20 && value <= 0x24)
        stand_in::FlashRequest(value, registers);
    return 1;
}

void SEG32_CALLBACK(uintptr_t, HwaccProgressRecord)
{
}

// First fit in the RAM block behind the firmware's own buffers.
uintptr_t AllocatePhysMemory(uint32_t size, uintptr_t *release)
{
    auto &allocated = stand_in::TheMemory().allocated;
    std::uint32_t at = stand_in::kAllocatable;
    for (const auto &[offset, length] : allocated) {
        // Blocks start on 4 KiB boundaries and are visited in order, so offset is never below at
        // and the difference cannot wrap.
        if (offset - at >= size)
            break;
        // After a block of 0x1234 bytes at 0x200000, the next candidate is 0x202000.
        at = (offset + length + 0xFFF) & ~0xFFFu;
    }
    // The 64-bit sum keeps a huge size from wrapping past the check. On failure *release is left
    // unset.
    if (at + std::uint64_t{size} > stand_in::kRamSize)
        return 0;
    allocated[at] = size;
    *release = at;
    return static_cast<uintptr_t>(stand_in::kRamBase + at);
}

// Takes the RAM offset stored in *release, not the physical address. The bytes are not cleared, so
// a later allocation can see them.
void FreePhysMemory(uintptr_t release)
{
    stand_in::TheMemory().allocated.erase(static_cast<std::uint32_t>(release));
}

void OutputDebugStringA(const char *)
{
}

void Sleep(uint32_t)
{
}

// Time stands still here, so a wait that ends only when this count advances would never end.
uint32_t GetTickCount(void)
{
    return 0;
}

// Any library name succeeds; the result is just a non-null token, which GetProcAddress ignores.
void *LoadLibraryA(const char *)
{
    return &stand_in::TheMemory();
}

uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t id, void *buffer, uint32_t size)
{
    // The FADT only, with the DSDT address at offset 40.
    constexpr std::uint32_t kFadtLength = 244;
    if (provider != FIRMWARE_TABLE_PROVIDER_ACPI || id != 0x50434146) // "FACP"
        return 0;
    // A first call with a small size learns the needed length, and the buffer is not touched.
    if (size < kFadtLength)
        return kFadtLength;
    auto *fadt = static_cast<std::uint8_t *>(buffer);
    std::memset(fadt, 0, kFadtLength);
    std::memcpy(fadt, "FACP", 4);
    stand_in::Put32(fadt + 4, kFadtLength);
    stand_in::Put32(fadt + 40, static_cast<std::uint32_t>(stand_in::kRamBase + stand_in::kDsdt));
    return kFadtLength;
}

void *GetProcAddress(void *, const char *name)
{
    return std::strcmp(name, "GetSystemFirmwareTable") == 0 ? reinterpret_cast<void *>(&GetSystemFirmwareTable)
                                                             : nullptr;
}
}
