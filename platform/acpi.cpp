#include "platform/acpi.h"

#include "include/kernel32.h"

#include "platform/byte_helpers.h"
#include "platform/physical_mapping.h"
#include "platform/whole_words.h"

namespace {

constexpr uintptr_t kRootPointerArea = 0xE0000;
constexpr uint32_t kRootPointerAreaSize = 0x20000;
constexpr uint32_t kRootPointerRsdtOffset = 16;
constexpr uint32_t kRsdtEntryLimit = 256;
constexpr uint32_t kRsdtMapSize = acpi::kHeaderSize + 4 * kRsdtEntryLimit; // 1060

using FirmwareTableService = uint32_t(OS_SERVICE_CALL *)(uint32_t provider, uint32_t id, void *buffer,
                                                          uint32_t size);

// Module-wide caches, kept for the life of the module.
constinit uint32_t gRsdtAddress = 0;
constinit uint16_t gPm1aEventPort = 0;
constinit FirmwareTableService gFirmwareTableService = nullptr;
constinit uint8_t gFadtBuffer[acpi::kFadtBufferSize] = {};

// Scans the BIOS area for the root pointer and caches the RSDT address.
bool LocateRsdt()
{
    PhysicalMapping area(kRootPointerArea, kRootPointerAreaSize);
    if (!area)
        return false;
    const int32_t match = FindPattern(area.Bytes(), area.Length(), u"RSD PTR");
    // A signature too close to the end has no RSDT field inside the area.
    if (match < 0 || uint32_t(match) + kRootPointerRsdtOffset + 4 > area.Length())
        return false;
    gRsdtAddress = area.Word(uint32_t(match) + kRootPointerRsdtOffset);
    return true;
}

// Entries the RSDT's length claims, never more than the mapped 256; a
// length below the header holds none.
uint32_t RsdtEntryCount(const PhysicalMapping &rsdt)
{
    const uint32_t length = rsdt.Word(acpi::kLengthOffset);
    if (length < acpi::kHeaderSize)
        return 0;
    const uint32_t count = (length - acpi::kHeaderSize) / 4;
    return count < kRsdtEntryLimit ? count : kRsdtEntryLimit;
}

uint32_t RsdtEntry(const PhysicalMapping &rsdt, uint32_t index)
{
    return rsdt.Word(acpi::kHeaderSize + 4 * index);
}

enum class Search { kFound, kNotFound, kUnmappable };

// Entry pass: the first entry whose signature matches.
Search FindBySignature(const PhysicalMapping &rsdt, uint32_t signature, uint32_t &address)
{
    const uint32_t count = RsdtEntryCount(rsdt);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = RsdtEntry(rsdt, i);
        PhysicalMapping header(entry, acpi::kHeaderSize);
        if (!header)
            return Search::kUnmappable;
        if (header.Word(0) == signature) {
            address = entry;
            return Search::kFound;
        }
    }
    return Search::kNotFound;
}

// FADT fallback: the first entry whose DSDT field points at a table signed
// "DSDT", whatever its own signature says.
Search FindByDsdtPointer(const PhysicalMapping &rsdt, uint32_t &address)
{
    const uint32_t count = RsdtEntryCount(rsdt);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = RsdtEntry(rsdt, i);
        // The DSDT field lies past the 36-byte header: map what is read.
        PhysicalMapping table(entry, acpi::kFadtDsdtOffset + 4);
        if (!table)
            return Search::kUnmappable;
        PhysicalMapping dsdt(table.Word(acpi::kFadtDsdtOffset), acpi::kHeaderSize);
        if (dsdt && CompareBytes(dsdt.Bytes(), "DSDT", 4) == 0) {
            address = entry;
            return Search::kFound;
        }
    }
    return Search::kNotFound;
}

} // namespace

WITH_SSE2 int32_t FindPattern(const uint8_t *buffer, uint32_t length, const char16_t *pattern)
{
    const uint32_t patternLength = WideStringLength(pattern);
    if (patternLength > length)
        return -1;
    const uint32_t lastStart = length - patternLength;
    auto matchesAt = [&](uint32_t offset) {
        uint32_t i = 0;
        while (i < patternLength && buffer[offset + i] == uint8_t(pattern[i]))
            ++i;
        return i == patternLength;
    };
    uint32_t offset = 0;
    if (patternLength >= 2) {
        // Sixteen offsets at a time: a block and the block one byte on, each
        // compared with its pattern byte. The candidates are the offsets
        // whose byte is the pattern's first and whose next byte is its
        // second, lowest first; one past the last start ends the search.
        using words::kBlockSize;
        using Block = words::UnalignedBlock;
        const words::Block first = words::Block{} + uint8_t(pattern[0]);
        const words::Block second = words::Block{} + uint8_t(pattern[1]);
        for (; offset <= lastStart && length - offset > kBlockSize; offset += kBlockSize) {
            const words::Block here = *reinterpret_cast<const Block *>(buffer + offset);
            const words::Block next = *reinterpret_cast<const Block *>(buffer + offset + 1);
            for (uint32_t candidates = words::LaneMask((here == first) & (next == second)); candidates != 0;
                 candidates &= candidates - 1) {
                const uint32_t at = offset + uint32_t(__builtin_ctz(candidates));
                if (at > lastStart)
                    return -1;
                if (matchesAt(at))
                    return int32_t(at);
            }
        }
    }
    for (; offset <= lastStart; ++offset) {
        if (matchesAt(offset))
            return int32_t(offset);
    }
    return -1;
}

uint32_t FindAcpiTable(uint32_t signature)
{
    if (gRsdtAddress == 0 && !LocateRsdt())
        return 0;

    PhysicalMapping rsdt(gRsdtAddress, kRsdtMapSize);
    if (!rsdt)
        return 0;
    uint32_t address = 0;
    Search search = FindBySignature(rsdt, signature, address);
    if (search == Search::kNotFound && signature == acpi::kFadtSignature)
        search = FindByDsdtPointer(rsdt, address);
    return search == Search::kFound ? address : 0;
}

uint32_t GetAcpiTable(uint32_t signature, void *buffer, uint32_t size)
{
    if (gFirmwareTableService == nullptr) {
        void *kernel = LoadLibraryA("kernel32.dll");
        if (kernel == nullptr)
            return 0;
        gFirmwareTableService =
            reinterpret_cast<FirmwareTableService>(GetProcAddress(kernel, "GetSystemFirmwareTable"));
    }
    if (gFirmwareTableService != nullptr) {
        // The service answers the size it needs, copying nothing, for a
        // table that does not fit: that is no copy. It answers 0 for a table
        // it does not serve (some systems serve no ACPI table at all): then
        // the table is looked for in physical memory, as without the service.
        const uint32_t copied = gFirmwareTableService(FIRMWARE_TABLE_PROVIDER_ACPI, signature, buffer, size);
        if (copied != 0)
            return copied <= size ? 1 : 0;
    }

    const uint32_t address = FindAcpiTable(signature);
    if (address == 0 || size < acpi::kLengthOffset + 4)
        return 0;
    PhysicalMapping table(address, size);
    if (!table)
        return 0;
    const uint32_t length = table.Word(acpi::kLengthOffset);
    CopyBytes(buffer, table.Bytes(), length < size ? length : size);
    return 1;
}

uint16_t GetPm1aEventPort()
{
    if (gPm1aEventPort == 0 && GetAcpiTable(acpi::kFadtSignature, gFadtBuffer, sizeof gFadtBuffer) == 1)
        gPm1aEventPort = uint16_t(LoadWord(gFadtBuffer, acpi::kFadtPm1aEventOffset) & 0xFFFF);
    return gPm1aEventPort;
}

uint8_t *FadtBuffer()
{
    return gFadtBuffer;
}
