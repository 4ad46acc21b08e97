// What every fuzz target provides beside LLVMFuzzerTestOneInput: its seed
// inputs, made by code. Run with FUZZ_WRITE_SEEDS=<folder>, a target
// writes them there (one file each) and exits; run_fuzzer.sh does that
// before every run, so the seeds follow the code they describe. Inputs that
// once found a fault are seeds too, named "regression-...".
#ifndef FUZZ_SUPPORT_FUZZ_TARGET_H
#define FUZZ_SUPPORT_FUZZ_TARGET_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

struct FuzzSeed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<FuzzSeed> FuzzSeeds();

// A fault the sanitizers cannot see (a resource left open, a wrong result):
// reported as a crash, so libFuzzer keeps the input.
[[noreturn]] void FuzzFault(std::string_view what);

inline void FuzzCheck(bool holds, std::string_view what)
{
    if (!holds)
        FuzzFault(what);
}

// Little-endian helpers for building seeds.
inline void PutBytes(std::vector<std::uint8_t> &out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}
template <class T>
void Put(std::vector<std::uint8_t> &out, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

#endif
