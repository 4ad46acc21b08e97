#include "romwriter/bsa_carry_over.h"

#include "platform/acpi.h"
#include "platform/byte_helpers.h"
#include "platform/little_endian.h"

namespace {

constexpr char16_t kBsaSignature[] = u"BSA_";
constexpr uint32_t kBsaHeaderSize = 8; // signature, data length

} // namespace

bool CarryBsaBlock(const uint8_t *installed, uint8_t *image, uint32_t size)
{
    const int32_t from = FindPattern(installed, size, kBsaSignature);
    if (from < 0)
        return false;
    const int32_t to = FindPattern(image, size, kBsaSignature);
    if (to < 0)
        return false;
    // A signature too close to the end has no whole length field.
    if (uint32_t(from) + kBsaHeaderSize > size || uint32_t(to) + kBsaHeaderSize > size)
        return false;
    const uint32_t length = LoadU32(installed + from + 4);
    if (LoadU32(image + to + 4) != length)
        return false;
    // The later block bounds both copies, and 64-bit arithmetic keeps a huge length from wrapping.
    // Offsets 0x100 and 0x200 with length 0x1000 give 0x1208.
    const uint64_t end = uint64_t(from > to ? from : to) + kBsaHeaderSize + length;
    if (end > size)
        return false;
    CopyBytes(image + to + kBsaHeaderSize, installed + from + kBsaHeaderSize, length);
    return true;
}
