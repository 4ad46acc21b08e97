// Board profiles as the host tools read them (--board FILE): any text is
// parsed, and a profile that parses builds a board. Either ends in a
// profile error the tools can show, never in a crash; a profile the board
// refuses leaves the board as it was: the same machine and devices, the
// same name, and the same bytes where the last accepted board has them.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_target.h"
#include "sim/core/board.h"
#include "sim/core/profile.h"
#include "sim/core/profile_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    sim::Profile profile;
    try {
        profile = sim::ParseProfile(text);
    } catch (const sim::ProfileError &) {
        return 0;
    }
    sim::Board &board = sim::Board::Instance();
    // What a refusal must leave: the machine, its devices, the board's name,
    // and a few bytes of what the devices hold (ACPI tables, flash).
    const sim::Machine *machine = &board.GetMachine();
    const std::vector<std::shared_ptr<sim::Device>> devices = board.Devices();
    const std::string name = board.Name();
    const std::uint64_t probes[] = {0xE0000, 0xF0000, 0xFE800000, 0xFFFFFFF0};
    std::uint64_t before[std::size(probes)];
    for (std::size_t i = 0; i < std::size(probes); ++i)
        before[i] = board.Memory().ReadValue(probes[i], 8);
    try {
        board.Configure(profile);
    } catch (const sim::ProfileError &) {
        FuzzCheck(&board.GetMachine() == machine, "a refused profile replaced the machine");
        FuzzCheck(board.Devices() == devices, "a refused profile changed the devices");
        FuzzCheck(board.Name() == name, "a refused profile renamed the board");
        for (std::size_t i = 0; i < std::size(probes); ++i)
            FuzzCheck(board.Memory().ReadValue(probes[i], 8) == before[i], "a refused profile changed memory");
    }
    board.Log().Clear();
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    auto seed = [&](std::string name, std::string_view text) {
        seeds.push_back({std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())});
    };
    seed("extends-default", R"({"extends": "default"})");
    seed("acpi",
         R"({"extends": "default", "acpi": {"rsdp": {"address": "0xF0001"}, "firmwareTableService": false,
        "dsdt": {"names": {"ASFH": "0x000F4000"}, "omitNames": ["ANVM"]}, "rsdt": {"leadingEntries": 2}}})");
    seed("cmos", R"({"extends": "default", "cmos": {"bytes": [{"index": "0x10", "value": 7}]}})");
    seed("no-flash", R"({"extends": "default", "flash": null, "flashService": null})");
    seed("no-policy", R"({"extends": "default", "secureFlash": {"policy": false}})");
    seed("ports", R"({"extends": "default", "ports": [{"port": "0x80", "value": "0x2A"}]})");
    // A number too large for a double (it escaped as another kind of error).
    seed("regression-number-overflow", "1E400");
    seed("regression-number-overflow-in-field",
         R"({"extends": "default", "clockStartMs": 72857085585230E085585231})");
    // The built-in board written out whole: every section and key it has.
    seed("default", sim::DefaultProfileJson());
    return seeds;
}
