// The capsule stage and the board stage of the update library (a validation
// run through UPDX_check_bios_image) on a capsule and an installed flash
// that the input patches: the capsule header, the tag blocks, the firmware
// volume headers, the "BSA_" blocks and the "SICF" areas of both, or any
// offset. Every run must end with a documented result and a terminated
// status text, and leave nothing mapped or allocated beyond the
// secure-flash buffers the library keeps (and keeps mapped) for the life of
// the process.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "include/romwriter.h"

#include "fuzz/support/board_logs.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "sim/core/board.h"
#include "sim/devices/flash/flash_chip.h"
#include "tests/support/documented_results.h"
#include "capsule/capsule_format.h"

namespace {

// The first input byte picks an entry by remainder: with six entries, 7 gives index 1,
// UPDX_CALLER_KIND_B. The seeds count on this order.
constexpr std::uint16_t kCallerIds[] = {
    UPDX_CALLER_KIND_A, UPDX_CALLER_KIND_B, UPDX_CALLER_KIND_C, UPDX_CALLER_KIND_D, 0x0202, 0x2101};
constexpr std::uint32_t kFlagBits = FLAG_SET_FTM_ACTIVE | FLAG_SKIP_LAYOUT_CHECK | FLAG_REWRITE_BSA_REGION |
                                    FLAG_CLEAR_NVRAM | FLAG_REWRITE_SICF_REGION | FLAG_SKIP_MAIN_REGIONS |
                                    FLAG_LIBRARY_FLASH | FLAG_SKIP_BOARD_CHECK;

constexpr std::uint32_t kFirmwareVolumes[] = {0x800000, 0xA90000, 0xAD0000, 0x1700000, 0x14D0000};
constexpr std::uint32_t kSicfArea = 0x864000;

// A place in the capsule (kCapsule...) or in the installed flash
// (kInstalled...): its first byte and how far patches may reach from it.
struct Place {
    bool installed;
    std::uint32_t offset;
    std::uint32_t reach;
};

// State that lasts across inputs. The library works on capsule, which is refilled from
// pristineCapsule after each input, so the patches of one input do not reach the next. The two
// counts are the baseline that later runs may not exceed.
struct Fixture {
    std::vector<std::uint8_t> pristineCapsule;
    std::vector<std::uint8_t> capsule;
    std::vector<Place> places;
    std::size_t openMappings = 0;
    std::size_t openAllocations = 0;
};

// Returns from when the text is missing, so a place built on the result still starts inside the
// image and not at its end. from must not exceed bytes.size(), as it is added to begin()
// unchecked.
std::uint32_t Find(const std::vector<std::uint8_t> &bytes, std::string_view text, std::uint32_t from)
{
    const auto it = std::search(bytes.begin() + from, bytes.end(), text.begin(), text.end());
    return it == bytes.end() ? from : static_cast<std::uint32_t>(it - bytes.begin());
}

// Built on first use and kept in a static, so the board reset, the capsule and the baseline run
// happen once per process.
Fixture &TheFixture()
{
    static Fixture fixture = [] {
        Fixture f;
        sim::Board &board = sim::Board::Instance();
        board.Reset();
        const std::vector<std::uint8_t> flash = board.Get<sim::FlashChip>().Bytes();
        f.pristineCapsule = capsule::MakeCapsule(flash);
        f.capsule = f.pristineCapsule;
        const std::uint32_t tag = Find(flash, "$BOOTEFI$", 0x1700000);
        const std::uint32_t bsa = Find(flash, "BSA_", 0xA90000);
        // The index in this list is part of the input format: seeds and saved inputs name a place
        // by number, so an entry inserted here changes what they patch. The entries below take 0
        // to 8 and the volumes follow from 9. In the capsule the image comes after the header, so
        // the same spot lies kHeaderSize further on.
        f.places = {{false, 0, capsule::kHeaderSize},
                    {false, 0, 0xFFFFFFFF},
                    {true, 0, 0xFFFFFFFF},
                    {true, tag, 256},
                    {false, capsule::kHeaderSize + tag, 256},
                    {true, bsa, 64},
                    {false, capsule::kHeaderSize + bsa, 64},
                    {true, kSicfArea, 0x4000},
                    {false, capsule::kHeaderSize + kSicfArea, 0x4000}};
        for (std::uint32_t volume : kFirmwareVolumes)
            f.places.push_back({true, volume, 64});
        // The first run sets up the secure-flash buffers that stay for the
        // life of the process; later runs must leave no more than that.
        UPDX_caller_id = UPDX_CALLER_KIND_A;
        (void)UPDX_check_bios_image(f.capsule.data(), 0, 0);
        f.openMappings = board.Accounting().openMappings.size();
        f.openAllocations = board.Accounting().openAllocations.size();
        f.capsule = f.pristineCapsule;
        board.Log().Clear();
        return f;
    }();
    return fixture;
}

struct FlashPatch {
    std::uint32_t offset;
    std::vector<std::uint8_t> before;
};

struct Span {
    std::uint32_t offset, size;
};
// What the flow may change in the host's capsule (the "BSA_" region it
// carries data into and the "SICF" area it merges), as capsule offsets.
constexpr std::uint32_t kImageOffset = UPDX_CAPSULE_SIZE - UPDX_IMAGE_SIZE;
constexpr Span kWrittenByTheFlow[] = {{kImageOffset + 0xA90000, 0x40000}, {kImageOffset + kSicfArea, 0x4000}};

// Puts back the capsule's bytes in span (a whole copy per input would cost
// more than the run).
void Restore(Fixture &f, Span span)
{
    std::copy_n(f.pristineCapsule.begin() + span.offset, span.size, f.capsule.begin() + span.offset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fixture &f = TheFixture();
    sim::Board &board = sim::Board::Instance();
    sim::FlashChip &flash = board.Get<sim::FlashChip>();
    FuzzInput input(data, size);

    UPDX_caller_id = kCallerIds[input.Take<std::uint8_t>() % std::size(kCallerIds)];
    const std::uint32_t flags = input.Take<std::uint32_t>() & kFlagBits;

    std::vector<FlashPatch> flashPatches;
    std::vector<Span> capsulePatches;
    const std::uint8_t patchCount = input.Take<std::uint8_t>() % 8;
    for (std::uint8_t i = 0; i < patchCount && !input.Empty(); ++i) {
        const Place &place = f.places[input.Take<std::uint8_t>() % f.places.size()];
        const std::uint32_t limit = place.installed ? UPDX_IMAGE_SIZE : UPDX_CAPSULE_SIZE;
        const std::uint32_t offset =
            place.offset + input.Take<std::uint32_t>() % std::min(place.reach, limit);
        auto bytes = input.Bytes(input.Take<std::uint8_t>() % 64);
        if (offset >= limit || bytes.empty())
            continue;
        bytes = bytes.first(std::min<std::size_t>(bytes.size(), limit - offset));
        if (place.installed) {
            const auto old = flash.Bytes(offset, static_cast<std::uint32_t>(bytes.size()));
            flashPatches.push_back({offset, {old.begin(), old.end()}});
            flash.Install(offset, bytes);
        } else {
            std::copy(bytes.begin(), bytes.end(), f.capsule.begin() + offset);
            capsulePatches.push_back({offset, static_cast<std::uint32_t>(bytes.size())});
        }
    }

    const std::uint32_t result = UPDX_check_bios_image(f.capsule.data(), 0, flags);
    FuzzCheck(documented_results::IsDocumentedResult(result), "an undocumented result");
    FuzzCheck(std::memchr(UPDX_message, 0, sizeof UPDX_message) != nullptr,
              "the status text is not terminated");
    const sim::AccountingReport report = board.Accounting();
    FuzzCheck(report.openMappings.size() <= f.openMappings, "a mapping was left open");
    FuzzCheck(report.openAllocations.size() <= f.openAllocations, "an allocation was left open");
    FuzzCheck(report.badUnmaps == 0 && report.badFrees == 0, "a release did not match what was taken");

    for (auto it = flashPatches.rbegin(); it != flashPatches.rend(); ++it)
        flash.Install(it->offset, it->before);
    for (const Span span : capsulePatches)
        Restore(f, span);
    for (const Span span : kWrittenByTheFlow)
        Restore(f, span);
    ClearBoardLogs(board);
    return 0;
}

namespace {

// An input without patches: the caller at byte 0, the flags at 1 to 4 with the low byte first, the
// patch count at 5. caller is an index into kCallerIds, not an id.
std::vector<std::uint8_t> Run(std::uint8_t caller, std::uint32_t flags)
{
    std::vector<std::uint8_t> s{caller};
    Put(s, flags);
    s.push_back(0);
    return s;
}

// One patch: place index, offset from the place, bytes.
void AddPatch(std::vector<std::uint8_t> &s, std::uint8_t place, std::uint32_t offset, std::string_view bytes)
{
    // Byte 5 is the count that Run wrote, so s must come from Run. The reader takes the count
    // modulo 8 and the length modulo 64, so a seed can hold at most 7 patches of at most 63 bytes.
    ++s[5];
    s.push_back(place);
    Put(s, offset);
    s.push_back(static_cast<std::uint8_t>(bytes.size()));
    PutBytes(s, bytes);
}

} // namespace

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    seeds.push_back({"valid-kind-a", Run(0, 0)});
    seeds.push_back({"valid-skip-main-regions", Run(1, FLAG_SKIP_MAIN_REGIONS | FLAG_CLEAR_NVRAM)});
    {
        auto s = Run(0, 0);
        AddPatch(s, 0, 0, "not a capsule header");
        seeds.push_back({"capsule-header-broken", s});
    }
    {
        auto s = Run(0, FLAG_SKIP_MAIN_REGIONS);
        AddPatch(s, 3, 14, "MODEL-XX");
        seeds.push_back({"installed-tag-other-model", s});
    }
    {
        auto s = Run(2, FLAG_SKIP_MAIN_REGIONS);
        // Place 9 is the first volume, 0x800000. A UEFI firmware volume header carries its "_FVH"
        // signature 40 bytes in, so this overwrites it at 0x800028.
        AddPatch(s, 9, 40, "_FVX");
        seeds.push_back({"installed-volume-missing", s});
    }
    {
        auto s = Run(0, 0);
        // Little-endian 0x7FFFFFF0, placed right behind the four characters "BSA_".
        AddPatch(s, 5, 4, std::string_view("\xF0\xFF\xFF\x7F", 4));
        seeds.push_back({"installed-bsa-length-huge", s});
    }
    {
        auto s = Run(0, 0);
        // Little-endian 0x3FF8, written at 0x86400C. The length must be given: a string_view made
        // from the literal alone would end at its first zero byte, after two bytes.
        AddPatch(s, 7, 12, std::string_view("\xF8\x3F\x00\x00", 4));
        seeds.push_back({"installed-sicf-record-long", s});
    }
    return seeds;
}
