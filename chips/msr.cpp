#include "chips/msr.h"

#include "include/hwacc.h"

uint64_t ReadMsr(uint32_t index)
{
    // The buffer is two 32-bit words, low first.
    uint32_t words[2] = {0, 0};
    Hwacc_ReadMSR(index, words);
    return uint64_t{words[1]} << 32 | words[0];
}

void WriteMsr(uint32_t index, uint64_t value)
{
    uint32_t words[2] = {uint32_t(value), uint32_t(value >> 32)};
    Hwacc_WriteMSR(index, words);
}

bool OverclockingUnlocked()
{
    return msr::kOverclockingBins.Get(ReadMsr(msr::kFlexRatio)) == msr::kOverclockingUnlimited;
}

bool WriteMsrField(uint32_t index, BitField field, uint64_t value)
{
    if (!field.Accepts<uint64_t>(value))
        return false;
    uint64_t word = ReadMsr(index);
    if (!field.Set(&word, value))
        return false;
    WriteMsr(index, word);
    return true;
}
