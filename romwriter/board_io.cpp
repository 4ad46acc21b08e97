/*
 * Gives the library's port writes names of their own on top of the hardware access layer.
 */
#include "romwriter/board_io.h"

#include "platform/hardware_access.h"

void RaiseServiceSmi(uint8_t value, const HwaccRegisterImage &registers)
{
    SetPortValReg(board_io::kServiceSmiPort, value, 1, registers);
}

void PostCode(uint8_t code)
{
    WritePortByte(board_io::kPostPort, code);
}

void WriteTraceByte(uint8_t value)
{
    WritePortByte(board_io::kTracePort, value);
}

void WriteCmos(uint8_t index, uint8_t value)
{
    // The index port selects the CMOS byte that the data port then writes.
    WritePortByte(board_io::kCmosIndexPort, index);
    WritePortByte(board_io::kCmosDataPort, value);
}
