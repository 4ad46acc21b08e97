// Load time of the plug-in on the default simulated board: every iteration
// loads the module (its registration chains run), then unloads it so the
// next load starts from a fresh image.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "include/itemhub_host.h"
#include "sim/core/board.h"
#include "sim/devices/mailbox/variable_mailbox.h"

namespace {

void *Load()
{
    void *module = dlopen(BOARDCTL32_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", dlerror());
        std::exit(1);
    }
    return module;
}

void Unload(void *module)
{
    dlclose(module);
    if (dlopen(BOARDCTL32_PATH, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        std::fprintf(stderr, "the plug-in stayed loaded; load times would be wrong\n");
        std::exit(1);
    }
    Itemhub_Clear();
}

void BM_ModuleLoad(benchmark::State &state)
{
    sim::Board &board = sim::Board::Instance();
    board.Log().SetEnabled(false);
    for (auto _ : state) {
        void *module = Load();
        state.PauseTiming();
        Unload(module);
        board.Debug().Clear();
        state.ResumeTiming();
    }

    // One more load, counted: what reached the hardware and the host.
    board.Log().SetEnabled(true);
    board.Log().Clear();
    board.Get<sim::VariableMailbox>().Log().Clear();
    void *module = Load();
    const auto hwacc = board.Log().Select(
        [](const sim::AccessRecord &r) { return r.kind != sim::AccessKind::kFirmwareTable; });
    state.counters["hwacc_calls"] = static_cast<double>(hwacc.size());
    state.counters["registered_items"] = static_cast<double>(Itemhub_Count());
    state.counters["mailbox_requests"] =
        static_cast<double>(board.Get<sim::VariableMailbox>().Log().Records().size());
    Unload(module);
}

BENCHMARK(BM_ModuleLoad)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
