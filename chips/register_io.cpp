#include "chips/register_io.h"

#include <string.h>

#include "include/hwacc.h"
#include "platform/hardware_access.h"
#include "platform/hardware_status.h"
#include "platform/physical_mapping.h"

namespace {

constexpr uint32_t kPageSize = 0x1000;

constinit HwaccIo gHwacc;

// The mapping that holds width bytes at address: its page, or two pages for
// an access that would cross the page's end.
class RegisterMapping {
public:
    RegisterMapping(uint32_t address, uint32_t width)
        : offset_(address & (kPageSize - 1)),
          mapping_(address & ~(kPageSize - 1), offset_ + width > kPageSize ? 2 * kPageSize : kPageSize)
    {
    }
    explicit operator bool() const { return static_cast<bool>(mapping_); }
    uint8_t *Register() const { return mapping_.Bytes() + offset_; }

private:
    uint32_t offset_;
    PhysicalMapping mapping_;
};

} // namespace

RegisterIo &Hwacc()
{
    return gHwacc;
}

uint8_t HwaccIo::ReadPort(uint16_t port)
{
    return ReadPortByte(port);
}

void HwaccIo::WritePort(uint16_t port, uint8_t value)
{
    WritePortByte(port, value);
}

uint64_t HwaccIo::ReadMsr(uint32_t index)
{
    // The buffer is two 32-bit words, low first.
    uint32_t words[2] = {0, 0};
    Hwacc_ReadMSR(index, words);
    return uint64_t{words[1]} << 32 | words[0];
}

void HwaccIo::WriteMsr(uint32_t index, uint64_t value)
{
    uint32_t words[2] = {uint32_t(value), uint32_t(value >> 32)};
    Hwacc_WriteMSR(index, words);
}

namespace {

// Exactly one access of the register's width: a copy of a constant size.
template <class Word>
uint32_t ReadWord(uint32_t address, uint32_t *value)
{
    const RegisterMapping mapping(address, sizeof(Word));
    if (!mapping)
        return kStatusInvalidParameter;
    Word word = 0;
    memcpy(&word, mapping.Register(), sizeof word);
    *value = word;
    return kStatusSuccess;
}

template <class Word>
uint32_t WriteWord(uint32_t address, uint32_t value)
{
    const RegisterMapping mapping(address, sizeof(Word));
    if (!mapping)
        return kStatusInvalidParameter;
    const Word word = static_cast<Word>(value);
    memcpy(mapping.Register(), &word, sizeof word);
    return kStatusSuccess;
}

} // namespace

uint32_t HwaccIo::ReadMemory(uint32_t address, uint32_t width, uint32_t *value)
{
    switch (width) {
    case 1:
        return ReadWord<uint8_t>(address, value);
    case 2:
        return ReadWord<uint16_t>(address, value);
    case 4:
        return ReadWord<uint32_t>(address, value);
    default:
        return kStatusInvalidParameter;
    }
}

uint32_t HwaccIo::WriteMemory(uint32_t address, uint32_t width, uint32_t value)
{
    switch (width) {
    case 1:
        return WriteWord<uint8_t>(address, value);
    case 2:
        return WriteWord<uint16_t>(address, value);
    case 4:
        return WriteWord<uint32_t>(address, value);
    default:
        return kStatusInvalidParameter;
    }
}
