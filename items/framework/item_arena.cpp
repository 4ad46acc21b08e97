#include "items/framework/item_arena.h"

namespace {

alignas(16) constinit uint8_t gArena[kItemArenaSize] = {};
constinit uint32_t gArenaUsed = 0;

} // namespace

void *ItemArenaAllocate(uint32_t size, uint32_t alignment)
{
    // Objects hold virtual-table pointers and 32-bit fields, so blocks are
    // aligned to their class; the table fits many times over either way.
    // Sums are taken in 64 bits so that no request can wrap the counter.
    const uint64_t start = (uint64_t{gArenaUsed} + alignment - 1) / alignment * alignment;
    const uint64_t end = start + size;
    gArenaUsed = end > kItemArenaSize ? kItemArenaSize + 1 : static_cast<uint32_t>(end);
    if (end > kItemArenaSize)
        return nullptr;
    return gArena + start;
}

uint32_t ItemArenaUsed()
{
    return gArenaUsed;
}
