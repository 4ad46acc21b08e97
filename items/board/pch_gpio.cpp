/*
 * Controls PCH pads through single bytes of DW0: the byte at address + 1 holds the buffer-disable
 * bits, the byte at address the pin states. Each access first resolves the pad number through
 * PchGpioPadToMmioAddress, and an address of 0 ends it before the register is touched. Changes are
 * read-modify-write, so neighbouring bits in the byte keep their values.
 */
#include "items/board/pch_gpio.h"

#include "platform/hardware_status.h"
#include "platform/mmio.h"
#include "platform/trace.h"

namespace {

// DW0 bits 15-8: clear one buffer-disable bit and set the other.
void SetBuffers(uint32_t pad, const BitField &clear, const BitField &set)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    if (address == 0)
        return;
    uint8_t high = 0;
    if (ReadMmioByte(address + 1, &high) != kStatusSuccess)
        return;
    // The byte is moved up to bits 15-8 so that the DW0 positions of the fields apply, then
    // shifted back for the write. Switching to output turns a byte of 0x01 into 0x02.
    uint32_t dw0 = uint32_t{high} << 8;
    (void)clear.Set(&dw0, 0);
    (void)set.Set(&dw0, 1);
    WriteMmioByte(PchGpioPadToMmioAddress(pad) + 1, uint8_t(dw0 >> 8));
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

void PchGpioSetInput(uint32_t pad)
{
    // The output buffer off, the input buffer on.
    SetBuffers(pad, pch_gpio::kRxDisable, pch_gpio::kTxDisable);
}

void PchGpioSetOutput(uint32_t pad, uint8_t level)
{
    SetBuffers(pad, pch_gpio::kTxDisable, pch_gpio::kRxDisable);
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    if (address == 0)
        return;
    uint8_t low = 0;
    if (ReadMmioByte(address, &low) != kStatusSuccess)
        return;
    (void)pch_gpio::kTxState.Set(&low, level != 0 ? 1 : 0);
    WriteMmioByte(PchGpioPadToMmioAddress(pad), low);
}

bool PchGpioGetInputState(uint32_t pad)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    uint8_t low = 0;
    if (address == 0 || ReadMmioByte(address, &low) != kStatusSuccess)
        return false;
    return pch_gpio::kRxState.IsSet(low);
}

uint8_t PchGpioGetPadMode(uint32_t pad)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    uint16_t word = 0;
    if (address == 0 || ReadMmioWord(address, &word) != kStatusSuccess)
        return pch_gpio::kModeOther;
    // Bit 8 disables the output buffer and bit 9 the input buffer, so 0x200 means output only, and
    // bit 0 then tells the driven level: a word of 0x0201 is output high. With both buffers
    // enabled no case matches and kModeOther is returned.
    const uint32_t buffers = word & 0x300;
    if (buffers == 0x100)
        return pch_gpio::kModeInput;
    if ((word & 0x301) == 0x200)
        return pch_gpio::kModeOutputLow;
    if ((word & 0x301) == 0x201)
        return pch_gpio::kModeOutputHigh;
    if (buffers == 0x300)
        return pch_gpio::kModeBuffersDisabled;
    return pch_gpio::kModeOther;
}
