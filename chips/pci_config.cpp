#include "chips/pci_config.h"

#include "platform/hardware_status.h"
#include "chips/mmio.h"

namespace {

template <class Value>
uint32_t ReadPci(PciFunction pci, uint32_t offset, Value *value,
                 uint32_t (*read)(uint32_t address, Value *value))
{
    if (!PciFieldsInRange(pci, offset)) {
        *value = 0;
        return kStatusInvalidParameter;
    }
    return read(PciConfigAddress(pci, offset), value) == kStatusSuccess ? kStatusSuccess
                                                                        : kStatusInvalidParameter;
}

} // namespace

uint32_t ReadPciByte(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint8_t *value)
{
    return ReadPci({bus, device, function}, offset, value, ReadMmioByte);
}

uint32_t ReadPciWord(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint16_t *value)
{
    return ReadPci({bus, device, function}, offset, value, ReadMmioWord);
}

uint32_t ReadPciDword(uint32_t bus, uint32_t device, uint32_t function, uint32_t offset, uint32_t *value)
{
    return ReadPci({bus, device, function}, offset, value, ReadMmioDword);
}
