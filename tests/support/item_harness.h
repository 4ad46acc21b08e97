// The item-test harness: the plug-in loaded on a simulated board profile,
// items called the way the host calls them (through the entry adapters),
// and what the board saw: the access log, the firmware's mailbox requests,
// the stored variables and the debug lines. Use it inside InFreshProcess,
// so every test loads the module into a process of its own.
#ifndef TESTS_SUPPORT_ITEM_HARNESS_H
#define TESTS_SUPPORT_ITEM_HARNESS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "include/itemhub.h"
#include "items/framework/item_slots.h"
#include "sim/core/board.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

// Starts the board (the built-in profile with sections over it, as
// StartBoard), runs the module's load and clears the board's logs, so a
// test sees only what its own calls did.
sim::Board &LoadModuleOn(const std::string &sections = "");

// Clears the access log, the mailbox requests and the debug lines.
void ClearBoardLogs(sim::Board &board);
void ClearMailboxRequests(sim::Board &board);

// True when the module offered the item to the host (Register).
bool IsRegisteredWithHost(ItemId id);

// The one dialect of the item tests. A set applies unless the test names
// its operation (as a host's plain set does; a store is asked for).
inline constexpr uint32_t kDefaultSetOperation = OPERATION_APPLY;

// Calls of an item by its key, through the entry adapters (the record's
// result is preset by the adapter); a get's record may carry a value in (a
// fan number, a selection).
template <ItemKey Key>
ItemStatus HostGet(uint32_t value = 0)
{
    ItemStatus status{};
    status.value = value;
    HostGetItem(ItemSlot<Key>, &status);
    return status;
}

template <ItemKey Key>
ItemDescriptor HostDescribe()
{
    ItemDescriptor descriptor{};
    ItemSlot<Key>->Describe(&descriptor);
    return descriptor;
}

template <ItemKey Key>
ItemStatus HostSet(uint32_t value, uint32_t operation = kDefaultSetOperation)
{
    ItemStatus status{};
    status.value = value;
    status.operation = operation;
    HostSetItem(ItemSlot<Key>, &status);
    return status;
}

// Calls of a registered item by its id, through the callbacks the host
// received (Register); the same default operation.
ItemStatus GetItemOf(ItemId id, uint32_t value = 0);
ItemStatus SetItemOf(ItemId id, uint32_t value, uint32_t operation = kDefaultSetOperation);
// With a whole record (data blocks).
ItemStatus GetItemWith(ItemId id, ItemStatus status);
ItemStatus SetItemWith(ItemId id, ItemStatus status);
// A record over a block of the test's.
ItemStatus BlockRecord(const void *data, uint32_t length, uint32_t value = 0);
// The descriptor the host receives.
ItemDescriptor DescriptorOf(ItemId id);

// Block calls: data points at block, length is its size unless given.
ItemStatus BlockStatus(std::vector<uint8_t> &block, uint32_t value, uint32_t operation, uint32_t length);

template <ItemKey Key>
ItemStatus HostGetBlock(std::vector<uint8_t> &block, uint32_t value = 0, uint32_t length = UINT32_MAX)
{
    ItemStatus status = BlockStatus(block, value, 0, length);
    HostGetItem(ItemSlot<Key>, &status);
    return status;
}

template <ItemKey Key>
ItemStatus HostSetBlock(std::vector<uint8_t> &block, uint32_t value, uint32_t operation,
                        uint32_t length = UINT32_MAX)
{
    ItemStatus status = BlockStatus(block, value, operation, length);
    HostSetItem(ItemSlot<Key>, &status);
    return status;
}

// 32-bit little-endian words as a block's bytes, and back.
std::vector<uint8_t> WordBlock(const std::vector<uint32_t> &words);
std::vector<uint32_t> BlockWords(const std::vector<uint8_t> &block);

// One request of the firmware variable mailbox, as the firmware served it.
struct VariableRequest {
    std::u16string variable;
    uint32_t offset;
    uint32_t size;
    uint32_t value;
    bool write;
    bool operator==(const VariableRequest &) const = default;
};
void PrintTo(const VariableRequest &request, std::ostream *out);

std::vector<VariableRequest> MailboxRequests(sim::Board &board);

// A field of a stored variable (every variable name of the board has one
// GUID), read or written as the firmware holds it.
uint32_t StoredField(sim::Board &board, const std::u16string &variable, uint32_t offset, uint32_t size = 1);
void StoreField(sim::Board &board, const std::u16string &variable, uint32_t offset, uint32_t value,
                uint32_t size = 1);

// The debug lines the module sent since the load.
std::vector<std::string> TraceLines(sim::Board &board);

#endif
