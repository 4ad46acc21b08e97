// The board items loaded on the simulated board, beside the item harness:
// a load with the board prepared first and the Super I/O chip's accesses.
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

sim::SuperIoChip &Chip(sim::Board &board);
// Ports of the Hwacc accesses in the access log, in order, within [first, last].
std::vector<uint32_t> PortsTouched(sim::Board &board, uint32_t first = 0x2E, uint32_t last = 0xAFF);
// The other party holds the global lock from now on, for good.
void HoldLockForever(sim::Board &board);

#endif
