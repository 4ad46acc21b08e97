// The simulated board set up for one product scenario: the built-in board,
// or the built-in board with some profile sections replaced, in strict
// mode (an access no device claims is an error), with empty logs.
#ifndef TESTS_SUPPORT_BOARD_SCENARIO_H
#define TESTS_SUPPORT_BOARD_SCENARIO_H

#include <string>

#include "sim/core/board.h"

// sections: JSON members to put over the built-in profile, e.g.
// R"("acpi": {"rsdp": {"address": "0xF0001"}})"; empty for the built-in board.
sim::Board &StartBoard(const std::string &sections = "");

// Fails the test when the board saw an error or something was left mapped
// or allocated.
void ExpectBoardClean(sim::Board &board);

#endif
