// Board profiles as the host tools read them (--board FILE): any text is
// parsed, and a profile that parses builds a board. Either ends in a
// profile error the tools can show, never in a crash.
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
    try {
        board.Configure(profile);
    } catch (const sim::ProfileError &) {
        // A profile that fails leaves the board as it was.
    }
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
