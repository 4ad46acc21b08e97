// Registers as types: where a register sits and how wide it is, read and
// written through an I/O object (the hardware-access library unless a
// caller passes another). The named bit fields of a register live beside
// it as BitFields.
//
// WithBits is the combination of every read-modify-write of the chips: the
// bits of mask take those of bits, every other bit keeps what the register
// held. A field's change is WithBits(value, field.Mask(), v << field.lsb)
// after field.Fits(v).
#ifndef CHIPS_REGISTERS_H
#define CHIPS_REGISTERS_H

#include <stdint.h>

#include "chips/register_io.h"
#include "platform/hardware_status.h"
#include "platform/register_field.h"

// The bits of several fields together (status bits tested at once).
template <class... Fields>
constexpr uint64_t MaskOf(Fields... fields)
{
    return (uint64_t{0} | ... | fields.Mask());
}

template <class Word>
constexpr Word WithBits(Word value, Word mask, Word bits)
{
    return static_cast<Word>((value & ~mask) | (bits & mask));
}
static_assert(WithBits<uint8_t>(0xFF, 0x77, 0x44) == 0xCC);

// A byte register at an I/O port.
struct PortRegister {
    uint16_t port;

    uint8_t Read(RegisterIo &io = Hwacc()) const { return io.ReadPort(port); }
    void Write(uint8_t value, RegisterIo &io = Hwacc()) const { io.WritePort(port, value); }
};

// A model-specific register.
struct MsrRegister {
    uint32_t index;

    uint64_t Read(RegisterIo &io = Hwacc()) const { return io.ReadMsr(index); }
    void Write(uint64_t value, RegisterIo &io = Hwacc()) const { io.WriteMsr(index, value); }
};

// A memory-mapped register of one width (uint8_t, uint16_t or uint32_t):
// each access answers the I/O object's status; a failed read leaves the
// output untouched.
template <class Word>
struct MemoryRegister {
    uint32_t address;

    uint32_t Read(Word *value, RegisterIo &io = Hwacc()) const
    {
        uint32_t wide = 0;
        const uint32_t status = io.ReadMemory(address, sizeof(Word), &wide);
        if (status == kStatusSuccess)
            *value = static_cast<Word>(wide);
        return status;
    }
    uint32_t Write(Word value, RegisterIo &io = Hwacc()) const
    {
        return io.WriteMemory(address, sizeof(Word), value);
    }
};

#endif
