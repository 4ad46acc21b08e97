/*
 * Turns a fuzz target into a seed writer when an environment variable names a folder, and
 * otherwise lets fuzzing start; a failed check ends the process through here too.
 */
#include "fuzz/support/fuzz_target.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *folder = std::getenv("FUZZ_WRITE_SEEDS");
    if (folder == nullptr)
        return 0;
    std::filesystem::create_directories(folder);
    for (const FuzzSeed &seed : FuzzSeeds()) {
        std::ofstream out(std::filesystem::path(folder) / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::cerr << "cannot write seed " << seed.name << " into " << folder << "\n";
            std::exit(1);
        }
    }
    // Exiting inside libFuzzer's start-up hook keeps the fuzzing itself from starting.
    std::exit(0);
}

void FuzzFault(std::string_view what)
{
    // A string_view need not end in a zero byte, hence the explicit length.
    std::fprintf(stderr, "fuzz fault: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}
