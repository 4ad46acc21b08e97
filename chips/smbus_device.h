// One device on the SMBus, reached by byte-data transactions at its 7-bit
// address: reads report failure instead of a 0 that a register could hold,
// and a read-modify-write leaves the register alone when its read failed.
#ifndef CHIPS_SMBUS_DEVICE_H
#define CHIPS_SMBUS_DEVICE_H

#include <stdint.h>

class SmbusDevice {
public:
    explicit constexpr SmbusDevice(uint8_t address) : address_(address) {}

    uint8_t Address() const { return address_; }
    [[nodiscard]] bool Read(uint8_t reg, uint8_t *value) const;
    // The byte read, 0 when the read failed (readings that show an absent
    // device as 0).
    uint8_t ReadOrZero(uint8_t reg) const;
    [[nodiscard]] bool Write(uint8_t reg, uint8_t value) const;
    // register = (register & keep) | set; false, nothing written, when the
    // read failed.
    [[nodiscard]] bool Update(uint8_t reg, uint8_t keep, uint8_t set) const;

private:
    uint8_t address_;
};

#endif
