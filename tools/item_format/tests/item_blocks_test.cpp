// The block layouts' walkers: every read stays inside the bytes the item
// reported, and a block the layout does not allow is an error, not a guess.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/item_format/item_blocks.h"

namespace itemhost {
namespace {

constexpr uint32_t kVoltageItem = 0x030D0012;
constexpr uint32_t kSources = 0x040D002B;
constexpr uint32_t kPmics = 0x030E0019;

// Lays the words out in host byte order, four bytes each, so a case's length is its word count
// times 4: the 22 words of kVoltageBlock make 88 bytes.
std::vector<uint8_t> Bytes(const std::vector<uint32_t> &words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Inverse of Bytes for whole words only. The division drops a tail of one to three bytes, so a
// block whose size is not a multiple of 4 has to be compared as bytes.
std::vector<uint32_t> Words(const std::vector<uint8_t> &bytes)
{
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// Three entries of seven words and the terminator. In the first, key 0 holds index 949 of a range
// with minimum 0x00FFFC19 (-999 sign-extended), step 1 and count 1999, which gives -999 + 949 =
// -50 mV. In the second, key 1 holds index 0 of a range from 250 with 1671 values, which gives 250
// mV.
const std::vector<uint32_t> kVoltageBlock = {
    0,   949, 0x08000000, 0, 0x00FFFC19, 1,          1999, 1, 0, 0x08000000, 750,
    250, 1,   1671,       2, 1,          0x08000000, 0,    0, 1, 2,          kBlockEnd};

TEST(ItemBlocksTest, DescribedPartsReadInTheirUnits)
{
    const std::vector<uint8_t> block = Bytes(kVoltageBlock);
    const BlockReading reading =
        ReadBlock(*FindBlockLayout(kVoltageItem), kVoltageItem, block, static_cast<uint32_t>(block.size()));
    ASSERT_EQ(reading.error, "");
    ASSERT_EQ(reading.parts.size(), 3u);
    EXPECT_EQ(reading.parts[0].key, "offset");
    EXPECT_EQ(reading.parts[0].text, "-50 mV");
    EXPECT_EQ(reading.parts[1].text, "250 mV");
    EXPECT_EQ(reading.parts[2].text, "1");
}

// The reported length bounds every walk; a length past the block is cut to it.
TEST(ItemBlocksTest, ShortAndCutBlocksAreErrors)
{
    struct Case {
        uint32_t id;
        std::vector<uint32_t> words;
        uint32_t length;
        const char *error; // empty: readable
        size_t parts;
    };
    // An error does not discard the parts read before it. 84 bytes hold the three entries but no
    // terminator; 40 bytes are ten words, one entry and three words of the next; 30 bytes are
    // seven whole words and two spare bytes, so one entry. A terminator ends a source list early,
    // which leaves the 9 behind it unread. The last two cases need one byte per device, so 3 bytes
    // yield no part at all.
    const Case cases[] = {
        {kVoltageItem, kVoltageBlock, 88, "", 3},
        {kVoltageItem, kVoltageBlock, 1000, "", 3},
        {kVoltageItem, kVoltageBlock, 84, "the block ends without its terminator word", 3},
        {kVoltageItem, kVoltageBlock, 40, "the block ends inside the entry of key 1", 1},
        {kVoltageItem, kVoltageBlock, 30, "the block ends without its terminator word", 1},
        {kVoltageItem, kVoltageBlock, 0, "the block ends without its terminator word", 0},
        {kVoltageItem, {kBlockEnd}, 4, "", 0},
        {kSources, {7, 8, kBlockEnd, 9}, 16, "", 2},
        {kSources, {7, 8, 9}, 8, "", 2},  // the count the item reported
        {kSources, {7, 8, 9}, 11, "", 2}, // a part word is not read
        {kSources, {kBlockEnd}, 4, "", 0},
        {kPmics, {0x01000100}, 4, "", 4},
        {kPmics, {0x01000100}, 3, "the block has 3 bytes, fewer than the 4 devices", 0},
    };
    for (const Case &c : cases) {
        const std::vector<uint8_t> block = Bytes(c.words);
        const BlockReading reading = ReadBlock(*FindBlockLayout(c.id), c.id, block, c.length);
        // std::hex stays set on the stream, so std::dec is needed before the length.
        EXPECT_EQ(reading.error, c.error) << std::hex << c.id << " length " << std::dec << c.length;
        EXPECT_EQ(reading.parts.size(), c.parts) << std::hex << c.id << " length " << std::dec << c.length;
    }
}

TEST(ItemBlocksTest, ListsStopAtTheirWordCount)
{
    // No terminator among the 300 words, so only the cap of kMostListWords can end this walk
    // before the data does.
    std::vector<uint32_t> words(300, 5);
    const std::vector<uint8_t> block = Bytes(words);
    const BlockReading reading =
        ReadBlock(*FindBlockLayout(kSources), kSources, block, static_cast<uint32_t>(block.size()));
    EXPECT_EQ(reading.parts.size(), kMostListWords);
}

TEST(ItemBlocksTest, SetBlocksAreTheLayoutsWords)
{
    const std::vector<uint8_t> current = Bytes(kVoltageBlock);
    BlockContext context;
    // The current parts carry the ranges that turn a voltage into an index, so the block has to be
    // read before one can be built from texts in mV.
    context.current = ReadBlock(*FindBlockLayout(kVoltageItem), kVoltageItem, current,
                                static_cast<uint32_t>(current.size()))
                          .parts;
    context.findItem = [](std::string_view name) -> std::optional<uint32_t> {
        return name == "GPU" ? std::optional<uint32_t>(0x0406002C) : std::nullopt;
    };
    struct Case {
        uint32_t id;
        std::vector<std::string> words;
        std::vector<uint32_t> block;
    };
    // Voltages become indexes through the ranges read above: 999 - (-999) = 1998 and 1920 - 250 =
    // 1670, the last index of each range. The voltage layout ends with the terminator and a zero
    // word, the other two with the terminator alone, even when no words are given. A source may be
    // an item name or a number: 100859921 is 0x06030011.
    const Case cases[] = {
        {kVoltageItem, {"offset=999mV", "target=1920mV"}, {0, 1998, 1, 1670, kBlockEnd, 0}},
        {kVoltageItem, {}, {kBlockEnd, 0}},
        {0x04060022, {"0=50", "2=40C"}, {0, 50, 2, 40, kBlockEnd}},
        {0x04060022, {}, {kBlockEnd}},
        {kSources, {"fan=9", "source=GPU", "source=100859921"}, {9, 0x0406002C, 0x06030011, kBlockEnd}},
    };
    for (const Case &c : cases) {
        const BuiltBlock built = BuildSetBlock(*FindBlockLayout(c.id), c.id, c.words, context);
        ASSERT_EQ(built.error, "") << std::hex << c.id;
        EXPECT_EQ(Words(built.bytes), c.block) << std::hex << c.id;
    }
    // This block is 18 bytes, not a whole number of words, so it is compared byte by byte. Byte 0
    // takes the switch, and the other bytes are expected to stay zero with mode=dc.
    const BuiltBlock toggle = BuildSetBlock(*FindBlockLayout(0x040D005D), 0x040D005D,
                                            std::vector<std::string>{"switch=1", "mode=dc"}, {});
    ASSERT_EQ(toggle.error, "");
    std::vector<uint8_t> expected(18, 0);
    expected[0] = 1;
    EXPECT_EQ(toggle.bytes, expected);
}

TEST(ItemBlocksTest, VoltagePartsNeedTheItemsDescription)
{
    // An empty context has no offset part and therefore no minimum or step to convert 1mV with.
    // The builder must report that instead of sending the number as it stands.
    const BuiltBlock built = BuildSetBlock(*FindBlockLayout(kVoltageItem), kVoltageItem,
                                           std::vector<std::string>{"offset=1mV"}, BlockContext{});
    EXPECT_EQ(built.error, "the item did not describe its offset, so '1mV' cannot be converted");
}

TEST(ItemBlocksTest, OnlyTheTabledItemsHaveBlocks)
{
    // An id without a layout gives a null pointer, so the other tests may dereference the result
    // only for ids that have one.
    EXPECT_EQ(FindBlockLayout(0x03020020), nullptr);
    EXPECT_TRUE(GetTakesArguments(*FindBlockLayout(kSources)));
    EXPECT_FALSE(GetTakesArguments(*FindBlockLayout(kPmics)));
    // The argument of a get request travels in value, while the 64 bytes are the buffer that goes
    // with it.
    const BuiltBlock request = BuildGetRequest(*FindBlockLayout(kSources), std::vector<std::string>{"fan=4"});
    EXPECT_EQ(request.value, 4u);
    EXPECT_EQ(request.bytes.size(), 64u);
}

} // namespace
} // namespace itemhost
