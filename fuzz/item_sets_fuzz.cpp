// Every registered item's set (and get) with any value, operation and data
// block: the plug-in's items are registered once, as a load does, and each
// input picks one. Block walkers of items that take a data block see blocks
// of every length and content; the host's buffer is exactly as long as its
// length word, so an access past it is caught. Every call must answer a
// result code of the item contract, leave the host's words alone, and
// leave nothing mapped, allocated or locked.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "include/itemhub_host.h"
#include "fuzz/support/board_logs.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "include/itemhub.h"
#include "items/framework/module_entry.h"
#include "sim/core/board.h"
#include "sim/devices/acpi/acpi_tables.h"

namespace {

constexpr std::int32_t kItemResults[] = {ITEM_RESULT_FAILED,           ITEM_RESULT_OK,
                                         ITEM_RESULT_UNSUPPORTED,      ITEM_RESULT_OK + ITEM_RESULT_DEFAULT,
                                         ITEM_RESULT_BUFFER_TOO_SMALL, ITEM_RESULT_NOT_HANDLED};
constexpr std::uint32_t kHostWord = 0x5EC0DE00;

std::uint32_t Registered()
{
    static const std::uint32_t count = [] {
        sim::Board::Instance().Reset();
        Itemhub_Clear();
        ModuleEntry(kProcessAttach);
        return Itemhub_Count();
    }();
    return count;
}

void Check(sim::Board &board, const ItemStatus &s, std::uintptr_t data)
{
    FuzzCheck(std::find(std::begin(kItemResults), std::end(kItemResults), s.result) != std::end(kItemResults),
              "a result outside the item contract");
    FuzzCheck(s.reserved1 == kHostWord + 1 && s.reserved4 == kHostWord + 4 && s.reserved5 == kHostWord + 5,
              "a host word of the status record was written");
    FuzzCheck(s.data == data, "the data word was changed");
    const sim::AccountingReport report = board.Accounting();
    FuzzCheck(report.Clean(), "a mapping or allocation was left open, or a release matched nothing");
    const auto lock = board.Get<sim::AcpiTables>().GlobalLockAddress();
    FuzzCheck(!lock || (board.Memory().ReadValue(*lock, 4) & 2) == 0, "the global lock was left owned");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::uint32_t count = Registered();
    FuzzCheck(count > 0, "no item registered");
    sim::Board &board = sim::Board::Instance();
    FuzzInput input(data, size);
    ItemhubEntry entry{};
    FuzzCheck(Itemhub_GetEntry(input.Take<std::uint16_t>() % count, &entry) == 1, "an entry went missing");
    const bool set = (input.Take<std::uint8_t>() & 1) != 0;
    const std::uint32_t value = input.Take<std::uint32_t>();
    const std::uint32_t operation = input.Take<std::uint8_t>() & (OPERATION_STORE | OPERATION_APPLY);
    const std::uint16_t length = input.Take<std::uint16_t>() % 512;
    const bool withBlock = (input.Take<std::uint8_t>() & 1) != 0;
    const auto contents = input.Bytes(length);
    std::vector<std::uint8_t> block(contents.begin(), contents.end());
    block.resize(length);

    ItemStatus s{};
    s.reserved1 = kHostWord + 1;
    s.reserved4 = kHostWord + 4;
    s.reserved5 = kHostWord + 5;
    s.value = value;
    s.operation = operation;
    s.length = withBlock ? length : 0;
    const std::uintptr_t address =
        withBlock && length > 0 ? reinterpret_cast<std::uintptr_t>(block.data()) : 0;
    s.data = static_cast<std::uint32_t>(address);
    FuzzCheck((set ? entry.set(&s) : entry.get(&s)) == &s, "the callback answered another record");
    Check(board, s, address);
    ClearBoardLogs(board);
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    // A get and a set of every item slot the chains may fill, without and
    // with a block of key/value words ended by a terminator.
    for (std::uint16_t index = 0; index < 200; index += 7) {
        for (const bool set : {false, true}) {
            std::vector<std::uint8_t> s;
            Put(s, index);
            s.push_back(set ? 1 : 0);
            Put<std::uint32_t>(s, 1);
            s.push_back(OPERATION_STORE | OPERATION_APPLY);
            Put<std::uint16_t>(s, 24);
            s.push_back(1);
            for (std::uint32_t word : {0u, 10u, 1u, 20u, 0xFFFFFFFFu, 0u})
                Put(s, word);
            seeds.push_back({"item-" + std::to_string(index) + (set ? "-set" : "-get"), s});
        }
    }
    return seeds;
}
