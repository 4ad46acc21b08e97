// A physical mapping held for one scope: released on every path out of it.
#ifndef PLATFORM_PHYSICAL_MAPPING_H
#define PLATFORM_PHYSICAL_MAPPING_H

#include <stdint.h>

#include "platform/hardware_access.h"
#include "platform/little_endian.h"

class PhysicalMapping {
public:
    PhysicalMapping(uintptr_t address, uint32_t length)
        : linear_(static_cast<uint8_t *>(MapPhysical(address, length, &handle_))), length_(length)
    {
    }
    ~PhysicalMapping()
    {
        if (linear_ != nullptr)
            UnmapPhysical(handle_, linear_);
    }
    PhysicalMapping(const PhysicalMapping &) = delete;
    PhysicalMapping &operator=(const PhysicalMapping &) = delete;

    // Maps again after a failure (a mapping already held is kept).
    void Remap(uintptr_t address, uint32_t length)
    {
        if (linear_ == nullptr) {
            linear_ = static_cast<uint8_t *>(MapPhysical(address, length, &handle_));
            length_ = length;
        }
    }

    explicit operator bool() const { return linear_ != nullptr; }
    uint8_t *Bytes() const { return linear_; }
    uint32_t Length() const { return length_; }

    // The 32-bit little-endian word at offset; the caller mapped enough.
    uint32_t Word(uint32_t offset) const
    {
        return LoadU32(linear_ + offset);
    }

private:
    uintptr_t handle_ = 0;
    uint8_t *linear_;
    uint32_t length_;
};

#endif
