#include "tests/support/item_harness.h"

#include <cstring>
#include <stdexcept>

#include "include/itemhub_host.h"
#include "items/framework/module_entry.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/variables/variable_store.h"

// The board must be up before the entry runs, and the logs are cleared only after it, or the
// load's own accesses would count as the test's.
sim::Board &LoadModuleOn(const std::string &sections)
{
    sim::Board &board = StartBoard(sections);
    ModuleEntry(kProcessAttach);
    ClearBoardLogs(board);
    return board;
}

void ClearMailboxRequests(sim::Board &board)
{
    board.Get<sim::VariableMailbox>().Log().Clear();
}

// Entries carry no id to compare directly, so each one is asked to describe itself.
bool IsRegisteredWithHost(ItemId id)
{
    for (uint32_t i = 0; i < Itemhub_Count(); ++i) {
        ItemhubEntry entry{};
        Itemhub_GetEntry(i, &entry);
        ItemDescriptor d{};
        entry.describe(&d);
        if (d.id == id)
            return true;
    }
    return false;
}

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

void ClearBoardLogs(sim::Board &board)
{
    ClearMailboxRequests(board);
    board.Log().Clear();
    board.Debug().Clear();
}

// UINT32_MAX stands for the block's full size; another length is passed on even if it disagrees
// with the block. The record holds a 32-bit address, so the block must lie in the low 4 GB and
// outlive the call.
ItemStatus BlockStatus(std::vector<uint8_t> &block, uint32_t value, uint32_t operation, uint32_t length)
{
    ItemStatus status{};
    status.value = value;
    status.operation = operation;
    status.length = length == UINT32_MAX ? static_cast<uint32_t>(block.size()) : length;
    status.data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.data()));
    return status;
}

// Low byte first: 0x11223344 becomes 44 33 22 11.
std::vector<uint8_t> WordBlock(const std::vector<uint32_t> &words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t word : words) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    return bytes;
}

// Whole words only: a block of 10 bytes gives two words and the last two bytes are dropped.
std::vector<uint32_t> BlockWords(const std::vector<uint8_t> &block)
{
    std::vector<uint32_t> words(block.size() / 4);
    std::memcpy(words.data(), block.data(), words.size() * 4);
    return words;
}

void PrintTo(const VariableRequest &r, std::ostream *out)
{
    *out << (r.write ? "write " : "read ") << std::string(r.variable.begin(), r.variable.end()) << "+"
         << r.offset << "/" << r.size << "=" << r.value;
}

std::vector<VariableRequest> MailboxRequests(sim::Board &board)
{
    std::vector<VariableRequest> requests;
    for (const sim::MailboxTransaction &t : board.Get<sim::VariableMailbox>().Log().Records())
        requests.push_back(
            {t.name, t.offset, t.size, t.value, t.command == sim::VariableMailbox::kWriteCommand});
    return requests;
}

namespace {

// Takes the first variable with this name, which is enough while names are unique in the store. An
// unknown name throws.
const sim::Guid &GuidOf(sim::Board &board, const std::u16string &variable)
{
    for (const sim::Variable *v : board.Get<sim::VariableStore>().All()) {
        if (v->name == variable)
            return v->guid;
    }
    throw std::invalid_argument("the store has no such variable");
}

} // namespace

uint32_t StoredField(sim::Board &board, const std::u16string &variable, uint32_t offset, uint32_t size)
{
    return uint32_t(
        *board.Get<sim::VariableStore>().ReadField(variable, GuidOf(board, variable), offset, size));
}

void StoreField(sim::Board &board, const std::u16string &variable, uint32_t offset, uint32_t value,
                uint32_t size)
{
    board.Get<sim::VariableStore>().WriteField(variable, GuidOf(board, variable), offset, size, value);
}

std::vector<std::string> TraceLines(sim::Board &board)
{
    return board.Debug().Texts();
}
