#include "romwriter/firmware_descriptor.h"

#include "platform/acpi.h"
#include "platform/little_endian.h"

namespace {

constexpr uint8_t kAmlNameOp = 0x08;
// Name op, four name bytes, integer prefix, 32-bit address.
constexpr uint32_t kNameObjectSize = 10;
constexpr uint32_t kNamedPrefixSize = 5; // the name op and the name
constexpr uint32_t kAddressOffset = 6;

} // namespace

const uint8_t *DescriptorLookup::Find(const char (&name)[5], uint32_t size)
{
    dsdtRead_ = false;
    if (!fadt_.Allocate(acpi::kFadtBufferSize) || !fadt_.Map(acpi::kFadtBufferSize))
        return nullptr;
    if (GetAcpiTable(acpi::kFadtSignature, fadt_.Bytes(), acpi::kFadtBufferSize) == 0)
        return nullptr;

    const uint32_t dsdtAddress = LoadU32(fadt_.Bytes() + acpi::kFadtDsdtOffset);
    dsdtHeader_.Take(dsdtAddress);
    if (!dsdtHeader_.Map(acpi::kHeaderSize))
        return nullptr;
    const uint32_t length = LoadU32(dsdtHeader_.Bytes() + acpi::kLengthOffset);
    dsdt_.Take(dsdtAddress);
    if (length < kNameObjectSize) {
        // Holds no name object: read, and nothing found.
        dsdtRead_ = true;
        return nullptr;
    }
    if (!dsdt_.Map(length))
        return nullptr;
    dsdtRead_ = true;

    // The name op and the four name bytes, at an offset where the whole
    // name object lies inside the DSDT.
    const char16_t nameObject[] = {kAmlNameOp, char16_t(uint8_t(name[0])), char16_t(uint8_t(name[1])),
                                   char16_t(uint8_t(name[2])), char16_t(uint8_t(name[3])), 0};
    const int32_t at = FindPattern(dsdt_.Bytes(), length - (kNameObjectSize - kNamedPrefixSize), nameObject);
    if (at < 0)
        return nullptr;
    descriptor_.Take(LoadU32(dsdt_.Bytes() + at + kAddressOffset));
    return descriptor_.Map(size) ? descriptor_.Bytes() : nullptr;
}

void DescriptorLookup::Release()
{
    descriptor_.Release();
    dsdt_.Release();
    dsdtHeader_.Release();
    fadt_.Release();
}
