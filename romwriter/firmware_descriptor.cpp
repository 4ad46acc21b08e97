#include "romwriter/firmware_descriptor.h"

#include "platform/acpi.h"
#include "romwriter/little_endian.h"

namespace {

constexpr uint8_t kAmlNameOp = 0x08;
// Name op, four name bytes, integer prefix, 32-bit address.
constexpr uint32_t kNameObjectSize = 10;

} // namespace

const uint8_t *DescriptorLookup::Find(const char (&name)[5], uint32_t size)
{
    notNamed_ = false;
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
    if (length < kNameObjectSize || !dsdt_.Map(length))
        return nullptr;

    const uint8_t *aml = dsdt_.Bytes();
    for (uint32_t i = 0; i + kNameObjectSize <= length; ++i) {
        if (aml[i] != kAmlNameOp || aml[i + 1] != uint8_t(name[0]) || aml[i + 2] != uint8_t(name[1]) ||
            aml[i + 3] != uint8_t(name[2]) || aml[i + 4] != uint8_t(name[3]))
            continue;
        descriptor_.Take(LoadU32(aml + i + 6));
        return descriptor_.Map(size) ? descriptor_.Bytes() : nullptr;
    }
    notNamed_ = true;
    return nullptr;
}

void DescriptorLookup::Release()
{
    descriptor_.Release();
    dsdt_.Release();
    dsdtHeader_.Release();
    fadt_.Release();
}
