// Cost of a validation run and of an update run of an image identical to
// the installed flash (24 MiB) on the simulated board, each beside a plain
// copy and compare of the same number of bytes in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "include/romwriter.h"

#include "sim/core/board.h"
#include "capsule/capsule_format.h"
#include "include/simboard_control.h"

namespace {

struct Setup {
    std::vector<uint8_t> pristine;
    // The flows change the capsule in place ("SICF" merge): each run gets a
    // fresh copy, made outside the timing.
    std::vector<uint8_t> capsule;
    void Renew() { capsule = pristine; }
};

Setup &TheSetup()
{
    static Setup setup = [] {
        sim::Board &board = sim::Board::Instance();
        board.Reset();
        board.Log().SetEnabled(false);
        std::vector<uint8_t> image(capsule::kImageSize);
        SimBoard_ReadFlash(image.data(), uint32_t(image.size()));
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        std::vector<uint8_t> made = capsule::MakeCapsule(image);
        return Setup{made, made};
    }();
    return setup;
}

void BM_ValidationRun(benchmark::State &state)
{
    Setup &setup = TheSetup();
    for (auto _ : state) {
        state.PauseTiming();
        setup.Renew();
        state.ResumeTiming();
        if (UPDX_check_bios_image(setup.capsule.data(), 0, 0) != UPDX_RESULT_SUCCESS) {
            state.SkipWithError("the validation run failed");
            break;
        }
        benchmark::DoNotOptimize(UPDX_block_count);
    }
}

void BM_UpdateRunOfIdenticalImage(benchmark::State &state)
{
    Setup &setup = TheSetup();
    for (auto _ : state) {
        // The update relies on the capsule the validation loaded.
        state.PauseTiming();
        setup.Renew();
        const bool validated = UPDX_check_bios_image(setup.capsule.data(), 0, 0) == UPDX_RESULT_SUCCESS;
        state.ResumeTiming();
        if (!validated || UPDX_update_bios_firmware(setup.capsule.data(), 0, 0) != UPDX_RESULT_SUCCESS) {
            state.SkipWithError("the validation or update run failed");
            break;
        }
    }
}

// What the same bytes cost without the library: copy the image out of the
// capsule and compare it with the installed flash.
void BM_PlainCopyAndCompare(benchmark::State &state)
{
    Setup &setup = TheSetup();
    std::vector<uint8_t> installed(capsule::kImageSize);
    SimBoard_ReadFlash(installed.data(), uint32_t(installed.size()));
    std::vector<uint8_t> copy(capsule::kImageSize);
    for (auto _ : state) {
        std::memcpy(copy.data(), setup.pristine.data() + capsule::kHeaderSize, copy.size());
        benchmark::DoNotOptimize(std::memcmp(copy.data(), installed.data(), copy.size()));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_ValidationRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UpdateRunOfIdenticalImage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainCopyAndCompare)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
