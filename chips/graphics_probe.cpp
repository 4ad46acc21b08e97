#include "chips/graphics_probe.h"

#include "chips/pci_config.h"
#include "platform/register_field.h"
#include "platform/trace.h"

constinit uint8_t IGD_OR_OGD = 0;

namespace {

constexpr uint32_t kGraphicsControl = 0x50; // bit 1: VGA decode disabled
constexpr uint32_t kDeviceEnable = 0x54;    // bit 4: device 0:2.0 enabled
constexpr BitField kVgaDecodeDisabled{1, 1};
constexpr BitField kGraphicsDeviceEnabled{4, 1};

} // namespace

void DetectIntegratedGraphics(uint8_t *result)
{
    // The statuses are not needed: a failed read leaves 0.
    uint32_t control = 0;
    ReadPciDword(kHostBridge.bus, kHostBridge.device, kHostBridge.function, kGraphicsControl, &control);
    Trace("Reg50 = 0x%x.\n", control);
    uint32_t enable = 0;
    ReadPciDword(kHostBridge.bus, kHostBridge.device, kHostBridge.function, kDeviceEnable, &enable);
    Trace("Reg54 = 0x%x.\n", enable);
    *result = !kVgaDecodeDisabled.IsSet(control) && kGraphicsDeviceEnabled.IsSet(enable) ? 1 : 0;
}

void ReadGraphicsVendorId(uint16_t *vendorId)
{
    ReadPciWord(kIntegratedGraphics.bus, kIntegratedGraphics.device, kIntegratedGraphics.function, 0,
                vendorId);
    Trace("IGD Present = 0x%x.\n", uint32_t{*vendorId});
}
