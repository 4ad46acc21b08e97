// Itemhub.dll as a host might build it with a __stdcall Register (the callee
// removes the arguments), exported under its name (itemhub_stdcall.def), so
// that the i386 plug-in is tested against both conventions. The callbacks
// it keeps are called as the contract declares them (__cdecl).
#include "include/itemhub.h"

extern "C" __attribute__((stdcall)) void StdcallRegister(ItemDescribeCallback describe, ItemGetCallback get,
                                                         ItemSetCallback set)
{
    Register(describe, get, set);
}
