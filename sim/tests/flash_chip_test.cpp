// The firmware flash as a caller sees it through the two windows, the
// default installed image, and its keeping in the state folder.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/profile.h"
#include "sim/devices/flash/flash_chip.h"
#include "include/simboard_control.h"
#include "sim/tests/temp_folder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The window is 0x1800000 bytes long and ends exactly at 4 GiB: 0xFE800000 + 0x1800000 =
// 0x100000000. A physical address in it less this base is the offset into the flash.
constexpr std::uint32_t kFlashWindow = 0xFE800000;
// Lies inside the flash window, 0x1700000 above its start, so an offset found through this window
// needs 0x1700000 added to become a flash offset.
constexpr std::uint32_t kTopWindow = 0xFFF00000;

// The bytes a caller reads through a mapping.
Bytes ReadWindow(std::uint64_t physical, std::uint32_t length)
{
    // The bytes are copied out before the unmap because the pointer may only be used while its
    // mapping is open; callers can then compare the result after later writes or a rebuilt board.
    uintptr_t handle = 0;
    auto *bytes =
        static_cast<const std::uint8_t *>(MapPhysToLin(static_cast<uintptr_t>(physical), length, &handle));
    EXPECT_NE(bytes, nullptr);
    Bytes out(bytes, bytes + length);
    UnmapPhysicalMemory(handle, const_cast<std::uint8_t *>(bytes));
    return out;
}

// Little-endian: the bytes 78 56 34 12 give 0x12345678. The top byte is widened to 32 bits first,
// since a shift by 24 as plain int would reach the sign bit for values of 0x80 and above. The
// caller keeps at + 3 inside the vector.
std::uint32_t U32(const Bytes &bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Takes everything up to the first zero byte, so it suits only fields that have their terminator
// inside the vector.
std::string Text(const Bytes &bytes, std::size_t at)
{
    return std::string(reinterpret_cast<const char *>(bytes.data() + at));
}

// The first start offset of needle in bytes, or -1.
long Find(const Bytes &bytes, std::string_view needle)
{
    auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    return it == bytes.end() ? -1 : static_cast<long>(it - bytes.begin());
}

class FlashChipTest : public BoardTest {
protected:
    // Asks the board on each call instead of keeping a reference, because Configure and Reset in
    // the tests below rebuild the board and a kept chip could be the old one.
    sim::FlashChip &Chip() { return TheBoard().Get<sim::FlashChip>(); }
};

TEST_F(FlashChipTest, TopMegabyteHoldsTheTagBlockWithTheBoardIdentity)
{
    // One byte short of a full megabyte, so the last byte of the flash is outside this mapping.
    const Bytes top = ReadWindow(kTopWindow, 0xFFFFF);
    const long tag = Find(top, "$BOOTEFI$");
    ASSERT_GE(tag, 0);
    // Offsets from the start of the tag: the refusal byte at 11, the model text at 14, the
    // customer at 74 and the project at 106. The test for another installed image sets the same
    // fields from a profile.
    EXPECT_EQ(top[tag + 11], 0) << "updates are not refused";
    EXPECT_EQ(Text(top, tag + 14), "MODEL-TK77-B-R5");
    EXPECT_EQ(Text(top, tag + 74), "ZENT");
    // Compared over a fixed five bytes, so nothing is claimed about what follows the project in
    // the block.
    EXPECT_EQ(std::string(top.begin() + tag + 106, top.begin() + tag + 111), "Q7R42");
    EXPECT_EQ(ReadWindow(kFlashWindow + 0x1700000 + tag, 16),
              Bytes(top.begin() + tag, top.begin() + tag + 16))
        << "the same bytes through the flash window";
}

TEST_F(FlashChipTest, DefaultImageHasTheFirmwareVolumesBsaBlockAndSicfArea)
{
    const Bytes flash = ReadWindow(kFlashWindow, 0x1800000);
    // Once the window and the chip agree byte for byte, the checks below on this copy hold for
    // both. It is an assertion because the offsets below need a copy of the full size.
    ASSERT_EQ(flash, Chip().Bytes());
    for (std::uint32_t volume : {0x800000u, 0xA90000u, 0xAD0000u, 0x1700000u, 0x14D0000u}) {
        // The signature of a firmware volume stands 0x28 bytes into its header.
        EXPECT_EQ(std::string(flash.begin() + volume + 0x28, flash.begin() + volume + 0x2C), "_FVH")
            << std::hex << volume;
        // All 16-bit words of the 72-byte header, the checksum word among them, must add up to
        // zero modulo 65536. The cast in the loop drops the carry at each step: 0x8000 + 0x8000
        // becomes 0.
        std::uint16_t sum = 0;
        for (std::uint32_t i = 0; i < 72; i += 2) {
            sum = static_cast<std::uint16_t>(sum + (flash[volume + i] | flash[volume + i + 1] << 8));
        }
        EXPECT_EQ(sum, 0) << "header checksum at " << std::hex << volume;
    }

    // Cut to the 0x40000 bytes that end where the next volume starts at 0xAD0000, so a match
    // elsewhere in the flash cannot satisfy the search. Offsets from here on count from the
    // region's start.
    const Bytes region7(flash.begin() + 0xA90000, flash.begin() + 0xA90000 + 0x40000);
    const long bsa = Find(region7, "BSA_");
    ASSERT_GE(bsa, 0);
    const std::uint32_t bsaLength = U32(region7, bsa + 4);
    EXPECT_GT(bsaLength, 0u);
    // The length after the four signature bytes counts only the data that follows the 8-byte
    // header; header and data together must stay within the region.
    EXPECT_LE(bsa + 8 + bsaLength, region7.size());

    // The "SICF" area: 8-byte header, then records up to the erased end marker.
    std::vector<std::string> signatures;
    std::size_t at = 0x864000 + 8;
    // A record needs 8 bytes for its signature and length, so the walk stops when fewer remain
    // before 0x868000, or when the signature reads as erased flash.
    while (at + 8 <= 0x868000 && U32(flash, at) != 0xFFFFFFFF) {
        signatures.emplace_back(flash.begin() + at, flash.begin() + at + 4);
        // Data is padded to a multiple of 4: a length of 5 takes 8 bytes, so the next record
        // starts 16 bytes on. A length of 0 still moves by 8, which keeps the loop from standing
        // still.
        at += 8 + (U32(flash, at + 4) + 3) / 4 * 4;
    }
    EXPECT_THAT(signatures, ::testing::ElementsAre("SICF", "OEMK"));
    // The walk left its position just past the last record, so this covers the rest of the area
    // and would catch stray bytes behind the end marker.
    EXPECT_TRUE(std::all_of(flash.begin() + at, flash.begin() + 0x868000, [](auto b) { return b == 0xFF; }))
        << "erased after the records";
    EXPECT_TRUE(std::all_of(flash.begin(), flash.begin() + 0x800000, [](auto b) { return b == 0xFF; }))
        << "the unused bottom of the flash is erased";
}

// A part of the default image made alone is that part of the whole image:
// volume headers with their checksums, the "SICF" area, the tag block, the
// pattern entered mid-way, a part across regions, the image's ends.
TEST(DefaultFlashImage, APartMadeAloneIsThatPartOfTheWholeImage)
{
    sim::FlashImageConfig config;
    // Not the 0 that the board's default image holds, so a part built without regard to the config
    // would differ from the whole where it covers the tag block.
    config.refusal = 3;
    const Bytes whole = sim::BuildDefaultFlashImage(config);
    // The span at 0x14CFFF0 begins 16 bytes before the volume at 0x14D0000 and runs on to
    // 0x14F0010, and the one at 0x17FF000 stops exactly at the end of the flash. The last is a
    // single byte.
    const struct {
        std::uint32_t offset, length;
    } parts[] = {{0, 0x1000},           {0x800000, 0x1000},   {0xAD0000, 0x1000}, {0x864000, 0x2000},
                 {0x17F0000, 0x1000},   {0xAE0123, 0x3456},   {0xA90F00, 0x300},  {0x14CFFF0, 0x20020},
                 {0x17FF000, 0x1000},   {0x1234567, 1}};
    for (const auto &part : parts) {
        EXPECT_EQ(sim::BuildDefaultFlashPart(config, part.offset, part.length),
                  Bytes(whole.begin() + part.offset, whole.begin() + part.offset + part.length))
            << std::hex << part.offset;
    }
}

// The code-like contents are the top bytes of a linear congruential
// sequence seeded by the region's offset, one step a byte: at a region's
// start, mid-way at an odd offset, and over a short region to its end.
TEST(DefaultFlashImage, PatternBytesAreTheTopBytesOfTheSequence)
{
    const Bytes whole = sim::BuildDefaultFlashImage(sim::FlashImageConfig{});
    // The offset counts from the region's start, so the second span begins at flash offset
    // 0xC03457. The third ends at 0x17FFFF0, 16 bytes before the end of the flash.
    const struct {
        std::uint32_t region, offset, length;
    } spans[] = {{0xAE0000, 0, 0x10000}, {0xAE0000, 0x123457, 301}, {0x17FFF00, 0, 0xF0}};
    for (const auto &span : spans) {
        // Unsigned 32-bit arithmetic wraps modulo 2^32, and the sequence relies on that; a wider
        // type would give other top bytes.
        std::uint32_t state = span.region * 2654435761u + 1;
        // One step for each byte in front of the span, because the state at an offset depends on
        // all the steps before it.
        for (std::uint32_t k = 0; k < span.offset; ++k) {
            state = state * 1664525u + 1013904223u;
        }
        Bytes expected;
        for (std::uint32_t k = 0; k < span.length; ++k) {
            // The step comes before the byte is taken, so the first byte of a region comes from
            // the state after one step and never from the seed itself.
            state = state * 1664525u + 1013904223u;
            expected.push_back(static_cast<std::uint8_t>(state >> 24));
        }
        const auto at = whole.begin() + span.region + span.offset;
        EXPECT_EQ(Bytes(at, at + span.length), expected) << std::hex << span.region + span.offset;
    }
}

TEST_F(FlashChipTest, ControlApiCopiesTheFlashAsInstalled)
{
    const Bytes patch = {1, 2, 3, 4};
    // Makes the flash differ from the default image, so a copy taken from a freshly built default
    // would fail the comparison.
    Chip().Install(0x1000, patch);
    Bytes copy(0x1800000, 0);
    // The return value is the size of the flash, not the count of bytes copied: the 16-byte buffer
    // below gets the same answer, and so does a null buffer of length 0, which lets a caller ask
    // for the size first.
    EXPECT_EQ(SimBoard_ReadFlash(copy.data(), static_cast<std::uint32_t>(copy.size())), 0x1800000u);
    EXPECT_EQ(copy, Chip().Bytes());
    EXPECT_EQ(Bytes(copy.begin() + 0x1000, copy.begin() + 0x1004), patch);

    Bytes head(16, 0);
    EXPECT_EQ(SimBoard_ReadFlash(head.data(), 16), 0x1800000u) << "a short buffer takes the start only";
    EXPECT_EQ(head, Bytes(Chip().Bytes().begin(), Chip().Bytes().begin() + 16));
    EXPECT_EQ(SimBoard_ReadFlash(nullptr, 0), 0x1800000u);

    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "flash": null, "flashService": null })"));
    EXPECT_EQ(SimBoard_ReadFlash(head.data(), 16), 0u) << "a board without flash";
}

TEST_F(FlashChipTest, WindowsAreReadOnly)
{
    uintptr_t handle = 0;
    auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(kTopWindow + 0x100, 16, &handle));
    ASSERT_NE(bytes, nullptr);
    const std::uint8_t before = bytes[3];
    // Inverting the byte changes it whatever it held, so the write cannot go unnoticed by storing
    // an equal value.
    bytes[3] = static_cast<std::uint8_t>(~before);
    UnmapPhysicalMemory(handle, bytes);
    // Exactly one error, naming the physical address of the byte: 0xFFF00000 + 0x100 + 3. The same
    // byte is at 0x1700103 in the flash.
    EXPECT_THAT(TheBoard().TakeErrors(), ::testing::ElementsAre(::testing::HasSubstr("0xFFF00103")));
    EXPECT_EQ(Chip().Bytes()[0x1700103], before);
    EXPECT_EQ(ReadWindow(kTopWindow + 0x103, 1)[0], before) << "the window shows the flash again";
}

// Writes through a window are caught wherever they land: in pages kept
// read-only, in the part of a page at either end of a mapping that could
// not be, and while another mapping of the same bytes is open.
TEST_F(FlashChipTest, WritesThroughAnyPartOfAWindowAreCaughtAndPutBack)
{
    struct Case {
        std::uint32_t physical;
        std::uint32_t length;
        std::vector<std::uint32_t> written; // offsets into the mapping
    };
    // The mapping at 0xFF0 crosses a page boundary: offset 0xF is the last byte of one page and
    // 0x10 the first of the next. The one at 0x2000 covers whole pages and is written at its first
    // and last byte. The offsets of each case ascend, since the first error is matched against the
    // first of them.
    const Case cases[] = {
        {kFlashWindow, 0x1800000, {0x123456}},
        {kFlashWindow, 0x1800000, {0, 0x17FFFFF}},
        {kFlashWindow, 0x1800000, {0x864010, 0x864011, 0xA91000}},
        {kTopWindow, 0xFFFFF, {0xFFFFE}},
        {kTopWindow + 0x100, 16, {3}},
        {kFlashWindow + 0xFF0, 0x20, {0xF, 0x10, 0x1F}},
        {kFlashWindow + 0x2000, 0x3000, {0x0, 0x2FFF}},
    };
    for (const auto &c : cases) {
        const Bytes before = Chip().Bytes();
        uintptr_t other = 0;
        // A second view of the whole flash stays open during the write and the checks after it,
        // and is closed only at the end of the pass.
        void *alsoOpen = MapPhysToLin(kFlashWindow, 0x1800000, &other);
        ASSERT_NE(alsoOpen, nullptr);
        uintptr_t handle = 0;
        auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(c.physical, c.length, &handle));
        ASSERT_NE(bytes, nullptr);
        for (std::uint32_t at : c.written) {
            bytes[at] = static_cast<std::uint8_t>(~bytes[at]);
        }
        UnmapPhysicalMemory(handle, bytes);
        const auto errors = TheBoard().TakeErrors();
        // Stops here when nothing was reported, because front() on an empty list below would be
        // undefined.
        ASSERT_FALSE(errors.empty()) << std::hex << c.physical;
        char first[16];
        // Sixteen characters are enough: "0x", at most eight digits and the terminator.
        std::snprintf(first, sizeof first, "0x%X", c.physical + c.written.front());
        EXPECT_THAT(errors.front(), ::testing::HasSubstr(first));
        EXPECT_THAT(errors, ::testing::Each(::testing::HasSubstr("ignored")));
        EXPECT_EQ(Chip().Bytes(), before) << "the flash is unchanged";
        for (std::uint32_t at : c.written) {
            // Turns the mapping offset into a flash offset for either window. For the last byte of
            // the top window mapping: 0xFFF00000 - 0xFE800000 + 0xFFFFE = 0x17FFFFE.
            const std::uint32_t offset = c.physical - kFlashWindow + at;
            EXPECT_EQ(ReadWindow(c.physical + at, 1)[0], before[offset]) << "the window shows the flash again";
        }
        // The errors of the write were already taken above, so anything found after this close
        // would be blamed on the mapping that only looked on.
        UnmapPhysicalMemory(other, alsoOpen);
        EXPECT_THAT(TheBoard().TakeErrors(), ::testing::IsEmpty()) << "a mapping that wrote nothing";
    }
}

TEST_F(FlashChipTest, WindowOpenedAndClosedWithoutWritesReportsNothing)
{
    uintptr_t handle = 0;
    auto *bytes = static_cast<const std::uint8_t *>(MapPhysToLin(kFlashWindow, 0x1800000, &handle));
    ASSERT_NE(bytes, nullptr);
    // Reads every byte of the window, which shows that reading alone is not mistaken for a write
    // when the mapping closes.
    EXPECT_EQ(Bytes(bytes, bytes + 0x1800000), Chip().Bytes());
    UnmapPhysicalMemory(handle, const_cast<std::uint8_t *>(bytes));
    EXPECT_THAT(TheBoard().TakeErrors(), ::testing::IsEmpty());
}

// A fault that no window caught still ends the process as it would have.
TEST(FlashChipDeathTest, OtherFaultsAreNotCaught)
{
    EXPECT_DEATH(
        {
            uintptr_t handle = 0;
            auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(kTopWindow, 16, &handle));
            bytes[0] = 1;
            UnmapPhysicalMemory(handle, bytes);
            *static_cast<volatile std::uint8_t *>(nullptr) = 1;
        },
        "");
}

// A chipset register block inside the window (as MCHBAR would be).
class RegisterBlock : public sim::MemoryDevice {
public:
    void MappingOpened(sim::PhysicalMemory &memory, std::uint64_t, std::uint64_t) override
    {
        // Runs each time a mapping touches the block and sets its first register again. The test
        // therefore checks a caller's write on the second register, which this hook leaves alone.
        memory.Write32(0xFED10000, 0x12345678);
    }
};

TEST_F(FlashChipTest, RegisterBlockClaimedInsideTheWindowKeepsItsBytes)
{
    TheBoard().Memory().Claim(0xFED10000, 0x1000, std::make_shared<RegisterBlock>(), "registers");
    uintptr_t handle = 0;
    // Twelve bytes across the border: word 0 is the last flash word before the block, word 1 the
    // register at 0xFED10000 and word 2 the one at 0xFED10004.
    auto *bytes = static_cast<std::uint32_t *>(MapPhysToLin(0xFED0FFFC, 12, &handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[1], 0x12345678u) << "the block's value, not the flash's";
    bytes[2] = 0xCAFE;
    UnmapPhysicalMemory(handle, bytes);
    EXPECT_EQ(TheBoard().Memory().Read32(0xFED10004), 0xCAFEu) << "the block's write stays";
    // The word in front of the block still comes from the flash: 0xFED0FFFC - 0xFE800000 =
    // 0x50FFFC.
    EXPECT_EQ(ReadWindow(0xFED0FFFC, 4),
              Bytes(Chip().Bytes().begin() + 0x50FFFC, Chip().Bytes().begin() + 0x510000))
        << "the flash around it";
}

TEST_F(FlashChipTest, ProfileBuildsAnotherInstalledImage)
{
    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "flash": {
        "model": "MODEL-TK77-B-R6", "customer": "ACME", "project": "Q7R43", "refusal": 1,
        "omitVolumes": [ "0xAD0000" ], "bsaBlock": false, "sicfRecord": false } })"));
    const Bytes flash = Chip().Bytes();
    const Bytes top(flash.begin() + 0x1700000, flash.end());
    const long tag = Find(top, "$BOOTEFI$");
    ASSERT_GE(tag, 0);
    EXPECT_EQ(top[tag + 11], 1);
    EXPECT_EQ(Text(top, tag + 14), "MODEL-TK77-B-R6");
    EXPECT_EQ(Text(top, tag + 74), "ACME");
    EXPECT_EQ(std::string(top.begin() + tag + 106, top.begin() + tag + 111), "Q7R43");
    // Only the listed volume is gone; the one at 0xA90000 keeps its header although its BSA block
    // was left out.
    EXPECT_NE(std::string(flash.begin() + 0xAD0028, flash.begin() + 0xAD002C), "_FVH");
    EXPECT_EQ(std::string(flash.begin() + 0xA90028, flash.begin() + 0xA9002C), "_FVH");
    EXPECT_EQ(Find(Bytes(flash.begin() + 0xA90000, flash.begin() + 0xAD0000), "BSA_"), -1);
    // With the first record omitted the other moves up to directly behind the 8-byte area header,
    // leaving no gap that would end a walk over the records early.
    EXPECT_EQ(std::string(flash.begin() + 0x864008, flash.begin() + 0x86400C), "OEMK")
        << "only the other record";

    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "flash": { "tagBlock": false } })"));
    EXPECT_EQ(Find(Chip().Bytes(), "$BOOTEFI$"), -1);
}

TEST_F(FlashChipTest, ProfileMistakesNameTheKey)
{
    struct Case {
        const char *flash;
        const char *message;
    };
    // 0x900000 is not the start of a volume, 256 does not fit the single refusal byte, and the
    // model is longer than the 60 bytes between offsets 14 and 74 of the tag block. Each message
    // must name the key at fault, with the index for a list entry.
    const Case cases[] = {
        {R"({ "omitVolumes": [ "0x900000" ] })", "flash.omitVolumes[0]"},
        {R"({ "refusal": 256 })", "flash.refusal"},
        {R"({ "model": "MODEL-0123456789012345678901234567890123456789012345678901234567890" })",
         "flash.model"},
        {R"({ "size": 1 })", "unknown key \"size\""},
    };
    for (const auto &c : cases) {
        const std::string profile = std::string(R"({ "extends": "default", "flash": )") + c.flash + " }";
        try {
            sim::ParseProfile(profile);
            // Reached only when parsing did not throw; it records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << c.flash << " was accepted";
        } catch (const sim::ProfileError &error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(c.message));
        }
    }
}

TEST_F(FlashChipTest, StateFolderKeepsTheFlashOnlyOnceItChanged)
{
    TempFolder folder;
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    TheBoard().Reset();
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "flash.state")) << "nothing changed, nothing stored";

    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    const Bytes patch = {0xDE, 0xAD};
    Chip().Install(0x2000, patch);
    // Stores the change and clears the dirty mark. Reset then builds a board without the folder,
    // so the patch found after the next Configure can only have come from the stored file.
    Chip().Persist();
    EXPECT_FALSE(Chip().Dirty());
    TheBoard().Reset();
    EXPECT_NE(Chip().Bytes()[0x2000], 0xDE) << "a board without the folder has the default image";

    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(Bytes(Chip().Bytes().begin() + 0x2000, Chip().Bytes().begin() + 0x2002), patch);
    EXPECT_EQ(ReadWindow(kFlashWindow + 0x2000, 2), patch);

    // A change that no flash sequence ended is stored when the board is rebuilt.
    Chip().Install(0x3000, patch);
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(Bytes(Chip().Bytes().begin() + 0x3000, Chip().Bytes().begin() + 0x3002), patch);
}

TEST_F(FlashChipTest, StoredImageOfTheWrongSizeRefusesTheFolder)
{
    TempFolder folder;
    {
        // The store lives in a scope of its own so that it is gone before the board opens the same
        // folder.
        sim::StateStore store;
        store.Attach(folder.Path());
        // 100 bytes where the chip expects 0x1800000.
        store.Set("flash", Bytes(100, 0));
    }
    // The refusal must come before the running board is given up: the chip asked for in the next
    // line is still there with its full flash.
    EXPECT_THROW(TheBoard().Configure(sim::DefaultProfile(), folder.Path()), sim::ProfileError);
    EXPECT_EQ(Chip().Bytes().size(), 0x1800000u) << "the board stays as it was";
}

} // namespace
