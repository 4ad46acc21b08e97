// The item arena: one static 4 MiB region that every item object comes
// from; nothing is ever given back.
#ifndef ITEMS_FRAMEWORK_ITEM_ARENA_H
#define ITEMS_FRAMEWORK_ITEM_ARENA_H

#include <stdint.h>

constexpr uint32_t kItemArenaSize = 0x400000;

// Returns the next size bytes of the arena, placed at a multiple of
// alignment, or null when the block would end past 4 MiB. The counter is
// not wound back after a refusal, so every later request is refused too.
void *ItemArenaAllocate(uint32_t size, uint32_t alignment);

// Bytes handed out so far (including any refused request's claim).
uint32_t ItemArenaUsed();

#endif
