// One device on the SMBus, reached by byte-data transactions at its 7-bit
// address: reads report failure instead of a 0 that a register could hold,
// and a read-modify-write leaves the register alone when its read failed.
#ifndef CHIPS_SMBUS_DEVICE_H
#define CHIPS_SMBUS_DEVICE_H

#include <stdint.h>

#include "platform/register_field.h"

class SmbusDevice {
public:
    explicit constexpr SmbusDevice(uint8_t address) : address_(address) {}

    uint8_t Address() const { return address_; }
    [[nodiscard]] bool Read(uint8_t reg, uint8_t *value) const;
    [[nodiscard]] bool Write(uint8_t reg, uint8_t value) const;
    // The read-modify-write of every chip: the bits of mask take those of
    // bits, every other bit keeps what the register held. False, nothing
    // written, when the read failed.
    [[nodiscard]] bool UpdateBits(uint8_t reg, uint8_t mask, uint8_t bits) const;
    // The field takes value; a value that does not fit is refused before
    // anything is read.
    [[nodiscard]] bool Update(uint8_t reg, BitField field, uint64_t value) const;

private:
    uint8_t address_;
};

#endif
