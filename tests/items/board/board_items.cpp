#include "tests/items/board/board_items.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "include/itemhub_host.h"
#include "items/framework/module_entry.h"
#include "sim/devices/global_lock/global_lock_party.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "tests/support/board_scenario.h"

namespace {

ItemhubEntry EntryOf(ItemId id)
{
    for (uint32_t i = 0; i < Itemhub_Count(); ++i) {
        ItemhubEntry entry{};
        Itemhub_GetEntry(i, &entry);
        ItemDescriptor descriptor{};
        entry.describe(&descriptor);
        if (descriptor.id == id)
            return entry;
    }
    throw std::invalid_argument("no registered item has that id");
}

} // namespace

sim::Board &LoadBoardItems(const std::string &sections, void (*prepare)(sim::Board &))
{
    sim::Board &board = StartBoard(sections);
    if (prepare)
        prepare(board);
    ModuleEntry(kProcessAttach);
    board.Get<sim::VariableMailbox>().Log().Clear();
    Chip(board).Log().Clear();
    board.Log().Clear();
    board.Debug().Clear();
    return board;
}

ItemStatus GetItemOf(ItemId id, uint32_t value)
{
    ItemStatus status{};
    status.value = value;
    EntryOf(id).get(&status);
    return status;
}

ItemStatus SetItemOf(ItemId id, uint32_t value, uint32_t operation)
{
    ItemStatus status{};
    status.value = value;
    status.operation = operation;
    EntryOf(id).set(&status);
    return status;
}

ItemStatus GetItemWith(ItemId id, ItemStatus status)
{
    EntryOf(id).get(&status);
    return status;
}

ItemStatus SetItemWith(ItemId id, ItemStatus status)
{
    EntryOf(id).set(&status);
    return status;
}

ItemStatus BlockRecord(const void *data, uint32_t length, uint32_t value)
{
    ItemStatus status{};
    status.data = uint32_t(uintptr_t(data));
    status.length = length;
    status.value = value;
    return status;
}

ItemDescriptor DescriptorOf(ItemId id)
{
    ItemDescriptor descriptor{};
    EntryOf(id).describe(&descriptor);
    return descriptor;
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
    ASSERT_TRUE(board.Get<sim::GlobalLockParty>().HoldFor(uint64_t(1) << 40));
}
