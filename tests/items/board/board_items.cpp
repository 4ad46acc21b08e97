#include "tests/items/board/board_items.h"

#include <gtest/gtest.h>

#include "items/framework/module_entry.h"
#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "tests/support/board_scenario.h"

sim::Board &LoadBoardItems(const std::string &sections, void (*prepare)(sim::Board &))
{
    sim::Board &board = StartBoard(sections);
    // Runs before the module loads, so settings that are read once at load can be put in place
    // here.
    if (prepare)
        prepare(board);
    ModuleEntry(kProcessAttach);
    // The logs are cleared after the load, so a test sees only the accesses and traces of its own
    // calls.
    board.Get<sim::VariableMailbox>().Log().Clear();
    Chip(board).Log().Clear();
    board.Log().Clear();
    board.Debug().Clear();
    return board;
}

sim::SuperIoChip &Chip(sim::Board &board)
{
    return board.Get<sim::SuperIoChip>();
}

std::vector<uint32_t> PortsTouched(sim::Board &board, uint32_t first, uint32_t last)
{
    std::vector<uint32_t> ports;
    for (const sim::AccessRecord &r : board.Log().Records()) {
        const bool port = r.kind == sim::AccessKind::kPortRead || r.kind == sim::AccessKind::kPortWrite;
        if (port && r.address >= first && r.address <= last)
            ports.push_back(uint32_t(r.address));
    }
    return ports;
}

void HoldLockForever(sim::Board &board)
{
    // A failure here ends only this helper; the calling test goes on.
    ASSERT_TRUE(board.Get<sim::GlobalLockParty>().HoldFor(uint64_t(1) << 40));
}
