/* Link-time stand-in for libItemhub.so: the contract's symbol, no behaviour. */
#include "include/itemhub.h"

void Register(ItemDescribeCallback describe, ItemGetCallback get, ItemSetCallback set) { (void)describe; (void)get; (void)set; }
