// The board items loaded on the simulated board, beside the item harness:
// a load with the board prepared first, calls by id through the host's
// callbacks, and the Super I/O chip's accesses.
#ifndef TESTS_ITEMS_BOARD_BOARD_ITEMS_H
#define TESTS_ITEMS_BOARD_BOARD_ITEMS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "items/framework/item_slots.h"
#include "sim/core/board.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "tests/support/item_harness.h"

// Starts the board (sections over the built-in profile), runs prepare on it,
// loads the module and clears every log.
sim::Board &LoadBoardItems(const std::string &sections = "", void (*prepare)(sim::Board &) = nullptr);

ItemStatus GetItemOf(ItemId id, uint32_t value = 0);
ItemStatus SetItemOf(ItemId id, uint32_t value, uint32_t operation = OPERATION_STORE | OPERATION_APPLY);
// With a whole record (data blocks).
ItemStatus GetItemWith(ItemId id, ItemStatus status);
ItemStatus SetItemWith(ItemId id, ItemStatus status);
// A record over a block of the test's.
ItemStatus BlockRecord(const void *data, uint32_t length, uint32_t value = 0);
// The descriptor the host receives.
ItemDescriptor DescriptorOf(ItemId id);

sim::SuperIoChip &Chip(sim::Board &board);
// Ports of the Hwacc accesses in the access log, in order, within [first, last].
std::vector<uint32_t> PortsTouched(sim::Board &board, uint32_t first = 0x2E, uint32_t last = 0xAFF);
// The other party holds the global lock from now on, for good.
void HoldLockForever(sim::Board &board);

#endif
