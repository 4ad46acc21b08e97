// Cost of the processor items on the simulated board: a set of an internal
// voltage (four mailbox exchanges, each spinning on the tick count) and a
// get of the package power after its first sample. The load's counters
// give the mailbox exchanges a load makes and their virtual time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "chips/oc_mailbox.h"
#include "items/framework/item_slots.h"
#include "items/framework/module_entry.h"
#include "sim/core/board.h"
#include "sim/devices/oc_mailbox/oc_mailbox.h"

namespace {

struct LoadFigures {
    uint64_t exchanges;
    uint64_t loadMs;
    uint64_t exchangeMs;
};

sim::Board &LoadedBoard(LoadFigures *figures = nullptr)
{
    static LoadFigures measured{};
    static sim::Board &board = []() -> sim::Board & {
        sim::Board &b = sim::Board::Instance();
        b.Log().SetEnabled(false);
        const uint64_t start = b.Clock().Now();
        ModuleEntry(kProcessAttach);
        measured.loadMs = b.Clock().Now() - start;
        measured.exchanges = b.Get<sim::OcMailbox>().Log().Records().size();
        const uint64_t before = b.Clock().Now();
        ExchangeOcMailbox({OcCommand::kReadBaseClock}, 0);
        measured.exchangeMs = b.Clock().Now() - before;
        return b;
    }();
    if (figures != nullptr)
        *figures = measured;
    return board;
}

void ClearDeviceLogs(sim::Board &board)
{
    board.Get<sim::OcMailbox>().Log().Clear();
    board.Debug().Clear();
}

void BM_VoltageSet(benchmark::State &state)
{
    LoadFigures figures{};
    sim::Board &board = LoadedBoard(&figures);
    // Target 1000 mV, offset -50 mV.
    std::vector<uint32_t> pairs{1, 750, 0, 949, 0xFFFFFFFF};
    ItemStatus status{};
    uint64_t sets = 0;
    const uint64_t start = board.Clock().Now();
    for (auto _ : state) {
        status.data = uint32_t(reinterpret_cast<uintptr_t>(pairs.data()));
        status.length = uint32_t(pairs.size() * sizeof(uint32_t));
        HostSetItem(ItemSlot<ItemKey::kCacheSvidVoltage>, &status);
        benchmark::DoNotOptimize(status.result);
        if (++sets % 1024 == 0) {
            state.PauseTiming();
            ClearDeviceLogs(board);
            state.ResumeTiming();
        }
    }
    state.counters["virtual_ms_per_set"] = double(board.Clock().Now() - start) / double(sets);
    state.counters["load_exchanges"] = double(figures.exchanges);
    state.counters["load_virtual_ms"] = double(figures.loadMs);
    state.counters["exchange_virtual_ms"] = double(figures.exchangeMs);
}

void BM_PptValueGet(benchmark::State &state)
{
    sim::Board &board = LoadedBoard();
    ItemStatus status{};
    HostGetItem(ItemSlot<ItemKey::kPptValue>, &status); // the one-second first sample
    uint64_t gets = 0;
    for (auto _ : state) {
        HostGetItem(ItemSlot<ItemKey::kPptValue>, &status);
        benchmark::DoNotOptimize(status.value);
        if (++gets % 4096 == 0) {
            state.PauseTiming();
            ClearDeviceLogs(board);
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_VoltageSet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PptValueGet)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
