#include "chips/msr.h"

#include "chips/register_io.h"

uint64_t ReadMsr(uint32_t index)
{
    return Hwacc().ReadMsr(index);
}

void WriteMsr(uint32_t index, uint64_t value)
{
    Hwacc().WriteMsr(index, value);
}

bool OverclockingUnlocked()
{
    return msr::kOverclockingBins.Get(ReadMsr(msr::kFlexRatio)) == msr::kOverclockingUnlimited;
}
