// Cost of one SMBus byte read on the simulated board (claim, byte data
// transaction with its paced polls, finish and release), and of a
// regulator setting's get under the global lock. The load's counters give
// the SMBus transactions a load makes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "items/framework/item_slots.h"
#include "items/framework/module_entry.h"
#include "chips/smbus_controller.h"
#include "sim/core/board.h"
#include "sim/devices/smbus/smbus_controller.h"

namespace {

uint64_t gLoadTransactions = 0;

sim::Board &LoadedBoard()
{
    static sim::Board &board = []() -> sim::Board & {
        sim::Board &b = sim::Board::Instance();
        b.Log().SetEnabled(false);
        ModuleEntry(kProcessAttach);
        gLoadTransactions = b.Get<sim::SmbusController>().Starts().size();
        return b;
    }();
    return board;
}

void ClearDeviceLogs(sim::Board &board)
{
    board.Get<sim::SmbusController>().Log().Clear();
    board.Debug().Clear();
}

void BM_SmbusReadByte(benchmark::State &state)
{
    sim::Board &board = LoadedBoard();
    uint64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SmbusReadByte(0x48, 0x29));
        if (++reads % 4096 == 0) {
            state.PauseTiming();
            ClearDeviceLogs(board);
            state.ResumeTiming();
        }
    }
    state.counters["load_transactions"] = double(gLoadTransactions);
}

void BM_LoadLineGet(benchmark::State &state)
{
    sim::Board &board = LoadedBoard();
    ItemStatus status{};
    uint64_t gets = 0;
    for (auto _ : state) {
        HostGetItem(ItemSlot<ItemKey::kCpuLoadLineCalibration>, &status);
        benchmark::DoNotOptimize(status.value);
        if (++gets % 4096 == 0) {
            state.PauseTiming();
            ClearDeviceLogs(board);
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_SmbusReadByte)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadLineGet)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
