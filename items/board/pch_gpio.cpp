#include "items/board/pch_gpio.h"

#include "platform/physical_mapping.h"
#include "platform/trace.h"

namespace {

// Byte and word access to one pad's DW0 through a mapping of its page,
// released on return; false when the page cannot be mapped.
// (Stand-in until the shared memory-mapped accessors are in platform/.)
constexpr uint32_t kPage = 0x1000;

bool ReadPadBytes(uint32_t address, uint32_t count, uint32_t *value)
{
    const PhysicalMapping page(address & ~(kPage - 1), kPage);
    if (!page)
        return false;
    uint32_t read = 0;
    for (uint32_t i = 0; i < count; ++i)
        read |= uint32_t{page.Bytes()[(address & (kPage - 1)) + i]} << (8 * i);
    *value = read;
    return true;
}

bool WritePadByte(uint32_t address, uint8_t value)
{
    const PhysicalMapping page(address & ~(kPage - 1), kPage);
    if (!page)
        return false;
    page.Bytes()[address & (kPage - 1)] = value;
    return true;
}

// DW0 bits 15-8: clear one buffer-disable bit and set the other.
void SetBuffers(uint32_t pad, const BitField &clear, const BitField &set)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    if (address == 0)
        return;
    uint32_t high = 0;
    if (!ReadPadBytes(address + 1, 1, &high))
        return;
    uint32_t dw0 = high << 8;
    (void)clear.Set(&dw0, 0);
    (void)set.Set(&dw0, 1);
    WritePadByte(PchGpioPadToMmioAddress(pad) + 1, uint8_t(dw0 >> 8));
}

} // namespace

uint32_t PchGpioPadToMmioAddress(uint32_t pad)
{
    const uint32_t group = (pad >> 16) & 0xFF;
    const uint32_t index = pad & 0xFF;
    if (group >= sizeof kPchGpioGroups / sizeof kPchGpioGroups[0] || index >= kPchGpioGroups[group].pads) {
        Trace("PchGpioPadToMmioAddress, GpioPad = 0x%x has no row.\n", pad);
        return 0;
    }
    const PchGpioGroup &row = kPchGpioGroups[group];
    const uint32_t offset = row.padConfigBase + index * pch_gpio::kPadStride;
    Trace("PchGpioPadToMmioAddress, GpioPad = 0x%x, Pid = 0x%x, Offset = 0x%x.\n", pad, row.portId, offset);
    return pch_gpio::kPrivateConfigBase | uint32_t{row.portId} << 16 | offset;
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
    uint32_t low = 0;
    if (!ReadPadBytes(address, 1, &low))
        return;
    (void)pch_gpio::kTxState.Set(&low, level != 0 ? 1 : 0);
    WritePadByte(PchGpioPadToMmioAddress(pad), uint8_t(low));
}

bool PchGpioGetInputState(uint32_t pad)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    uint32_t low = 0;
    if (address == 0 || !ReadPadBytes(address, 1, &low))
        return false;
    return pch_gpio::kRxState.IsSet(low);
}

uint8_t PchGpioGetPadMode(uint32_t pad)
{
    const uint32_t address = PchGpioPadToMmioAddress(pad);
    uint32_t word = 0;
    if (address == 0 || !ReadPadBytes(address, 2, &word))
        return pch_gpio::kModeOther;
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
