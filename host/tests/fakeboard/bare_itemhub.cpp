// An item host library with Register only, lacking the host side.
#include "itemhub.h"

extern "C" void Register(ItemDescribeCallback, ItemGetCallback, ItemSetCallback)
{
}
