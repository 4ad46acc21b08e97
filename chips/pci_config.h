// PCI configuration space through the memory-mapped window at 0xC0000000:
// one memory-mapped access per call. Fields out of range (bus 0-255,
// device 0-31, function 0-7, offset 0-4095) are refused, and so is a
// failed mapping: kStatusInvalidParameter, a read's output zeroed.
#ifndef CHIPS_PCI_CONFIG_H
#define CHIPS_PCI_CONFIG_H

#include <stdint.h>

inline constexpr uint32_t kPciWindowBase = 0xC0000000;

struct PciFunction {
    uint32_t bus;
    uint32_t device;
    uint32_t function;
};

inline constexpr PciFunction kHostBridge{0, 0, 0};
inline constexpr PciFunction kIntegratedGraphics{0, 2, 0};

constexpr bool PciFieldsInRange(const PciFunction &pci, uint32_t offset)
{
    return pci.bus <= 0xFF && pci.device <= 0x1F && pci.function <= 7 && offset <= 0xFFF;
}

// The physical address of a register; the fields must be in range.
constexpr uint32_t PciConfigAddress(const PciFunction &pci, uint32_t offset)
{
    return kPciWindowBase + pci.bus * 0x100000 + pci.device * 0x8000 + pci.function * 0x1000 + offset;
}

uint32_t ReadPciByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint8_t *value);
uint32_t ReadPciWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint16_t *value);
uint32_t ReadPciDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t *value);

#endif
