/*
 * Puts the one shared board into a known state before a scenario and turns whatever it recorded
 * into test failures afterwards.
 */
#include "tests/support/board_scenario.h"

#include <gtest/gtest.h>

#include "sim/core/profile.h"

// The sections are pasted into a JSON object, so they must be bare members without outer braces.
sim::Board &StartBoard(const std::string &sections)
{
    sim::Board &board = sim::Board::Instance();
    board.SetStrict(true);
    if (sections.empty())
        board.Reset();
    else
        board.Configure(sim::ParseProfile("{\"extends\": \"default\", " + sections + "}"));
    // Last, so nothing logged during setup remains.
    board.Log().Clear();
    return board;
}

void ExpectBoardClean(sim::Board &board)
{
    for (const std::string &error : board.Errors())
        ADD_FAILURE() << "board error: " << error;
    const sim::AccountingReport report = board.Accounting();
    EXPECT_TRUE(report.Clean()) << report.openMappings.size() << " mappings and " << report.openAllocations.size()
                                << " allocations left open";
}
