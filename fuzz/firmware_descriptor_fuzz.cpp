// The update library's firmware descriptors with the ACPI tables they are
// found through: the DSDT's "ASFH" and "ANVM" name objects and the
// descriptors they point at, patched by the input (or any physical
// address), then the update workspace opened and closed (the secure-flash
// service set up from scratch each time) and the variable service opened
// and closed. The opening answers a documented code; after the closings
// nothing is left mapped or allocated, no release matches nothing, and
// every mapping or allocation failure the input asks for (the n-th of the
// run) ends in a refusal or a path that does without, never a crash.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "include/romwriter.h"

#include "fuzz/support/board_logs.h"
#include "fuzz/support/fresh_platform.h"
#include "fuzz/support/fresh_secure_flash.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "romwriter/update_workspace.h"
#include "romwriter/variable_service.h"
#include "sim/core/board.h"
#include "sim/devices/acpi/acpi_tables.h"

namespace {

constexpr std::uint32_t kOpeningResults[] = {UPDX_RESULT_SUCCESS,
                                             UPDX_RESULT_FLASH_WINDOW,
                                             UPDX_RESULT_TOP_WINDOW,
                                             UPDX_RESULT_SECURE_FLASH_SETUP,
                                             UPDX_RESULT_DATA_BUFFER_ADDRESS,
                                             UPDX_RESULT_COMMAND_BLOCK_ADDRESS,
                                             UPDX_RESULT_DATA_BUFFER_MAPPING,
                                             UPDX_RESULT_COMMAND_BLOCK_MAPPING};
constexpr std::uint64_t kLongestMapping = 0x1800000;

struct Patch {
    std::uint64_t address;
    std::vector<std::uint8_t> before;
};

// The places the input patches: the DSDT, the two descriptors it names,
// the FADT, or an address of the input's own.
struct Places {
    std::uint64_t dsdt = 0, asfh = 0, anvm = 0, fadt = 0;
};

std::uint64_t NameValue(sim::Board &board, std::uint64_t dsdt, std::uint32_t length, std::string_view name)
{
    std::vector<std::uint8_t> bytes(length);
    board.Memory().Read(dsdt, bytes);
    for (std::size_t i = 0; i + 10 <= bytes.size(); ++i) {
        if (bytes[i] == 0x08 && std::equal(name.begin(), name.end(), bytes.begin() + i + 1))
            return board.Memory().ReadValue(dsdt + i + 6, 4);
    }
    return 0;
}

const Places &ThePlaces()
{
    static const Places places = [] {
        sim::Board &board = sim::Board::Instance();
        board.Reset();
        board.Faults().Clear();
        const auto &tables = board.Get<sim::AcpiTables>();
        Places p;
        const auto dsdt = tables.Table("DSDT");
        const auto fadt = tables.Table("FACP");
        p.dsdt = dsdt ? dsdt->address : 0;
        p.fadt = fadt ? fadt->address : 0;
        if (dsdt) {
            p.asfh = NameValue(board, dsdt->address, dsdt->size, "ASFH");
            p.anvm = NameValue(board, dsdt->address, dsdt->size, "ANVM");
        }
        return p;
    }();
    return places;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Places &places = ThePlaces();
    sim::Board &board = sim::Board::Instance();
    FuzzInput input(data, size);

    board.Faults().Clear();
    board.Faults().FailMappingsLongerThan(kLongestMapping);
    const std::uint8_t failMapping = input.Take<std::uint8_t>() % 24;
    const std::uint8_t failAllocation = input.Take<std::uint8_t>() % 12;
    if (failMapping > 0)
        board.Faults().FailMapping(sim::CallWindow::At(failMapping));
    if (failAllocation > 0)
        board.Faults().FailAllocation(sim::CallWindow::At(failAllocation));

    std::vector<Patch> patches;
    const std::uint8_t patchCount = input.Take<std::uint8_t>() % 6;
    for (std::uint8_t i = 0; i < patchCount && !input.Empty(); ++i) {
        const std::uint64_t bases[] = {places.dsdt, places.asfh, places.anvm, places.fadt, 0};
        const std::uint8_t place = input.Take<std::uint8_t>() % std::size(bases);
        const std::uint64_t base = place == std::size(bases) - 1 ? input.Take<std::uint32_t>() : bases[place];
        const std::uint64_t address = base + input.Take<std::uint16_t>() % 512;
        const auto bytes = input.Bytes(input.Take<std::uint8_t>() % 32);
        if (base == 0 || bytes.empty())
            continue;
        Patch patch{address, std::vector<std::uint8_t>(bytes.size())};
        board.Memory().Read(address, patch.before);
        board.Memory().Write(address, bytes);
        patches.push_back(std::move(patch));
    }

    ForgetPlatformCaches();
    ForgetSecureFlash();
    const std::uint32_t opened = OpenWorkspace();
    CloseWorkspace();
    FuzzCheck(std::find(std::begin(kOpeningResults), std::end(kOpeningResults), opened) !=
                  std::end(kOpeningResults),
              "the workspace opening answered an undocumented code");
    (void)OpenVariableService();
    CloseVariableService();
    ForgetSecureFlash();

    const sim::AccountingReport report = board.Accounting();
    FuzzCheck(report.badUnmaps == 0 && report.badFrees == 0, "a release did not match what was taken");
    FuzzCheck(report.openMappings.empty(), "a mapping was left open");
    FuzzCheck(report.openAllocations.empty(), "an allocation was left open");

    for (auto it = patches.rbegin(); it != patches.rend(); ++it)
        board.Memory().Write(it->address, it->before);
    ClearBoardLogs(board);
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    const auto seed = [&](const char *name, std::uint8_t mapping, std::uint8_t allocation,
                          std::vector<std::pair<std::uint8_t, std::string_view>> patches) {
        std::vector<std::uint8_t> s{mapping, allocation, static_cast<std::uint8_t>(patches.size())};
        for (const auto &[place, bytes] : patches) {
            s.push_back(place);
            Put<std::uint16_t>(s, place == 0 ? 40 : 16);
            s.push_back(static_cast<std::uint8_t>(bytes.size()));
            PutBytes(s, bytes);
        }
        seeds.push_back({name, s});
    };
    seed("as-built", 0, 0, {});
    seed("descriptor-buffer-zero", 0, 0, {{1, std::string_view("\0\0\0\0", 4)}});
    seed("variable-buffer-far", 0, 0, {{2, std::string_view("\xF0\xFF\xFF\xFF", 4)}});
    seed("dsdt-broken", 0, 0, {{0, "XXXXXXXXXX"}});
    seed("third-mapping-fails", 3, 0, {});
    seed("first-allocation-fails", 0, 1, {});
    return seeds;
}
