// Finds a firmware service descriptor by the name of its ACPI name object
// in the DSDT ("ASFH", "ANVM"). The lookup holds the FADT buffer, the DSDT
// header and body mappings and the descriptor mapping until Release.
#ifndef ROMWRITER_FIRMWARE_DESCRIPTOR_H
#define ROMWRITER_FIRMWARE_DESCRIPTOR_H

#include <stdint.h>

#include "romwriter/firmware_buffer.h"

class DescriptorLookup {
public:
    // name: four ASCII characters. Returns the mapped descriptor of size
    // bytes, or null when there is none (or it cannot be mapped).
    const uint8_t *Find(const char (&name)[5], uint32_t size);
    // After a Find that returned null: true when the DSDT was read, so the
    // descriptor is not found (no such name, a DSDT too short to hold one,
    // or a descriptor that cannot be mapped) and a caller may fall back to
    // buffers of its own; false when the FADT or the DSDT could not be read.
    bool DsdtRead() const { return dsdtRead_; }
    void Release();

private:
    FirmwareBuffer fadt_;
    FirmwareBuffer dsdtHeader_;
    FirmwareBuffer dsdt_;
    FirmwareBuffer descriptor_;
    bool dsdtRead_ = false;
};

#endif
