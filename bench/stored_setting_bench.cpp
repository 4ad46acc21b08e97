// Cost of a get of a stored setting on the simulated board: answered from
// the item's cache, against reading the field through the variable mailbox
// each time (what the first get of every setting does).
#include <benchmark/benchmark.h>

#include "items/framework/firmware_variables.h"
#include "items/framework/item_slots.h"
#include "items/framework/module_entry.h"
#include "platform/firmware_variable.h"
#include "sim/core/board.h"
#include "sim/devices/mailbox/variable_mailbox.h"

namespace {

sim::Board &LoadedBoard()
{
    static sim::Board &board = []() -> sim::Board & {
        sim::Board &b = sim::Board::Instance();
        b.Log().SetEnabled(false);
        ModuleEntry(kProcessAttach);
        return b;
    }();
    return board;
}

void BM_CachedSettingGet(benchmark::State &state)
{
    LoadedBoard();
    C_ITEM *speedStep = ItemSlot<ItemKey::kSpeedStep>;
    ItemStatus status{};
    HostGetItem(speedStep, &status); // fills the cache
    for (auto _ : state) {
        HostGetItem(speedStep, &status);
        benchmark::DoNotOptimize(status.value);
    }
}

void BM_UncachedSettingGet(benchmark::State &state)
{
    sim::Board &board = LoadedBoard();
    const FirmwareVariable &cpuSetup = VariableOf(VariableName::kCpuSetup);
    uint64_t reads = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetFirmwareVariable(cpuSetup.name, cpuSetup.guid, 10, 1));
        if (++reads % 4096 == 0) {
            state.PauseTiming();
            board.Get<sim::VariableMailbox>().Log().Clear();
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_CachedSettingGet)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UncachedSettingGet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
