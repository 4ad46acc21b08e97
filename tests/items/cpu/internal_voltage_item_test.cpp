// The internal voltage items on the simulated processor: the 88-byte block
// a get hands the host, word by word, and the exchanges and settings word a
// set of key/value pairs sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/items/cpu/cpu_item_calls.h"
#include "tests/support/fresh_process.h"

namespace {

using Exchanges = std::vector<uint32_t>;
using Words = std::vector<uint32_t>;

// Ends a list of key/value pairs passed to a set, and is also the last word of the block a get
// returns.
constexpr uint32_t kEnd = 0xFFFFFFFF;
constexpr uint32_t kDirect = ITEM_FLAG_DIRECT;

// Packed settings word: ratio, target and offset in units of 1/1024 V, mode.
uint32_t SettingsWord(uint32_t ratio, uint32_t targetUnits, uint32_t mode, int32_t offsetUnits)
{
    // Ratio takes bits 0 to 7, target 8 to 19, mode bit 20 and offset 21 to 31. The offset is cut
    // to 11 bits of two's complement, so -51 becomes 0x7CD. The other arguments are not masked and
    // must fit their fields.
    return ratio | targetUnits << 8 | mode << 20 | (uint32_t(offsetUnits) & 0x7FF) << 21;
}

// The result is dereferenced unchecked, so the domain must be one the simulated mailbox has
// settings for.
uint32_t Settings(sim::Board &board, uint32_t domain)
{
    return *board.Get<sim::OcMailbox>().Settings(domain);
}

TEST(InternalVoltageItem, GetHandsTheBlockWordByWord)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        // -51 units are -49.8 mV, which rounds to -50 mV. Offset indices start at -999 mV, so the
        // block shows -50 + 999 = 949.
        board.Get<sim::OcMailbox>().SetSettings(0, SettingsWord(0x3A, 0, 0, -51));
        // The buffer is 12 bytes longer than the block and filled with 0xEE, so that a write past
        // byte 88 shows up in word 22.
        std::vector<uint8_t> block(100, 0xEE);
        const ItemStatus got = HostGetBlock<ItemKey::kGlobalCoreSvidVoltage>(block);
        EXPECT_EQ(got.result, ITEM_RESULT_OK);
        EXPECT_EQ(got.length, 88u);
        const Words words = BlockWords(block);
        // Three groups of seven words, for offset, target and mode, plus the terminator make 22
        // words or 88 bytes. Each group starts with its key and current index, has its minimum in
        // the fifth word and its count in the seventh. The offset's minimum is -999 cut to 24
        // bits, 0x00FFFC19. Its count 1999 covers -999 to +999 mV.
        EXPECT_EQ(Words(words.begin(), words.begin() + 22),
                  (Words{0,   949, kDirect, 0,   0x00FFFC19, 1, 1999, // offset: -50 mV
                         1,   0,   kDirect, 750, 250,        1, 1671, // target: none
                         2,   0,   kDirect, 0,   0,          1, 2,    // mode
                         kEnd}));
        EXPECT_EQ(words[22], 0xEEEEEEEEu) << "nothing past the block";
        // A single settings read supplies all three groups.
        EXPECT_EQ(Commands(board), (Exchanges{0x10}));
        EXPECT_EQ(Traces(board),
                  (std::vector<std::string>{"C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage\r\n",
                                            "CurrentVfItem.VfSettings.VoltageTargetMode  = 0x0\r\n",
                                            "CurrentVfItem.VfSettings.VoltageTarget  = 0x0\r\n",
                                            "CurrentVfItem.VfSettings.MaxOcRatio  = 0x3A\r\n",
                                            "CurrentVfItem.VfSettings.VoltageOffset  = 0xFFFFFFCE\r\n",
                                            "C_GROUP3_CPU_INTERNAL_VOLTAGE::GetItem case 0x030D0012\r\n"}));
    });
}

// A settings word for one domain and the block words it must produce. Only the current indices and
// the minimums are compared.
struct IndexCase {
    const char *what;
    // Holds one instantiation of the get helper, so a table row can choose its item at run time
    // although the item is a template argument.
    ItemStatus (*get)(std::vector<uint8_t> &, uint32_t, uint32_t);
    uint32_t domain;
    uint32_t settings;
    Words values;   // offset, target, mode
    Words minimums; // offset, target
};

// An index is the millivolts minus the item's minimum, held within its range. System agent: 1280
// units are 1250 mV, and 1250 - 700 = 550; 2048 units are 2000 mV and stop at the last index, 900.
// Cache: 1966 units are 1920 mV, and 1920 - 250 = 1670; 200 units are 195 mV, below the base of
// 250, and read as index 0, no target.
const IndexCase kIndexCases[] = {
    {"system agent +20 mV, target 1250 mV",
     HostGetBlock<ItemKey::kCpuSystemAgentVoltage>,
     4,
     SettingsWord(0, 1280, 0, 20),
     {20, 550, 0},
     {0, 700}},
    {"system agent -20 mV reads as its lowest index",
     HostGetBlock<ItemKey::kCpuSystemAgentVoltage>,
     4,
     SettingsWord(0, 0, 1, -20),
     {0, 0, 1},
     {0, 700}},
    {"system agent target past its range reads as the last index",
     HostGetBlock<ItemKey::kCpuSystemAgentVoltage>,
     4,
     SettingsWord(0, 2048, 0, 0),
     {0, 900, 0},
     {0, 700}},
    {"cache +999 mV, 1920 mV, mode 1",
     HostGetBlock<ItemKey::kCacheSvidVoltage>,
     2,
     SettingsWord(0x31, 1966, 1, 1023),
     {1998, 1670, 1},
     {0x00FFFC19, 250}},
    {"cache target below the base: no target",
     HostGetBlock<ItemKey::kCacheSvidVoltage>,
     2,
     SettingsWord(0x31, 200, 0, -1024),
     {0, 0, 0},
     {0x00FFFC19, 250}},
    {"L2 -999 mV",
     HostGetBlock<ItemKey::kCpuL2Voltage>,
     5,
     SettingsWord(0, 0, 0, -1023),
     {0, 0, 0},
     {0x00FFFC19, 250}},
};

TEST(InternalVoltageItem, IndicesPerDomain)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        for (const IndexCase &c : kIndexCases) {
            // All cases run on one board, so each one sets its domain's word before the get.
            board.Get<sim::OcMailbox>().SetSettings(c.domain, c.settings);
            std::vector<uint8_t> block(88);
            EXPECT_EQ(c.get(block, 0, 88).result, ITEM_RESULT_OK) << c.what;
            const Words words = BlockWords(block);
            EXPECT_EQ((Words{words[1], words[8], words[15]}), c.values) << c.what;
            EXPECT_EQ((Words{words[4], words[11]}), c.minimums) << c.what;
        }
    });
}

TEST(InternalVoltageItem, SmallOrMissingBufferGetsNothingButTheReadAndItsTraces)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        std::vector<uint8_t> block(88, 0xEE);
        // 87 is one byte short of the block. The get must neither fill part of the buffer nor
        // change the length the caller passed.
        const ItemStatus small = HostGetBlock<ItemKey::kCacheSvidVoltage>(block, 0, 87);
        EXPECT_EQ(small.result, ITEM_RESULT_BUFFER_TOO_SMALL);
        EXPECT_EQ(small.length, 87u);
        EXPECT_EQ(block, std::vector<uint8_t>(88, 0xEE));
        // The same six traces as a successful get: the mailbox is read before the buffer is
        // checked, so a refused get still costs an exchange.
        EXPECT_EQ(Traces(board).size(), 6u);
        // The length is sufficient here but the block pointer is left zero, so the missing block
        // alone causes the refusal.
        ItemStatus none{};
        none.length = 88;
        HostGetItem(ItemSlot<ItemKey::kCacheSvidVoltage>, &none);
        EXPECT_EQ(none.result, ITEM_RESULT_BUFFER_TOO_SMALL) << "no block at all";
        EXPECT_EQ(Commands(board), (Exchanges{0x10, 0x10}));
    });
}

TEST(InternalVoltageItem, FailedReadFailsTheGetWithItsTrace)
{
    InFreshProcess([] {
        // Completion code 2 on command 0x10 makes the settings read fail although the exchange
        // itself runs. The buffer must then keep its fill pattern.
        sim::Board &board =
            LoadModule(R"("ocMailbox": {"completionCodes": [{"command": "0x10", "code": 2}]})");
        std::vector<uint8_t> block(88, 0xEE);
        EXPECT_EQ(HostGetBlock<ItemKey::kGlobalCoreSvidVoltage>(block).result, ITEM_RESULT_FAILED);
        EXPECT_EQ(block, std::vector<uint8_t>(88, 0xEE));
        EXPECT_EQ(Traces(board)[1],
                  "C_GROUP3_CPU_INTERNAL_VOLTAGE::GetInternalVoltage error!!! error code:0x2 \r\n");
    });
}

TEST(InternalVoltageItem, SetReadsAndClearsFivrBitThreeThenWritesTheChangedSettings)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        board.Get<sim::OcMailbox>().SetSettings(2, SettingsWord(0x31, 0, 1, -51));
        // Index 750 is 250 + 750 = 1000 mV, or 1024 units. The word after the terminator must not
        // be taken for a key.
        std::vector<uint8_t> pairs = WordBlock({1, 750, kEnd, 0x1234});
        EXPECT_EQ(HostSetBlock<ItemKey::kCacheSvidVoltage>(pairs, 0, 0).result, ITEM_RESULT_OK);
        // The FIVR flags are read and written before the voltage settings are. The settings read
        // 0x10 supplies the fields the list does not name, so they go back unchanged in 0x11.
        EXPECT_EQ(Commands(board), (Exchanges{0x14, 0x15, 0x10, 0x11}));
        EXPECT_EQ(board.Get<sim::OcMailbox>().Fivr(), 0x4u) << "bit 3 cleared, bit 2 kept";
        // The offset survives the trip through millivolts: -51 units read as -50 mV, which packs
        // to -51 units again.
        EXPECT_EQ(Settings(board, 2), SettingsWord(0x31, 1024, 1, -51)) << "1000 mV; offset and mode as read";
        EXPECT_EQ(Traces(board)[1], "*ptr  : 0x1, *(ptr + 1)  : 0x2EE\r\n");
        EXPECT_EQ(Traces(board).back(), "C_GROUP3_CPU_INTERNAL_VOLTAGE::SetItem case 0x030D0028\r\n");
    });
}

TEST(InternalVoltageItem, LockedProcessorClearsATargetWithoutModeBeforeTheWrite)
{
    InFreshProcess([] {
        // With MSR 0x194 at 0 the processor counts as locked, and a target is then kept only
        // together with mode 1.
        sim::Board &board = LoadModule(R"("cpu": {"msr": [{"index": "0x194", "value": 0}]})");
        std::vector<uint8_t> pairs = WordBlock({1, 750, kEnd});
        EXPECT_EQ(HostSetBlock<ItemKey::kCacheSvidVoltage>(pairs, 0, 0).result, ITEM_RESULT_OK);
        // The set still answers OK, but the target of 1000 mV is gone from the word. Only the
        // ratio 0x31 remains.
        EXPECT_EQ(Settings(board, 2), SettingsWord(0x31, 0, 0, 0));
        pairs = WordBlock({2, 1, 1, 750, kEnd});
        EXPECT_EQ(HostSetBlock<ItemKey::kCacheSvidVoltage>(pairs, 0, 0).result, ITEM_RESULT_OK);
        EXPECT_EQ(Settings(board, 2), SettingsWord(0x31, 1024, 1, 0)) << "mode 1 keeps the target";
    });
}

// A pair list, the byte length passed with it and the settings word the L2 domain must hold
// afterwards.
struct WalkCase {
    const char *what;
    Words words;
    uint32_t length; // bytes; 0: the whole list
    uint32_t settings;
};

TEST(InternalVoltageItem, PairWalkEndsAtTheTerminatorOrTheLengthAndLaterPairsWin)
{
    // A pair is 8 bytes, so 16 bytes hold two pairs and 12 hold one and a half, of which only the
    // first counts. In the second case index 1049 (+50 mV) is replaced by 949 (-50 mV, -51 units).
    // Key 7 is passed over without failing the set.
    const WalkCase cases[] = {
        {"empty list: written back as read", {kEnd}, 0, SettingsWord(0, 0, 0, 0)},
        {"later pair wins", {0, 1049, 0, 949, kEnd}, 0, SettingsWord(0, 0, 0, -51)},
        {"unknown keys are skipped", {7, 5, 2, 1, kEnd}, 0, SettingsWord(0, 0, 1, 0)},
        {"no terminator: the length ends it", {2, 1, 1, 750}, 16, SettingsWord(0, 1024, 1, 0)},
        {"half a pair past the length is not read", {2, 1, 1, 750}, 12, SettingsWord(0, 0, 1, 0)},
        {"a terminator key ends the walk", {kEnd, 0, 2, 1}, 16, SettingsWord(0, 0, 0, 0)},
    };
    for (const WalkCase &c : cases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadModule();
            std::vector<uint8_t> pairs = WordBlock(c.words);
            const uint32_t length = c.length != 0 ? c.length : uint32_t(pairs.size());
            EXPECT_EQ(HostSetBlock<ItemKey::kCpuL2Voltage>(pairs, 0, 0, length).result, ITEM_RESULT_OK)
                << c.what;
            EXPECT_EQ(Settings(board, 5), c.settings) << c.what;
            // Even a list that changes nothing goes through all four exchanges.
            EXPECT_EQ(Commands(board), (Exchanges{0x14, 0x15, 0x10, 0x11})) << c.what;
        });
    }
}

TEST(InternalVoltageItem, ValuesPastTheirRangeOrNoListAreRefusedWithNothingSent)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        // The first three are one past each last index. 0x100 would turn into mode 0 if it were
        // cut to a byte. The last list starts with a valid target, which must not be applied when
        // a later pair is refused.
        const Words refused[] = {
            {0, 1999, kEnd}, {1, 1671, kEnd}, {2, 2, kEnd}, {2, 0x100, kEnd}, {1, 750, 0, 0xFFFFFFF0, kEnd}};
        for (const Words &words : refused) {
            std::vector<uint8_t> pairs = WordBlock(words);
            EXPECT_EQ(HostSetBlock<ItemKey::kGlobalCoreSvidVoltage>(pairs, 0, 0).result, ITEM_RESULT_FAILED)
                << words[1];
        }
        // Index 1000 fits the core item's 1999 offsets but not the system agent's, so the range
        // has to come from the item.
        std::vector<uint8_t> systemAgent = WordBlock({0, 1000, kEnd});
        EXPECT_EQ(HostSetBlock<ItemKey::kCpuSystemAgentVoltage>(systemAgent, 0, 0).result,
                  ITEM_RESULT_FAILED);
        ItemStatus none{};
        none.length = 24;
        HostSetItem(ItemSlot<ItemKey::kGlobalCoreSvidVoltage>, &none);
        EXPECT_EQ(none.result, ITEM_RESULT_FAILED) << "no list";
        // The list is checked as a whole before the first exchange, so not even the FIVR read goes
        // out.
        EXPECT_TRUE(Commands(board).empty());
        EXPECT_TRUE(board.Log().Records().empty());
    });
}

TEST(InternalVoltageItem, SystemAgentPairsAndTheirTrace)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        std::vector<uint8_t> pairs = WordBlock({0, 20, 1, 550, kEnd});
        EXPECT_EQ(HostSetBlock<ItemKey::kCpuSystemAgentVoltage>(pairs, 0, 0).result, ITEM_RESULT_OK);
        // The system agent's offset starts at 0, so index 20 is 20 mV, or 20 units. Its target
        // starts at 700 mV: 700 + 550 = 1250 mV, or 1280 units.
        EXPECT_EQ(Settings(board, 4), SettingsWord(0, 1280, 0, 20));
        EXPECT_EQ(Traces(board)[1], "*ptr  : 0x0, *(ptr + 1) : 0x14\r\n") << "one blank fewer";
    });
}

TEST(InternalVoltageItem, FailedFivrReadSkipsTheFivrWriteAndTheVoltageWriteGoesAhead)
{
    InFreshProcess([] {
        sim::Board &board =
            LoadModule(R"("ocMailbox": {"completionCodes": [{"command": "0x14", "code": 4}]})");
        std::vector<uint8_t> pairs = WordBlock({2, 1, kEnd});
        EXPECT_EQ(HostSetBlock<ItemKey::kCacheSvidVoltage>(pairs, 0, 0).result, ITEM_RESULT_OK);
        // 0x15 is missing: without a successful read there are no flags to change. The voltage
        // exchanges do not depend on it, and the set still answers OK.
        EXPECT_EQ(Commands(board), (Exchanges{0x14, 0x10, 0x11}));
        EXPECT_EQ(board.Get<sim::OcMailbox>().Fivr(), 0xCu) << "flags nobody read are not written";
        EXPECT_EQ(Traces(board)[1], "GetFivrConfig error!!! error code:0x4 \r\n");
    });
}

TEST(InternalVoltageItem, FailedWriteFailsTheSetWithItsTrace)
{
    InFreshProcess([] {
        sim::Board &board =
            LoadModule(R"("ocMailbox": {"completionCodes": [{"command": "0x11", "code": 1}]})");
        // A bare terminator is enough, since the settings are written back even when no pair
        // changes them.
        std::vector<uint8_t> pairs = WordBlock({kEnd});
        EXPECT_EQ(HostSetBlock<ItemKey::kGlobalCoreSvidVoltage>(pairs, 0, 0).result, ITEM_RESULT_FAILED);
        const std::vector<std::string> traces = Traces(board);
        // The error is the last trace but one, because the set goes on to write another trace
        // after it.
        EXPECT_EQ(traces[traces.size() - 2],
                  "C_GROUP3_CPU_INTERNAL_VOLTAGE::SetInternalVoltage error!!! error code:0x1 \r\n");
    });
}

TEST(InternalVoltageItem, L2VoltageIsRegisteredOnlyWithEfficientCores)
{
    for (bool efficient : {true, false}) {
        InFreshProcess([efficient] {
            LoadModule(efficient ? "" : kNoEfficientCores);
            EXPECT_EQ(IsRegisteredWithHost(0x030D0026), efficient);
            // The item can still be described when it is not registered, and then carries the
            // internal flag. The core voltage item below is registered in both runs.
            EXPECT_EQ(HostDescribe<ItemKey::kCpuL2Voltage>().flags,
                      kDirect | (efficient ? 0u : ITEM_FLAG_INTERNAL));
            EXPECT_TRUE(IsRegisteredWithHost(0x030D0012));
        });
    }
}

} // namespace
