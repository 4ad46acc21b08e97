#include "chips/super_io_gpio.h"

#include "chips/super_io.h"
#include "platform/trace.h"

namespace {

bool PinOf(uint8_t number, SioPin *pin)
{
    if (SioPin::FromNumber(number, pin))
        return true;
    Trace("Pin Number over 7 or Pin Group over 9.\n");
    return false;
}

} // namespace

void OemLib::ConfigSioGpio(uint8_t pin, uint8_t inOut, uint8_t level)
{
    Trace("OemLib::ConfigSioGpio, Pin = %d, InOut = %d, Level = %d.\n", pin, inOut, level);
    SioPin line;
    if (!PinOf(pin, &line))
        return;
    const SioGpioGroup &group = line.Group();
    EnableSioDevice(group.device, group.activation);
    if (inOut != 0) {
        WriteSioRegBit(group.device, group.direction, line.Bit(), 1);
        return;
    }
    WriteSioRegBit(group.device, group.direction, line.Bit(), 0);
    WriteSioRegBit(group.device, group.data, line.Bit(), level);
}

bool OemLib::ReadSioGpioLevel(uint8_t pin)
{
    Trace("OemLib::ReadSioGpioLevel, Pin = %d.\n", pin);
    SioPin line;
    if (!PinOf(pin, &line))
        return false;
    const SioGpioGroup &group = line.Group();
    return (ReadSioReg(group.device, group.data) >> line.Bit() & 1) != 0;
}
