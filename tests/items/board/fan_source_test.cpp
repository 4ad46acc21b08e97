// Group 0x04's temperature sources on the simulated board: fed
// temperatures and source lists programmed into the fan control units
// register by register, the kept lists read back, the host temperatures,
// and blocks and fans the items refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "items/board/fan_source_items.h"
#include "sim/devices/super_io/super_io_chip.h"
#include "tests/items/board/board_items.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace fan_source_test {

namespace {

// Closes every word list sent to or read from the items. The same value reads back from a source
// slot that holds nothing, and as a host temperature it means never set.
constexpr uint32_t kEnd = 0xFFFFFFFF;
// The sources are item ids. The tables below pair them with the low five bits of a selector
// register: kCpu 0x1C, kMotherboard 0x01, kVrm 0x03 and kGpu 0x0B. kGpu is a host temperature
// item, and its selector is the one the temperature feed also switches to.
constexpr uint32_t kCpu = 0x06030012, kMotherboard = 0x06030020, kVrm = 0x06030021, kGpu = 0x0406002C;

// A banked register write as the chip saw it.
struct UnitWrite {
    uint8_t bank, reg, value;
    // Lets EXPECT_EQ compare whole vectors, so a table entry fixes the order of the writes as well
    // as their values.
    bool operator==(const UnitWrite &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UnitWrite. The casts to int keep the uint8_t members from printing as characters.
void PrintTo(const UnitWrite &w, std::ostream *out)
{
    *out << std::hex << "bank 0x" << int(w.bank) << " register 0x" << int(w.reg) << " := 0x" << int(w.value);
}

// The banked writes (bank selections left out); every one must have been
// made under the lock with the fan-control bit clear.
std::vector<UnitWrite> UnitWrites(sim::SuperIoChip &chip)
{
    std::vector<UnitWrite> writes;
    for (const sim::SioRecord &r : chip.RegisterWrites()) {
        // Register 0x28 is written through kWrite records, which are dropped here and gathered by
        // BracketWrites instead.
        if (r.event != sim::SioEvent::kMonitorWrite)
            continue;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(r.lockHeld);
        EXPECT_FALSE(r.fanControlBit) << "a control unit written outside the bracket";
        // For a monitor write the record's device member carries the bank.
        writes.push_back({r.device, r.reg, r.value});
    }
    return writes;
}

// Bit 4 of register 0x28 goes to 0 before the first unit write and back to 1 after the last. One
// pair of writes covers a whole request: feeding fans 3 and 4 makes six unit writes but still only
// these two.
const std::vector<uint8_t> kBracket = {0x00, 0x10};
const std::vector<uint8_t> kNoBracket = {};

// Register 0x28's writes: the bracket.
std::vector<uint8_t> BracketWrites(sim::SuperIoChip &chip)
{
    std::vector<uint8_t> values;
    for (const sim::SioRecord &r : chip.RegisterWrites()) {
        if (r.event == sim::SioEvent::kWrite && r.reg == 0x28)
            values.push_back(r.value);
    }
    return values;
}

// Every control unit starts with selectors 0xE1 (bits 7-5 set) and mode 0xF0.
void PresetUnits(sim::SuperIoChip &chip)
{
    // The banks of the five fans, which are not in fan order: fan 0 is bank 2, fan 1 is bank 1,
    // and fans 2, 3 and 4 are banks 8, 9 and 10.
    for (const int unit : {1, 2, 8, 9, 10}) {
        const auto bank = uint8_t(unit);
        // With bits 7-5 set beforehand, an expected 0xEB (0xE0 | 0x0B) proves that only the low
        // five bits were replaced.
        chip.SetMonitor(bank, 0x00, 0xE1);
        chip.SetMonitor(bank, 0x1D, 0xE1);
        chip.SetMonitor(bank, 0x1E, 0xE1);
        // Bit 0 starts set, so the 0xF0 expected in the tables shows that bit being cleared with
        // the upper bits kept.
        chip.SetMonitor(bank, 0x1F, 0xF1);
    }
    // Comes last so that a test's log holds only what the item itself does.
    chip.Log().Clear();
}

// One request and all its visible effects. The words include the terminator, and an empty writes
// list means that no control unit may be touched.
struct FeedCase {
    const char *what;
    std::vector<uint32_t> words;
    int32_t result;
    std::vector<UnitWrite> writes;
    bool bracket;      // 0x28 bit 4 cleared and set again
    std::string trace; // a line that must be among the traces
};

TEST(FanTemperatureFeed, WritesEachFedTemperatureAndSwitchesItsUnitToTheHostSelector)
{
    // Each fed fan costs three writes in a fixed order: the temperature in bank 0x0C, then bit 0
    // of the unit's register 0x1F cleared, then selector 0x0B in its register 0x00. A temperature
    // is cut to one byte, so 0x12C (300) is written as 0x2C and traced as 44. An odd word count
    // still answers OK but writes nothing, while an empty list opens and closes the bracket around
    // no writes.
    const FeedCase cases[] = {
        {"one pair",
         {1, 45, kEnd},
         ITEM_RESULT_OK,
         {{0x0C, 0x2F, 45}, {1, 0x1F, 0xF0}, {1, 0x00, 0xEB}},
         true,
         "Fan 1 Bank = 0x1, Temperature = 45.\r\n"},
        {"fan 0 skipped, fan 2 fed",
         {0, 50, 2, 40, kEnd},
         ITEM_RESULT_OK,
         {{0x0C, 0x35, 40}, {8, 0x1F, 0xF0}, {8, 0x00, 0xEB}},
         true,
         "Warning: Skip Fan 0 Bank = 0x2 (CPU Fan).\r\n"},
        {"fans 3 and 4, the low byte of the temperature",
         {3, 0x12C, 4, 61, kEnd},
         ITEM_RESULT_OK,
         {{0x0C, 0x37, 0x2C},
          {9, 0x1F, 0xF0},
          {9, 0x00, 0xEB},
          {0x0C, 0x39, 61},
          {10, 0x1F, 0xF0},
          {10, 0x00, 0xEB}},
         true,
         "Fan 3 Bank = 0x9, Temperature = 44.\r\n"},
        {"three words",
         {1, 45, 2, kEnd},
         ITEM_RESULT_OK,
         {},
         false,
         "Error: Wrong input buffer size = 3.\r\n"},
        {"an empty list", {kEnd}, ITEM_RESULT_OK, {}, true, "SW Call SetItem 0x04060022.\r\n"},
        {"a fan without a record",
         {7, 30, kEnd},
         ITEM_RESULT_FAILED,
         {},
         false,
         "Error: Wrong Fan 7 Bank = 0x0.\r\n"},
        {"checked whole before anything is written",
         {1, 45, 9, 20, kEnd},
         ITEM_RESULT_FAILED,
         {},
         false,
         "Error: Wrong Fan 9 Bank = 0x0.\r\n"},
    };
    InFreshProcess([&cases] {
        sim::Board &board = LoadBoardItems();
        auto &chip = Chip(board);
        for (const FeedCase &c : cases) {
            // All cases share one board, so the registers changed by the previous case are put
            // back and its log dropped.
            PresetUnits(chip);
            // Without this a trace line left by an earlier case could satisfy the search below.
            board.Debug().Clear();
            std::vector<uint8_t> block = WordBlock(c.words);
            EXPECT_EQ(HostSetBlock<ItemKey::kFanTemperatureFeed>(block, 0, 0).result, c.result) << c.what;
            EXPECT_EQ(UnitWrites(chip), c.writes) << c.what;
            EXPECT_EQ(BracketWrites(chip), c.bracket ? kBracket : kNoBracket) << c.what;
            const std::vector<std::string> lines = TraceLines(board);
            // The line may stand anywhere among the traces; other lines around it are not checked.
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.trace), lines.end()) << c.what;
        }
        ExpectBoardClean(board);
    });
}

TEST(FanTemperatureFeed, ReadsOnlyWithinLengthAndAtMost255Words)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        auto &chip = Chip(board);
        // Two pairs, length covering the first only.
        std::vector<uint8_t> block = WordBlock({1, 45, 2, 40, kEnd});
        PresetUnits(chip);
        // Eight bytes are two words, so reading stops after the pair 1, 45 although no terminator
        // was met. The pair for fan 2 lies beyond the length and must not be read.
        EXPECT_EQ(HostSetBlock<ItemKey::kFanTemperatureFeed>(block, 0, 0, 8).result, ITEM_RESULT_OK);
        EXPECT_EQ(UnitWrites(chip).size(), 3u) << "fan 1 only";
        // 300 words without a terminator: 255 are taken, an odd count.
        std::vector<uint32_t> words;
        // 150 pairs make 300 words. The cut at 255 leaves half a pair, so the whole list is
        // refused by the same odd-count check as a three-word list.
        for (int i = 0; i < 150; ++i)
            words.insert(words.end(), {1, 45});
        block = WordBlock(words);
        PresetUnits(chip);
        board.Debug().Clear();
        EXPECT_EQ(HostSetBlock<ItemKey::kFanTemperatureFeed>(block, 0, 0).result, ITEM_RESULT_OK);
        // Stricter than UnitWrites: not even the bracket may be written for a refused list.
        EXPECT_TRUE(chip.Log().Records().empty());
        const std::vector<std::string> lines = TraceLines(board);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Wrong input buffer size = 255.\r\n"),
                  lines.end());
        // No block at all.
        EXPECT_EQ(SetItemWith(0x04060022, BlockRecord(nullptr, 16)).result, ITEM_RESULT_FAILED);
        // Nothing was logged since PresetUnits, so this covers the null block too: it fails before
        // the chip is reached, whatever length came with it.
        EXPECT_TRUE(chip.Log().Records().empty());
    });
}

TEST(FanTemperatureFeed, WithoutTheLockTheChipIsNotTouched)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        HoldLockForever(board);
        // A pair that would be accepted otherwise, so the missing lock is the only reason for the
        // answer.
        std::vector<uint8_t> block = WordBlock({1, 45, kEnd});
        EXPECT_EQ(HostSetBlock<ItemKey::kFanTemperatureFeed>(block, 0, 0).result, ITEM_RESULT_NOT_HANDLED);
        EXPECT_TRUE(Chip(board).Log().Records().empty());
    });
}

// The first word is the fan number, the following words are its sources, and the terminator ends
// them.
struct SourceCase {
    const char *what;
    std::vector<uint32_t> words;
    int32_t result;
    std::vector<UnitWrite> writes;
    std::vector<uint32_t> kept; // the fan's list read back afterwards
};

TEST(FanMultiSource, ProgramsTheSelectorsAndKeepsTheList)
{
    // One source clears bit 0 of register 0x1F and sets selector 0x00. Two or three sources then
    // write 0x00 again, fill 0x1D and 0x1E, and set bit 0 of 0x1F last, once all selectors are in
    // place. An unused third selector and an unknown source both get 0x1F in the low five bits,
    // hence 0xFF. With four sources the unit is set up as for one, yet all four are kept in the
    // list.
    const SourceCase cases[] = {
        {"one source", {2, kCpu, kEnd}, ITEM_RESULT_OK, {{8, 0x1F, 0xF0}, {8, 0x00, 0xFC}}, {kCpu}},
        {"two sources, the third unused",
         {3, kCpu, kGpu, kEnd},
         ITEM_RESULT_OK,
         {{9, 0x1F, 0xF0},
          {9, 0x00, 0xFC},
          {9, 0x00, 0xFC},
          {9, 0x1D, 0xEB},
          {9, 0x1E, 0xFF},
          {9, 0x1F, 0xF1}},
         {kCpu, kGpu}},
        {"three sources",
         {1, kCpu, kMotherboard, kVrm, kEnd},
         ITEM_RESULT_OK,
         {{1, 0x1F, 0xF0},
          {1, 0x00, 0xFC},
          {1, 0x00, 0xFC},
          {1, 0x1D, 0xE1},
          {1, 0x1E, 0xE3},
          {1, 0x1F, 0xF1}},
         {kCpu, kMotherboard, kVrm}},
        {"an unknown source selects none, bits 7-5 kept",
         {4, 0x12345678, kEnd},
         ITEM_RESULT_OK,
         {{10, 0x1F, 0xF0}, {10, 0x00, 0xFF}},
         {0x12345678}},
        {"four sources: the first alone is programmed",
         {1, kVrm, kCpu, kGpu, kMotherboard, kEnd},
         ITEM_RESULT_OK,
         {{1, 0x1F, 0xF0}, {1, 0x00, 0xE3}},
         {kVrm, kCpu, kGpu, kMotherboard}},
        {"fan 0: nothing", {0, kCpu, kEnd}, ITEM_RESULT_OK, {}, {}},
        {"a fan without a record: refused, nothing kept", {5, kCpu, kEnd}, ITEM_RESULT_FAILED, {}, {}},
        {"the fan number alone", {2, kEnd}, ITEM_RESULT_OK, {}, {}},
    };
    for (const SourceCase &c : cases) {
        // Each case needs its own process because a kept list outlives PresetUnits. Fan 2, for
        // example, gets a source in the first case and must have none in the last.
        InFreshProcess([&c] {
            sim::Board &board = LoadBoardItems();
            auto &chip = Chip(board);
            PresetUnits(chip);
            std::vector<uint8_t> block = WordBlock(c.words);
            EXPECT_EQ(HostSetBlock<ItemKey::kFanMultiSource>(block, 0, 0).result, c.result) << c.what;
            EXPECT_EQ(UnitWrites(chip), c.writes) << c.what;
            // Unlike the temperature feed, a request that programs nothing leaves the bracket
            // alone as well.
            EXPECT_EQ(BracketWrites(chip), c.writes.empty() ? kNoBracket : kBracket) << c.what;
            std::vector<uint8_t> reply(64, 0xEE);
            // The list is asked for by fan number, taken from the low byte of the first word.
            // Reading answers OK even for fan 5, whose setting was refused; its list is simply
            // empty.
            const ItemStatus got = HostGetBlock<ItemKey::kFanMultiSource>(reply, c.words[0] & 0xFF);
            EXPECT_EQ(got.result, ITEM_RESULT_OK) << c.what;
            std::vector<uint32_t> expected = c.kept;
            expected.push_back(kEnd);
            std::vector<uint32_t> words = BlockWords(reply);
            // The reply has room for 16 words. Only the sources and their terminator are compared,
            // as the rest is not part of the answer.
            words.resize(expected.size());
            EXPECT_EQ(words, expected) << c.what;
            EXPECT_EQ(got.length, c.kept.size() * 4) << "the terminator is not counted";
            ExpectBoardClean(board);
        });
    }
}

TEST(FanMultiSource, GetAnswersWithinTheHostsBlock)
{
    InFreshProcess([] {
        LoadBoardItems();
        std::vector<uint8_t> set = WordBlock({1, kCpu, kGpu, kVrm, kEnd});
        // Fatal on failure, since the size checks below rely on three sources being kept for fan
        // 1.
        ASSERT_EQ(HostSetBlock<ItemKey::kFanMultiSource>(set, 0, 0).result, ITEM_RESULT_OK);
        std::vector<uint8_t> reply(64, 0xEE);
        ItemStatus got = HostGetBlock<ItemKey::kFanMultiSource>(reply, 16);
        EXPECT_EQ(got.result, ITEM_RESULT_OK);
        // The terminator is counted here, so the length is 4. A fan that does have a list, but an
        // empty one, answers with length 0.
        EXPECT_EQ(got.length, 4u) << "a fan number without a list: the terminator alone";
        EXPECT_EQ(BlockWords(reply)[0], kEnd);
        // Restores the fill pattern that the first answer overwrote, so that the check for an
        // untouched buffer means something.
        std::fill(reply.begin(), reply.end(), 0xEE);
        // One byte less than the four words need, which pins the exact limit and shows that a list
        // is not cut to fit.
        got = HostGetBlock<ItemKey::kFanMultiSource>(reply, 1, 15);
        EXPECT_EQ(got.result, ITEM_RESULT_BUFFER_TOO_SMALL)
            << "three sources and the terminator need 16 bytes";
        // The length remains what the host passed in; it does not report the 16 bytes needed.
        EXPECT_EQ(got.length, 15u);
        EXPECT_EQ(reply, std::vector<uint8_t>(64, 0xEE)) << "nothing copied";
        EXPECT_EQ(GetItemWith(0x040D002B, BlockRecord(nullptr, 64, 1)).result, ITEM_RESULT_FAILED);
    });
}

TEST(FanMultiSource, WithoutTheLockTheListIsKeptAndTheUnitIsNotProgrammed)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        HoldLockForever(board);
        std::vector<uint8_t> block = WordBlock({2, kCpu, kEnd});
        // The list is stored before the lock is tried, so this answer does not mean that nothing
        // changed. Storing only after the lock was had would break the reading below.
        EXPECT_EQ(HostSetBlock<ItemKey::kFanMultiSource>(block, 0, 0).result, ITEM_RESULT_NOT_HANDLED);
        EXPECT_TRUE(Chip(board).Log().Records().empty());
        std::vector<uint8_t> reply(64);
        // Reading the list back works although the lock is still held elsewhere. The length of 4
        // is the one source.
        EXPECT_EQ(HostGetBlock<ItemKey::kFanMultiSource>(reply, 2).length, 4u);
        EXPECT_EQ(BlockWords(reply)[0], kCpu);
    });
}

TEST(FanSourceList, CountsOf16AndMoreKeepTheOldCountAndSlotsStoreOnlyBelowIt)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        auto *list = static_cast<C_FAN_SOURCE_LIST_ITEM *>(ItemSlot<ItemKey::kFanSourceList15>);
        list->SetSourceCnt(2);
        // A count of 16 is dropped, not clamped to 15, so the 2 set before remains.
        list->SetSourceCnt(16);
        EXPECT_EQ(list->GetSourceCnt(), 2u);
        // With the count at 2, only slots 0 and 1 accept a value. The stores to slots 2 to 17 are
        // ignored, which covers both the unused slots and indexes past the last one.
        for (uint32_t i = 0; i < 18; ++i)
            list->SetSource(i, 0x100 + i);
        EXPECT_EQ(list->GetSource(0), 0x100u);
        EXPECT_EQ(list->GetSource(1), 0x101u);
        EXPECT_EQ(list->GetSource(2), kEnd);
        EXPECT_EQ(list->GetSource(17), kEnd);
        const std::vector<std::string> lines = TraceLines(board);
        // The last trace line belongs to the GetSource(17) call above, so no other call that
        // traces may be put between the two.
        EXPECT_EQ(lines.back(), "GetSource = FFFFFFFF:\t") << "slot 17 past the slots";
        ItemStatus status{};
        list->GetItem(&status);
        EXPECT_EQ(status.result, ITEM_RESULT_OK);
        // Seventeen sources through the item: nothing kept for a fan with none.
        std::vector<uint32_t> words = {3};
        for (uint32_t i = 0; i < 17; ++i)
            words.push_back(kCpu);
        words.push_back(kEnd);
        std::vector<uint8_t> block = WordBlock(words);
        // The item answers OK even though the count of 17 was refused, so the host learns of it
        // only by reading the list back.
        EXPECT_EQ(HostSetBlock<ItemKey::kFanMultiSource>(block, 0, 0).result, ITEM_RESULT_OK);
        std::vector<uint8_t> reply(64);
        EXPECT_EQ(HostGetBlock<ItemKey::kFanMultiSource>(reply, 3).length, 0u);
    });
}

TEST(HostTemperature, HoldsTheHostsValueAndReadsAsNeverSetAtMinusOne)
{
    InFreshProcess([] {
        sim::Board &board = LoadBoardItems();
        EXPECT_EQ(GetItemOf(0x0406002C).result, ITEM_RESULT_FAILED) << "never set";
        EXPECT_EQ(SetItemOf(0x0406002C, 55, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_OK);
        EXPECT_EQ(GetItemOf(0x0406002C).value, 55u);
        EXPECT_EQ(GetItemOf(0x0406002D).result, ITEM_RESULT_FAILED) << "its own value";
        // The terminator value is accepted like any temperature, and the reading after it fails
        // again: storing it is how a host takes its value back.
        EXPECT_EQ(SetItemOf(0x0406002C, kEnd, OPERATION_STORE | OPERATION_APPLY).result, ITEM_RESULT_OK);
        EXPECT_EQ(GetItemOf(0x0406002C).result, ITEM_RESULT_FAILED);
        // Covers every set and get above, as the log is not cleared in between.
        EXPECT_TRUE(Chip(board).Log().Records().empty()) << "nothing reaches the chip";
        HoldLockForever(board);
        // As with the source lists, the value is stored first and the lock tried afterwards, so a
        // refused set still changes what the next reading returns.
        EXPECT_EQ(SetItemOf(0x0406002D, 38, OPERATION_STORE | OPERATION_APPLY).result,
                  ITEM_RESULT_NOT_HANDLED);
        const ItemStatus kept = GetItemOf(0x0406002D);
        EXPECT_EQ(kept.result, ITEM_RESULT_OK);
        EXPECT_EQ(kept.value, 38u) << "kept though the lock was not had";
    });
}

} // namespace

} // namespace fan_source_test
