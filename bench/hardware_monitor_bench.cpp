// Cost of the hardware-monitor readings on the simulated board: one sweep
// of the sixteen readings of group 0x06 and one fan-speed get, each under
// the ACPI global lock. The counters give the port accesses of one sweep
// beside the fewest the readings need: one PM1 read for the lock's enable
// bit per reading and one window byte per temperature and voltage, two per
// fan.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "items/framework/item_slots.h"
#include "items/framework/module_entry.h"
#include "sim/core/board.h"
#include "sim/devices/super_io/super_io_chip.h"

namespace {

C_ITEM *const *const kReadings[] = {
    &ItemSlot<ItemKey::kCpuTemperature>,
    &ItemSlot<ItemKey::kCpuPackageTemperature>,
    &ItemSlot<ItemKey::kMotherboardTemperature>,
    &ItemSlot<ItemKey::kVrmTemperature>,
    &ItemSlot<ItemKey::kCpuFanSpeed>,
    &ItemSlot<ItemKey::kCpuOptFanSpeed>,
    &ItemSlot<ItemKey::kChassisFan1Speed>,
    &ItemSlot<ItemKey::kChassisFan2Speed>,
    &ItemSlot<ItemKey::kChassisFan3Speed>,
    &ItemSlot<ItemKey::kAioPumpSpeed>,
    &ItemSlot<ItemKey::kCpuCoreVoltage>,
    &ItemSlot<ItemKey::kPlus12Voltage>,
    &ItemSlot<ItemKey::kPlus5Voltage>,
    &ItemSlot<ItemKey::kPlus3p3Voltage>,
    &ItemSlot<ItemKey::kMemoryControllerVoltage>,
    &ItemSlot<ItemKey::kSystemAgentVoltage>,
};
constexpr uint32_t kFans = 6;
constexpr uint32_t kFewestSweepAccesses = 16 + (16 - kFans) + 2 * kFans;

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

void Sweep()
{
    for (C_ITEM *const *slot : kReadings) {
        ItemStatus status{};
        HostGetItem(*slot, &status);
        benchmark::DoNotOptimize(status.value);
    }
}

// The chip keeps a record of every access; drop them now and then.
void TrimChipLog(benchmark::State &state, sim::Board &board, uint64_t *rounds)
{
    if (++*rounds % 1024 == 0) {
        state.PauseTiming();
        board.Get<sim::SuperIoChip>().Log().Clear();
        state.ResumeTiming();
    }
}

void BM_SensorSweep(benchmark::State &state)
{
    sim::Board &board = LoadedBoard();
    uint64_t rounds = 0;
    for (auto _ : state) {
        Sweep();
        TrimChipLog(state, board, &rounds);
    }
    board.Log().SetEnabled(true);
    board.Log().Clear();
    Sweep();
    const auto ports = board.Log().Select([](const sim::AccessRecord &r) {
        return r.kind == sim::AccessKind::kPortRead || r.kind == sim::AccessKind::kPortWrite;
    });
    state.counters["port_accesses"] = static_cast<double>(ports.size());
    state.counters["fewest_port_accesses"] = kFewestSweepAccesses;
    state.counters["hwacc_calls"] = static_cast<double>(board.Log().Records().size());
    board.Log().SetEnabled(false);
}

void BM_FanSpeedGet(benchmark::State &state)
{
    sim::Board &board = LoadedBoard();
    C_ITEM *fan = ItemSlot<ItemKey::kCpuFanSpeed>;
    uint64_t rounds = 0;
    for (auto _ : state) {
        ItemStatus status{};
        HostGetItem(fan, &status);
        benchmark::DoNotOptimize(status.value);
        TrimChipLog(state, board, &rounds);
    }
}

BENCHMARK(BM_SensorSweep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FanSpeedGet)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
