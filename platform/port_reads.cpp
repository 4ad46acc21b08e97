// The port reads, in a file of their own: the update libraries write ports
// but never read them, and so import no GetPortVal.
#include "platform/hardware_access.h"

uint8_t ReadPortByte(uint16_t port)
{
    uint32_t value = 0;
    GetPortVal(port, &value, 1);
    // The provider may leave garbage above the byte it read.
    return static_cast<uint8_t>(value & 0xFF);
}

uint32_t ReadPortDword(uint16_t port)
{
    uint32_t value = 0;
    GetPortVal(port, &value, 4);
    return value;
}
