// The ACPI walkers of both deliverables on arbitrary table contents: the
// root-pointer scan, the RSDT entry passes, the FADT copy and its PM1a
// port, the global lock's FACS, the mailbox's "RAMB" search and the update
// library's descriptor search. The input patches the board's own tables
// (or any physical address), so valid tables are one mutation away; after
// each input nothing may be left mapped or allocated, and a buffer handed
// in is written only within its size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/fresh_platform.h"
#include "fuzz/support/board_logs.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "platform/acpi.h"
#include "platform/firmware_variable.h"
#include "platform/global_lock.h"
#include "romwriter/firmware_descriptor.h"
#include "sim/core/board.h"
#include "sim/devices/acpi/acpi_tables.h"

namespace {

// Where a patch goes: one of the board's tables, or an address of its own.
enum : std::uint8_t { kRsdp, kRsdt, kFadt, kFacs, kDsdt, kFiller, kAnywhere, kPlaceCount };
constexpr const char *kTableSignatures[] = {"RSD PTR ", "RSDT", "FACP", "FACS", "DSDT", "SSDT"};

constexpr std::uint64_t kLongestMapping = 1 << 20;

struct Patch {
    std::uint64_t address;
    std::vector<std::uint8_t> before;
};

// Patches anywhere leave pages the board keeps (their bytes are put back,
// the pages stay): a board that holds this much more than when it was made
// is made again, so that a long run does not use up a 32-bit process.
constexpr std::uint64_t kMostGrowth = std::uint64_t{64} << 20;

std::uint64_t gHeldWhenMade = 0;

sim::Board &MadeBoard(sim::Board &b)
{
    b.Reset();
    // Tables are a few KiB; a length field that claims megabytes is as
    // good refused as mapped, and mapping it makes every input slow.
    b.Faults().FailMappingsLongerThan(kLongestMapping);
    gHeldWhenMade = b.Memory().Held();
    return b;
}

sim::Board &TheBoard()
{
    static sim::Board &board = MadeBoard(sim::Board::Instance());
    if (board.Memory().Held() > gHeldWhenMade + kMostGrowth)
        MadeBoard(board);
    return board;
}

std::uint64_t PlaceAddress(sim::Board &board, std::uint8_t place, FuzzInput &input)
{
    if (place == kAnywhere)
        return input.Take<std::uint32_t>();
    const auto table = board.Get<sim::AcpiTables>().Table(kTableSignatures[place]);
    return table ? table->address : 0;
}

constexpr Guid kSetupGuid =
    MakeGuid(0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9});

void RunLookups(FuzzInput &input)
{
    const std::uint32_t signatures[] = {acpi::kFadtSignature, AcpiSignature("DSDT"), AcpiSignature("FACS"),
                                        input.Take<std::uint32_t>()};
    (void)FindAcpiTable(signatures[input.Take<std::uint8_t>() % 4]);

    // A buffer of exactly the size handed in: a copy past it is an overflow.
    const std::uint32_t size = input.Take<std::uint16_t>() % (acpi::kFadtBufferSize + 1);
    std::vector<std::uint8_t> buffer(size);
    (void)GetAcpiTable(signatures[input.Take<std::uint8_t>() % 4], buffer.data(), size);

    (void)GetPm1aEventPort();
    (void)GetRambAddress();
    (void)GetFirmwareVariable(u"Setup", kSetupGuid, input.Take<std::uint16_t>(),
                              1 + input.Take<std::uint8_t>() % 4);
    if (WaitGlobalLockEnable(2) == 1 && AcquireGlobalLock(3) == 1)
        ReleaseGlobalLock();

    DescriptorLookup lookup;
    (void)lookup.Find("ASFH", 32);
    lookup.Release();
    (void)lookup.Find("ANVM", 16);
    lookup.Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    sim::Board &board = TheBoard();
    FuzzInput input(data, size);
    const std::uint8_t options = input.Take<std::uint8_t>();
    board.Get<sim::AcpiTables>().SetFirmwareTableService((options & 1) != 0);

    // Patches: place, offset, length, bytes; the bytes they cover are put
    // back afterwards, newest first.
    std::vector<Patch> patches;
    const std::uint8_t patchCount = input.Take<std::uint8_t>() % 16;
    for (std::uint8_t i = 0; i < patchCount && !input.Empty(); ++i) {
        const std::uint8_t place = input.Take<std::uint8_t>() % kPlaceCount;
        const std::uint64_t address = PlaceAddress(board, place, input) + input.Take<std::uint16_t>();
        const auto bytes = input.Bytes(input.Take<std::uint8_t>());
        patches.push_back({address, board.Memory().Read(address, bytes.size())});
        board.Memory().Write(address, bytes);
    }

    ForgetPlatformCaches();
    RunLookups(input);

    const sim::AccountingReport report = board.Accounting();
    FuzzCheck(report.openMappings.empty(), "a mapping was left open");
    FuzzCheck(report.openAllocations.empty(), "an allocation was left open");
    FuzzCheck(report.badUnmaps == 0 && report.badFrees == 0, "a release did not match what was taken");

    for (auto it = patches.rbegin(); it != patches.rend(); ++it)
        board.Memory().Write(it->address, it->before);
    ClearBoardLogs(board);
    return 0;
}

namespace {

std::vector<std::uint8_t> Header(std::uint8_t options, std::uint8_t patches)
{
    return {options, patches};
}

void AddPatch(std::vector<std::uint8_t> &out, std::uint8_t place, std::uint16_t offset,
              const std::vector<std::uint8_t> &bytes)
{
    out.push_back(place);
    Put<std::uint16_t>(out, offset);
    out.push_back(static_cast<std::uint8_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Le32(std::uint32_t value)
{
    std::vector<std::uint8_t> out;
    Put(out, value);
    return out;
}

// The lookups' own choices after the patches: signatures, buffer size, field.
void AddLookups(std::vector<std::uint8_t> &out, std::uint8_t signature, std::uint16_t bufferSize)
{
    Put<std::uint32_t>(out, AcpiSignature("APIC"));
    out.push_back(signature);
    Put<std::uint16_t>(out, bufferSize);
    out.push_back(0);
    Put<std::uint16_t>(out, 10);
    out.push_back(0);
}

} // namespace

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    auto seed = [&](std::string name, std::vector<std::uint8_t> bytes) {
        seeds.push_back({std::move(name), std::move(bytes)});
    };
    // The board's tables as they are, through memory and through the service.
    {
        auto s = Header(0, 0);
        AddLookups(s, 0, 4096);
        seed("tables-in-memory", s);
        s[0] = 1;
        seed("tables-by-service", s);
    }
    // An RSDT that claims more entries than are mapped.
    {
        auto s = Header(0, 1);
        AddPatch(s, kRsdt, 4, Le32(0xFFFFFFF0));
        AddLookups(s, 1, 36);
        seed("rsdt-length-huge", s);
    }
    // A DSDT shorter than its header, and one whose "RAMB" value lies past its end.
    {
        auto s = Header(0, 1);
        AddPatch(s, kDsdt, 4, Le32(12));
        AddLookups(s, 1, 64);
        seed("dsdt-length-short", s);
    }
    {
        auto s = Header(0, 2);
        AddPatch(s, kDsdt, 4, Le32(44));
        AddPatch(s, kDsdt, 38, {0x08, 'R', 'A', 'M', 'B', 0x0C});
        AddLookups(s, 1, 64);
        seed("dsdt-ramb-at-end", s);
    }
    // A FADT whose DSDT and FACS fields point at nothing.
    {
        auto s = Header(0, 2);
        AddPatch(s, kFadt, acpi::kFadtDsdtOffset, Le32(0x12345678));
        AddPatch(s, kFadt, acpi::kFadtFacsOffset, Le32(0));
        AddLookups(s, 0, 4096);
        seed("fadt-pointers-astray", s);
    }
    // A root pointer in the last bytes of the BIOS area.
    {
        std::vector<std::uint8_t> s = Header(0, 2);
        AddPatch(s, kRsdp, 0, {0, 0, 0, 0, 0, 0, 0, 0});
        s.push_back(kAnywhere);
        Put<std::uint32_t>(s, sim::AcpiTables::kBiosAreaEnd - 12);
        Put<std::uint16_t>(s, 0);
        s.push_back(8);
        PutBytes(s, "RSD PTR ");
        AddLookups(s, 0, 4096);
        seed("rsdp-at-area-end", s);
    }
    return seeds;
}
