#include "chips/mmio.h"

#include <string.h>

#include "platform/hardware_status.h"
#include "platform/physical_mapping.h"

namespace {

constexpr uint32_t kPageSize = 0x1000;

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

template <class Value>
uint32_t Read(uint32_t address, Value *value)
{
    const RegisterMapping mapping(address, sizeof(Value));
    if (!mapping) {
        *value = 0;
        return kStatusInvalidParameter;
    }
    memcpy(value, mapping.Register(), sizeof(Value));
    return kStatusSuccess;
}

template <class Value>
uint32_t Write(uint32_t address, Value value)
{
    const RegisterMapping mapping(address, sizeof(Value));
    if (!mapping)
        return kStatusInvalidParameter;
    memcpy(mapping.Register(), &value, sizeof(Value));
    return kStatusSuccess;
}

} // namespace

uint32_t ReadMmioByte(uint32_t address, uint8_t *value)
{
    return Read(address, value);
}

uint32_t ReadMmioWord(uint32_t address, uint16_t *value)
{
    return Read(address, value);
}

uint32_t ReadMmioDword(uint32_t address, uint32_t *value)
{
    return Read(address, value);
}

uint32_t WriteMmioByte(uint32_t address, uint8_t value)
{
    return Write(address, value);
}

uint32_t WriteMmioWord(uint32_t address, uint16_t value)
{
    return Write(address, value);
}

uint32_t WriteMmioDword(uint32_t address, uint32_t value)
{
    return Write(address, value);
}

uint32_t UpdateMmioDword(uint32_t address, BitField field, uint32_t value)
{
    if (!field.Accepts<uint32_t>(value))
        return kStatusInvalidParameter;
    const RegisterMapping mapping(address, sizeof(uint32_t));
    if (!mapping)
        return kStatusInvalidParameter;
    uint32_t word = 0;
    memcpy(&word, mapping.Register(), sizeof word);
    if (!field.Set(&word, value))
        return kStatusInvalidParameter;
    memcpy(mapping.Register(), &word, sizeof word);
    return kStatusSuccess;
}
