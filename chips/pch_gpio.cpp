#include "chips/pch_gpio.h"

#include "platform/hardware_status.h"
#include "chips/mmio.h"
#include "platform/trace.h"

namespace {

// DW0 bits 15-8: clear one buffer-disable bit and set the other.
uint32_t SetBuffers(uint32_t pad, const BitField &clear, const BitField &set)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    if (address == 0)
        return kStatusInvalidParameter;
    uint8_t high = 0;
    if (ReadMmioByte(address + 1, &high) != kStatusSuccess)
        return kStatusInvalidParameter;
    uint32_t dw0 = uint32_t{high} << 8;
    (void)clear.Set(&dw0, 0);
    (void)set.Set(&dw0, 1);
    return WriteMmioByte(PchGpioPadToMmioAddress(pad) + 1, uint8_t(dw0 >> 8));
}

} // namespace

uint32_t PchGpioPadToMmioAddress(uint32_t pad)
{
    PchPad line;
    if (!PchPad::FromNumber(pad, &line)) {
        Trace("PchGpioPadToMmioAddress, GpioPad = 0x%x has no row.\n", pad);
        return 0;
    }
    Trace("PchGpioPadToMmioAddress, GpioPad = 0x%x, Pid = 0x%x, Offset = 0x%x.\n", pad, line.Group().portId,
          line.Offset());
    return line.Dw0Address();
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
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    uint8_t low = 0;
    if (ReadMmioByte(address, &low) != kStatusSuccess)
        return kStatusInvalidParameter;
    (void)pch_gpio::kTxState.Set(&low, level != 0 ? 1 : 0);
    return WriteMmioByte(PchGpioPadToMmioAddress(pad), low);
}

uint32_t PchGpioGetInputState(uint32_t pad, bool *high)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    uint8_t low = 0;
    if (address == 0 || ReadMmioByte(address, &low) != kStatusSuccess)
        return kStatusInvalidParameter;
    *high = pch_gpio::kRxState.IsSet(low);
    return kStatusSuccess;
}

namespace {

// DW0 bits 9-8 (the buffer disables) and bit 0 (the output level) to a mode.
struct PadModeRow {
    uint16_t mask;
    uint16_t bits;
    uint8_t mode;
};

constexpr PadModeRow kPadModes[] = {
    {0x300, 0x100, pch_gpio::kModeInput},
    {0x301, 0x200, pch_gpio::kModeOutputLow},
    {0x301, 0x201, pch_gpio::kModeOutputHigh},
    {0x300, 0x300, pch_gpio::kModeBuffersDisabled},
};

} // namespace

uint32_t PchGpioGetPadMode(uint32_t pad, uint8_t *mode)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    uint16_t word = 0;
    if (address == 0 || ReadMmioWord(address, &word) != kStatusSuccess)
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
