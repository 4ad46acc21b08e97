// The update library on its own: a validation run and an update run of an
// image identical to the installed flash against a light firmware stand-in
// (firmware_stand_in.h), beside a copy and a compare of the same 24 MiB in
// the same process: the floor that the two runs are measured against.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "include/romwriter.h"

#include "bench/firmware_stand_in.h"

namespace {

struct Setup {
    std::vector<std::uint8_t> pristine = stand_in::CapsuleOfFlash();
    // The flows change the capsule in place ("BSA_" carry-over, "SICF"
    // merge): each run gets a fresh copy, made outside the timing.
    std::vector<std::uint8_t> capsule = pristine;
    void Renew() { std::memcpy(capsule.data(), pristine.data(), capsule.size()); }
};

Setup &TheSetup()
{
    static Setup setup = [] {
        UPDX_caller_id = UPDX_CALLER_KIND_D;
        return Setup{};
    }();
    return setup;
}

void BM_LibraryValidationRun(benchmark::State &state)
{
    Setup &setup = TheSetup();
    for (auto _ : state) {
        state.PauseTiming();
        setup.Renew();
        state.ResumeTiming();
        if (UPDX_check_bios_image(setup.capsule.data(), 0, 0) != UPDX_RESULT_SUCCESS ||
            UPDX_block_count != 4052) {
            state.SkipWithError("the validation run failed");
            break;
        }
    }
}

void BM_LibraryUpdateRunOfIdenticalImage(benchmark::State &state)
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

// One copy of the image out of the capsule and one compare of it with the
// installed flash, with the C library's own functions.
void BM_CopyAndCompareFloor(benchmark::State &state)
{
    Setup &setup = TheSetup();
    std::vector<std::uint8_t> copy(stand_in::kFlashSize);
    const std::uint8_t *installed = stand_in::Flash().data();
    for (auto _ : state) {
        std::memcpy(copy.data(), setup.pristine.data() + stand_in::kCapsuleHeaderSize, copy.size());
        benchmark::DoNotOptimize(std::memcmp(copy.data(), installed, copy.size()));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_CopyAndCompareFloor)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibraryValidationRun)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LibraryUpdateRunOfIdenticalImage)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
