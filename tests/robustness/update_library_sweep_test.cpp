// Every exported call of the update library with each of its mappings,
// allocations and SMIs failed in turn, each faulted run judged by a table
// of steps. A step whose failure the flow sees (a window, a buffer, a
// capsule chunk the firmware did not take) must end the call with its code
// before anything reaches the flash; a step the flow cannot see (a request
// whose status byte nobody set) may go on, and its row says why and which
// blocks must then have been written. The capsule differs from the
// installed flash in every kind of region (a compared region, the NVRAM,
// the "BSA_" region, the "SICF" region and the "SICF" record), so a write
// that never happened shows in the flash. Every run returns a documented
// code with a terminated status text, leaves nothing mapped or allocated
// but the secure-flash buffers the library keeps, writes the host's buffers
// only where the flow does, and never leaves the flash-in-progress marker set.
#include "include/romwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "romwriter/tests/update_scenario.h"
#include "sim/devices/acpi/acpi_tables.h"
#include "sim/devices/cmos/cmos.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/flash_service/flash_service.h"
#include "tests/robustness/fault_sweep.h"
#include "tests/support/documented_results.h"
#include "tests/support/board_scenario.h"

namespace {

// The secure-flash buffers (policy, chunk request, chunk, verification),
// kept mapped, and allocated where the firmware names none, for the life
// of the process.
const std::vector<std::uint32_t> kKeptBuffers = {512, 256, 0x10000, 256, 512, 256, 0x10000, 256};

constexpr std::uint32_t kImageOffset = UPDX_CAPSULE_SIZE - UPDX_IMAGE_SIZE;
constexpr std::uint32_t kBlock = 0x1000;
constexpr std::uint8_t kFlashMarker = 0x6E;
constexpr std::uint8_t kFlashing = 0x5A;

struct Span {
    std::uint32_t offset, size;
};
// What the flow may change in the host's capsule: the "BSA_" region it
// carries data into and the "SICF" area it merges (image offsets).
constexpr Span kBsaRegion = {0xA90000, 0x40000};
constexpr Span kSicfArea = {0x864000, 0x4000};
constexpr Span kWrittenInCapsule[] = {kBsaRegion, kSicfArea};
// The regions whose blocks a run writes, as the flags choose them.
constexpr Span kComparedRegion = {0x14C0000, 0x10000}; // region 5
constexpr Span kNvram[] = {{0x830000, 0x30000}, {0x800000, 0x30000}};
constexpr Span kSicfRegion = {0x860000, 0x10000};

// What a faulted run must have done to the flash.
enum class Written : std::uint8_t {
    kNothing,           // no erase or write reached the flash
    kEverything,        // every block the unfaulted run wrote
    kAllButTheBlock,    // all but the block of the dropped request
    kAllButTheSicfArea, // all but the merged "SICF" area
};

enum class Outcome : std::uint8_t { kFails, kGoesOn };

// A row of the table: which steps it covers, and what a run in which such a
// step failed must end with.
struct StepRow {
    const char *what;
    StepKind kind;
    // Mapping: its physical address (0: any) and length (0: any);
    // allocation: its size; SMI: its value on the service port.
    std::uint64_t address;
    std::uint32_t length;
    std::uint32_t smi;
    // The last SMI before the step (kAnySmi: any): which service's turn.
    std::int32_t after;
    Outcome outcome;
    std::uint32_t result; // kFails: the code the call returns (0: any failure)
    Written written;
    const char *why; // kGoesOn: why the flow cannot see the failure
};

constexpr std::uint32_t kAny = 0;
constexpr std::int32_t kAnySmi = -2;
constexpr std::int32_t kFlashEnd = 0x24;
constexpr std::uint32_t kVariableService = 0xEF;

const StepRow kUpdateSteps[] = {
    // After a completed update run the library sets "FTMActiveFlag" through
    // the variable service, whose status the flow ignores.
    {"\"FTMActiveFlag\" variable service buffer", StepKind::kMapping, kAny, kAny, 0, kFlashEnd, Outcome::kGoesOn, 0,
     Written::kEverything, "the flag is set after the update has completed, and its status is ignored"},
    {"\"FTMActiveFlag\" variable service buffer", StepKind::kAllocation, 0, kAny, 0, kFlashEnd, Outcome::kGoesOn, 0,
     Written::kEverything, "the flag is set after the update has completed, and its status is ignored"},
    {"\"FTMActiveFlag\" request", StepKind::kSmi, 0, 0, kVariableService, kAnySmi, Outcome::kGoesOn, 0,
     Written::kEverything, "the flag is set after the update has completed, and its status is ignored"},
    {"flash window", StepKind::kMapping, 0xFE800000, 0x1800000, 0, kAnySmi, Outcome::kFails, UPDX_RESULT_FLASH_WINDOW,
     Written::kNothing, ""},
    {"top-megabyte window", StepKind::kMapping, 0xFFF00000, 0xFFFFF, 0, kAnySmi, Outcome::kFails, UPDX_RESULT_TOP_WINDOW,
     Written::kNothing, ""},
    {"flash data buffer", StepKind::kMapping, kAny, 0x20000, 0, kAnySmi, Outcome::kFails, UPDX_RESULT_DATA_BUFFER_MAPPING,
     Written::kNothing, ""},
    {"flash command block", StepKind::kMapping, kAny, 17, 0, kAnySmi, Outcome::kFails, UPDX_RESULT_COMMAND_BLOCK_MAPPING,
     Written::kNothing, ""},
    {"secure-flash policy buffer", StepKind::kMapping, kAny, 512, 0, kAnySmi, Outcome::kFails,
     UPDX_RESULT_SECURE_FLASH_SETUP, Written::kNothing, ""},
    {"secure-flash chunk buffer", StepKind::kMapping, kAny, 0x10000, 0, kAnySmi, Outcome::kFails,
     UPDX_RESULT_SECURE_FLASH_SETUP, Written::kNothing, ""},
    {"secure-flash request buffer", StepKind::kMapping, kAny, 256, 0, kAnySmi, Outcome::kFails,
     UPDX_RESULT_SECURE_FLASH_SETUP, Written::kNothing, ""},
    {"\"SICF\" scratch buffer", StepKind::kMapping, kAny, 0x4000, 0, kAnySmi, Outcome::kGoesOn, 0,
     Written::kAllButTheSicfArea, "a merge without its scratch buffer does not apply, and is not reported"},
    {"descriptor search", StepKind::kMapping, kAny, kAny, 0, kAnySmi, Outcome::kGoesOn, 0, Written::kEverything,
     "a firmware descriptor that cannot be read counts as not found: the library allocates its buffers"},

    {"flash data buffer", StepKind::kAllocation, 0, 0x20000, 0, kAnySmi, Outcome::kFails, UPDX_RESULT_DATA_BUFFER_ADDRESS,
     Written::kNothing, ""},
    {"flash command block", StepKind::kAllocation, 0, 17, 0, kAnySmi, Outcome::kFails, UPDX_RESULT_COMMAND_BLOCK_ADDRESS,
     Written::kNothing, ""},
    {"secure-flash policy buffer", StepKind::kAllocation, 0, 512, 0, kAnySmi, Outcome::kFails,
     UPDX_RESULT_SECURE_FLASH_SETUP, Written::kNothing, ""},
    {"secure-flash chunk buffer", StepKind::kAllocation, 0, 0x10000, 0, kAnySmi, Outcome::kFails,
     UPDX_RESULT_SECURE_FLASH_SETUP, Written::kNothing, ""},
    {"secure-flash request buffer", StepKind::kAllocation, 0, 256, 0, kAnySmi, Outcome::kFails,
     UPDX_RESULT_SECURE_FLASH_SETUP, Written::kNothing, ""},
    {"\"SICF\" scratch buffer", StepKind::kAllocation, 0, 0x4000, 0, kAnySmi, Outcome::kGoesOn, 0,
     Written::kAllButTheSicfArea, "a merge without its scratch buffer does not apply, and is not reported"},
    {"descriptor search buffer", StepKind::kAllocation, 0, 4096, 0, kAnySmi, Outcome::kGoesOn, 0, Written::kEverything,
     "a descriptor search without its buffer finds nothing: the library allocates its buffers"},

    {"policy query", StepKind::kSmi, 0, 0, 0x1E, kAnySmi, Outcome::kFails, kAny, Written::kNothing, ""},
    {"capsule chunk", StepKind::kSmi, 0, 0, 0x1D, kAnySmi, Outcome::kFails, UPDX_RESULT_CAPSULE_NOT_LOADED,
     Written::kNothing, ""},
    {"verification", StepKind::kSmi, 0, 0, 0x1F, kAnySmi, Outcome::kGoesOn, 0, Written::kEverything,
     "the verification's status byte is zeroed before the request, so one the firmware never saw reads as "
     "accepted (and the firmware's acceptance of the validation run before it stands)"},
    {"flash begin", StepKind::kSmi, 0, 0, 0x20, kAnySmi, Outcome::kFails, UPDX_RESULT_FLASH_ERRORS, Written::kNothing, ""},
    {"clear NVRAM", StepKind::kSmi, 0, 0, 0x21, kAnySmi, Outcome::kGoesOn, 0, Written::kEverything,
     "the clear NVRAM request has no status the library reads"},
    {"flash erase", StepKind::kSmi, 0, 0, 0x22, kAnySmi, Outcome::kGoesOn, 0, Written::kEverything,
     "the command block's status byte keeps the last request's 0, so an erase the firmware never saw reads "
     "as done (its block is then written over what it held)"},
    {"flash write", StepKind::kSmi, 0, 0, 0x23, kAnySmi, Outcome::kGoesOn, 0, Written::kAllButTheBlock,
     "the command block's status byte keeps the last request's 0, so a write the firmware never saw reads "
     "as done; the tool's verified update reads the flash back"},
    {"flash end", StepKind::kSmi, 0, 0, 0x24, kAnySmi, Outcome::kGoesOn, 0, Written::kEverything,
     "the end request has no status the library reads"},
};

// The row of a step: the first that matches it.
const StepRow *RowOf(const Fault &fault)
{
    for (const StepRow &row : kUpdateSteps) {
        if (row.kind != fault.kind || (row.after != kAnySmi && row.after != fault.previousSmi))
            continue;
        switch (fault.kind) {
        case StepKind::kMapping:
            if ((row.address == kAny || row.address == fault.address) &&
                (row.length == kAny || row.length == fault.length))
                return &row;
            break;
        case StepKind::kAllocation:
            if (row.length == kAny || row.length == fault.length)
                return &row;
            break;
        case StepKind::kSmi:
            if (row.smi == fault.value)
                return &row;
            break;
        }
    }
    return nullptr;
}

bool Documented(std::uint32_t result)
{
    return documented_results::IsDocumentedResult(result);
}

// Offset of the first byte of after that differs from before outside the
// spans the flow may write, or -1. Compared a block at a time: a byte loop
// over the capsule would cost more than the run in the sanitizer trees.
long ChangedOutsideTheFlow(const std::vector<std::uint8_t> &before, const std::vector<std::uint8_t> &after)
{
    const auto allowed = [](std::size_t i) {
        return std::any_of(std::begin(kWrittenInCapsule), std::end(kWrittenInCapsule), [&](Span s) {
            return i >= kImageOffset + s.offset && i < kImageOffset + s.offset + s.size;
        });
    };
    for (std::size_t at = 0; at < before.size(); at += kBlock) {
        const std::size_t length = std::min<std::size_t>(kBlock, before.size() - at);
        if (std::memcmp(before.data() + at, after.data() + at, length) == 0)
            continue;
        for (std::size_t i = at; i < at + length; ++i) {
            if (before[i] != after[i] && !allowed(i))
                return static_cast<long>(i);
        }
    }
    return -1;
}

// Keeps the board's default flash image for the life of the process, so
// that the board every run builds shares it instead of making it again.
void KeepTheDefaultImage()
{
    sim::Board &board = sim::Board::Instance();
    board.Reset();
    board.Get<sim::FlashChip>().KeepDefaultImage();
}

// The blocks the flash service erased and wrote in the run, as the firmware
// did them.
struct FlashWork {
    std::set<std::uint32_t> erased, written;
};
FlashWork WorkOf(sim::Board &board)
{
    FlashWork work;
    for (const sim::FlashRequest &r : board.Get<sim::FlashService>().Log().Records()) {
        if (r.outcome != sim::FlashRequestOutcome::kDone)
            continue;
        if (r.command == sim::FlashService::kEraseCommand)
            work.erased.insert(r.offset);
        else if (r.command == sim::FlashService::kWriteCommand)
            work.written.insert(r.offset);
    }
    return work;
}

std::set<std::uint32_t> BlocksOf(std::initializer_list<Span> spans)
{
    std::set<std::uint32_t> blocks;
    for (const Span &s : spans) {
        for (std::uint32_t b = s.offset; b < s.offset + s.size; b += kBlock)
            blocks.insert(b);
    }
    return blocks;
}

void ExpectCommonEnd(sim::Board &board)
{
    EXPECT_NE(std::memchr(UPDX_message, 0, sizeof UPDX_message), nullptr) << "status text not terminated";
    EXPECT_NE(board.Get<sim::Cmos>().Byte(kFlashMarker), kFlashing) << "flash-in-progress marker left set";
    ExpectNothingLeftHeld(board, kKeptBuffers);
}

struct UpdateCall {
    const char *name;
    const char *sections; // of the board (StartBoard)
    std::uint16_t caller;
    std::uint32_t flags;
    // Validation first (unfaulted), as a host does before an update run.
    bool updateRun;
    // The blocks an unfaulted update run writes, with the capsule below.
    std::initializer_list<Span> writes;
};

// The board's own image with a byte changed in a compared region, in both
// NVRAM regions, in the "BSA_" region outside its block, in the "SICF"
// region outside the area and in the data of the image's "SICF" record.
// Made once per process, before the runs are forked (each would make it again).
const std::vector<std::uint8_t> &DifferingCapsule()
{
    static const std::vector<std::uint8_t> capsule = [] {
        std::vector<std::uint8_t> own = BuiltInBoardCapsule();
        std::vector<std::uint8_t> image(ImageIn(own), ImageIn(own) + UPDX_IMAGE_SIZE);
        const auto flip = [&](std::uint32_t offset) { image[offset] ^= 0x5A; };
        flip(kComparedRegion.offset + 0x100);
        flip(kNvram[0].offset + 0x2000);
        flip(kNvram[1].offset + 0x2000);
        flip(kBsaRegion.offset + kBsaRegion.size - 16);
        flip(kSicfRegion.offset + 0x10);
        // The data of the image's "SICF" record (after the area's header of
        // 8 bytes and the record's own).
        const auto area = image.begin() + kSicfArea.offset;
        const auto sicf = std::search(area + 8, area + kSicfArea.size, "SICF", "SICF" + 4);
        EXPECT_NE(sicf, area + kSicfArea.size) << "the board's image brings no \"SICF\" record";
        if (sicf != area + kSicfArea.size)
            flip(static_cast<std::uint32_t>(sicf - image.begin()) + 8);
        return CapsuleOf(image);
    }();
    return capsule;
}

std::vector<std::uint8_t> &Capsule()
{
    static std::vector<std::uint8_t> capsule;
    return capsule;
}
std::vector<std::uint8_t> &Installed()
{
    static std::vector<std::uint8_t> installed;
    return installed;
}

// What a run did to the flash against what its row allows.
void ExpectFlashAsTheRowSays(sim::Board &board, const UpdateCall &call, const StepRow *row, const Fault *fault)
{
    const FlashWork work = WorkOf(board);
    std::set<std::uint32_t> expected = call.updateRun ? BlocksOf(call.writes) : std::set<std::uint32_t>{};
    const Written written = row ? row->written : Written::kEverything;
    switch (written) {
    case Written::kNothing:
        expected.clear();
        break;
    case Written::kEverything:
        break;
    case Written::kAllButTheBlock:
        if (fault && fault->flashOffset >= 0)
            expected.erase(static_cast<std::uint32_t>(fault->flashOffset));
        break;
    case Written::kAllButTheSicfArea:
        for (std::uint32_t b : BlocksOf({kSicfArea}))
            expected.erase(b);
        break;
    }
    EXPECT_EQ(work.written, expected) << "blocks written";
    // Every block written holds the capsule's (carried, merged) bytes;
    // every other block what it held.
    const std::vector<std::uint8_t> &flash = board.Get<sim::FlashChip>().Bytes();
    const std::uint8_t *image = ImageIn(Capsule());
    for (std::uint32_t b = 0; b < UPDX_IMAGE_SIZE; b += kBlock) {
        const bool isWritten = work.written.count(b) != 0;
        const bool dropped = fault && fault->flashOffset == static_cast<std::int64_t>(b);
        if (dropped)
            continue; // what a write over an unerased block leaves is the chip's
        const std::uint8_t *want = isWritten ? image + b : Installed().data() + b;
        if (std::memcmp(flash.data() + b, want, kBlock) != 0) {
            ADD_FAILURE() << "flash block 0x" << std::hex << b << (isWritten ? " written but not as the capsule"
                                                                            : " changed but not written");
            break;
        }
    }
}

SweepOperation CapsuleOperation(const UpdateCall &call)
{
    return {call.name,
            // Installed() and Capsule() are made before the runs are forked:
            // each run's writes to the capsule are its own pages.
            [call](sim::Board &) {
                StartBoard(call.sections).SetStrict(false);
                UPDX_caller_id = call.caller;
                if (call.updateRun) {
                    ASSERT_EQ(UPDX_check_bios_image(Capsule().data(), 0, call.flags), UPDX_RESULT_SUCCESS);
                }
            },
            [call](sim::Board &board, const std::optional<Fault> &fault) -> std::string {
                // The capsule as made: the validation run of the prelude may
                // change only what the flow may change too.
                const std::vector<std::uint8_t> &before = DifferingCapsule();
                const std::uint32_t result = call.updateRun
                                                 ? UPDX_update_bios_firmware(Capsule().data(), 0, call.flags)
                                                 : UPDX_check_bios_image(Capsule().data(), 0, call.flags);
                EXPECT_TRUE(Documented(result)) << std::hex << result;
                EXPECT_EQ(ChangedOutsideTheFlow(before, Capsule()), -1) << "capsule written outside the flow";
                ExpectCommonEnd(board);
                if (!fault) {
                    EXPECT_EQ(result, UPDX_RESULT_SUCCESS) << UPDX_message;
                    ExpectFlashAsTheRowSays(board, call, nullptr, nullptr);
                    return "";
                }
                const StepRow *row = RowOf(*fault);
                if (row == nullptr) {
                    ADD_FAILURE() << "a step of no row of the table";
                    return "a step of no row";
                }
                std::string outcome = std::string(row->what) + ": ";
                if (row->outcome == Outcome::kFails) {
                    EXPECT_NE(result, UPDX_RESULT_SUCCESS) << "a failed " << row->what << " answered as success";
                    if (row->result != kAny) {
                        EXPECT_EQ(result, row->result) << std::hex << result << ": " << UPDX_message;
                    }
                    outcome += result != UPDX_RESULT_SUCCESS ? "failed, as it must" : "answered success";
                } else {
                    EXPECT_EQ(result, UPDX_RESULT_SUCCESS) << UPDX_message;
                    outcome += result == UPDX_RESULT_SUCCESS ? std::string("went on (") + row->why + ")"
                                                             : "failed where it may go on";
                }
                ExpectFlashAsTheRowSays(board, call, row, &*fault);
                return outcome;
            }};
}

const UpdateCall kUpdateCalls[] = {
    {"check_bios_image", "", UPDX_CALLER_KIND_A, 0, false, {}},
    // The compared region that differs, both NVRAM regions, the "BSA_"
    // region and the merged "SICF" area; the equal compared regions are
    // skipped.
    {"update_bios_firmware_every_region",
     "",
     UPDX_CALLER_KIND_A,
     FLAG_LIBRARY_FLASH | FLAG_SET_FTM_ACTIVE,
     true,
     {kComparedRegion, kNvram[0], kNvram[1], kBsaRegion, kSicfArea}},
    {"update_bios_firmware_sicf_region",
     "",
     UPDX_CALLER_KIND_A,
     FLAG_LIBRARY_FLASH | FLAG_SKIP_MAIN_REGIONS | FLAG_REWRITE_SICF_REGION | FLAG_REWRITE_BSA_REGION,
     true,
     {kBsaRegion, kSicfRegion}},
    // A firmware that names no buffers: the library allocates them.
    {"update_bios_firmware_no_descriptor",
     R"("acpi": {"dsdt": {"omitNames": ["ASFH"]}})",
     UPDX_CALLER_KIND_A,
     FLAG_LIBRARY_FLASH | FLAG_SKIP_MAIN_REGIONS,
     true,
     {kSicfArea}},
};

// A failing case names its call, not its bytes.
void PrintTo(const UpdateCall &call, std::ostream *out)
{
    *out << call.name;
}

class UpdateLibrarySweep : public ::testing::TestWithParam<UpdateCall> {};

TEST_P(UpdateLibrarySweep, EveryFailedStepEndsAsItsRowSays)
{
    KeepTheDefaultImage();
    (void)DifferingCapsule();
    StartBoard(GetParam().sections);
    Installed() = InstalledImage();
    Capsule() = DifferingCapsule();
    SweepFaults(CapsuleOperation(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Calls, UpdateLibrarySweep, ::testing::ValuesIn(kUpdateCalls),
                         [](const auto &call) { return std::string(call.param.name); });

// The backup: the buffer receives the flash and the size its length only on
// success; on failure neither changes.
TEST(UpdateLibrarySweepBackup, EveryFailedStepEndsAsDocumented)
{
    static std::vector<std::uint8_t> buffer;
    KeepTheDefaultImage();
    buffer.assign(UPDX_IMAGE_SIZE, 0xA5);
    const SweepOperation backup{
        "get_bios_image",
        // The buffer is filled before the runs are forked: what a run writes
        // to it is its own.
        [](sim::Board &) { StartBoard(kNoPolicySections).SetStrict(false); },
        [](sim::Board &board, const std::optional<Fault> &fault) -> std::string {
            std::uint32_t size = UPDX_IMAGE_SIZE + 1;
            const std::uint32_t result = UPDX_get_bios_image(buffer.data(), &size);
            if (!fault) {
                EXPECT_EQ(result, UPDX_RESULT_SUCCESS) << UPDX_message;
            }
            EXPECT_TRUE(Documented(result)) << std::hex << result;
            if (result == UPDX_RESULT_SUCCESS) {
                EXPECT_EQ(size, UPDX_IMAGE_SIZE);
                EXPECT_TRUE(buffer == board.Get<sim::FlashChip>().Bytes()) << "the backup differs from the flash";
            } else {
                EXPECT_EQ(size, UPDX_IMAGE_SIZE + 1) << "size written on failure";
                EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) {
                    return b == 0xA5;
                })) << "buffer written on failure";
            }
            ExpectCommonEnd(board);
            return fault ? (result == UPDX_RESULT_SUCCESS ? "went on" : "failed") : "";
        }};
    SweepFaults(backup);
}

// The version query touches nothing: no step to fail, and it stays 1.
TEST(UpdateLibrarySweepVersion, TakesNoFallibleStep)
{
    const SweepOperation version{"check_bios_sw_version", [](sim::Board &) { StartBoard().SetStrict(false); },
                                 [](sim::Board &board, const std::optional<Fault> &) -> std::string {
                                     EXPECT_EQ(UPDX_check_bios_sw_version(), 1u);
                                     ExpectNothingLeftHeld(board);
                                     return "";
                                 },
                                 SweepOperation::Expect::kNoStep};
    SweepFaults(version);
}

} // namespace
