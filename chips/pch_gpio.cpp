#include "chips/pch_gpio.h"

#include "platform/hardware_status.h"
#include "chips/mmio.h"
#include "chips/registers.h"
#include "platform/trace.h"

namespace {

// DW0 bits 15-8: clear one buffer-disable bit and set the other.
uint32_t SetBuffers(uint32_t pad, const BitField &clear, const BitField &set)
{
    uint32_t address = 0;
    if (PchGpioPadAddress(pad, &address) != kStatusSuccess)
        return kStatusInvalidParameter;
    uint8_t high = 0;
    if (ReadMmioByte(address + 1, &high) != kStatusSuccess)
        return kStatusInvalidParameter;
    uint32_t dw0 = uint32_t{high} << 8;
    (void)clear.Set(&dw0, 0);
    (void)set.Set(&dw0, 1);
    // The address is computed (and traced) again for the write.
    (void)PchGpioPadAddress(pad, &address);
    return WriteMmioByte(address + 1, uint8_t(dw0 >> 8));
}

} // namespace

uint32_t PchGpioPadAddress(uint32_t pad, uint32_t *address)
{
    PchPad line;
    if (!PchPad::FromNumber(pad, &line)) {
        Trace("PchGpioPadToMmioAddress, GpioPad = 0x%x has no row.\n", pad);
        return kStatusInvalidParameter;
    }
    Trace("PchGpioPadToMmioAddress, GpioPad = 0x%x, Pid = 0x%x, Offset = 0x%x.\n", pad, line.Group().portId,
          line.Offset());
    *address = line.Dw0Address();
    return kStatusSuccess;
}

uint32_t PchGpioPadToMmioAddress(uint32_t pad)
{
    uint32_t address = 0;
    (void)PchGpioPadAddress(pad, &address);
    return address;
}

uint32_t PchGpioSetInput(uint32_t pad)
{
    // The output buffer off, the input buffer on.
    return SetBuffers(pad, pch_gpio::kRxDisable, pch_gpio::kTxDisable);
}

uint32_t PchGpioSetOutput(uint32_t pad, uint8_t level)
{
    const uint32_t buffers = SetBuffers(pad, pch_gpio::kTxDisable, pch_gpio::kRxDisable);
    if (buffers != kStatusSuccess)
        return buffers;
    uint32_t address = 0;
    (void)PchGpioPadAddress(pad, &address); // the buffers' step found the row
    uint8_t low = 0;
    if (ReadMmioByte(address, &low) != kStatusSuccess)
        return kStatusInvalidParameter;
    (void)pch_gpio::kTxState.Set(&low, level != 0 ? 1 : 0);
    (void)PchGpioPadAddress(pad, &address);
    return WriteMmioByte(address, low);
}

uint32_t PchGpioGetInputState(uint32_t pad, bool *high)
{
    uint32_t address = 0;
    uint8_t low = 0;
    if (PchGpioPadAddress(pad, &address) != kStatusSuccess || ReadMmioByte(address, &low) != kStatusSuccess)
        return kStatusInvalidParameter;
    *high = pch_gpio::kRxState.IsSet(low);
    return kStatusSuccess;
}

namespace {

using namespace pch_gpio;

// The buffer disables and the output level of DW0 to a mode: the first row
// whose fields (mask) hold the bits.
struct PadModeRow {
    uint16_t mask;
    uint16_t bits;
    uint8_t mode;
};

constexpr uint16_t kBuffers = uint16_t(MaskOf(kTxDisable, kRxDisable));
constexpr uint16_t kBuffersAndLevel = uint16_t(MaskOf(kTxDisable, kRxDisable, kTxState));

constexpr PadModeRow kPadModes[] = {
    {kBuffers, uint16_t(kTxDisable.Mask()), kModeInput},
    {kBuffersAndLevel, uint16_t(kRxDisable.Mask()), kModeOutputLow},
    {kBuffersAndLevel, uint16_t(MaskOf(kRxDisable, kTxState)), kModeOutputHigh},
    {kBuffers, kBuffers, kModeBuffersDisabled},
};
static_assert(kBuffers == 0x300 && kBuffersAndLevel == 0x301);

} // namespace

uint32_t PchGpioGetPadMode(uint32_t pad, uint8_t *mode)
{
    uint32_t address = 0;
    uint16_t word = 0;
    if (PchGpioPadAddress(pad, &address) != kStatusSuccess || ReadMmioWord(address, &word) != kStatusSuccess)
        return kStatusInvalidParameter;
    *mode = pch_gpio::kModeOther;
    for (const PadModeRow &row : kPadModes) {
        if ((word & row.mask) == row.bits) {
            *mode = row.mode;
            break;
        }
    }
    return kStatusSuccess;
}
