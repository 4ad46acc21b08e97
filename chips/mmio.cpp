#include "chips/mmio.h"

#include "chips/registers.h"

namespace {

// A failed read gives 0 (the callers that examine no status read 0).
template <class Word>
uint32_t Read(uint32_t address, Word *value)
{
    *value = 0;
    return MemoryRegister<Word>{address}.Read(value);
}

template <class Word>
uint32_t Write(uint32_t address, Word value)
{
    return MemoryRegister<Word>{address}.Write(value);
}

} // namespace

uint32_t ReadMmioByte(uint32_t address, uint8_t *value)
{
    return Read(address, value);
}

uint32_t ReadMmioWord(uint32_t address, uint16_t *value)
{
    return Read(address, value);
}

uint32_t ReadMmioDword(uint32_t address, uint32_t *value)
{
    return Read(address, value);
}

uint32_t WriteMmioByte(uint32_t address, uint8_t value)
{
    return Write(address, value);
}
