// The view of a host data block: what an item can read and write through
// it, and what the host's record says afterwards. The caller's buffer is
// wider than its stated length and filled with a guard byte, so a touch
// past the length shows.
#include "items/framework/host_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/item_harness.h"

namespace {

// Must differ from 0, because the shape test writes zeros and a stray one would be invisible over
// a zero guard.
constexpr uint8_t kGuard = 0xA5;

// The caller's side: a buffer holding the words and then guard bytes, the
// record naming its first length bytes.
struct Caller {
    std::vector<uint8_t> buffer;
    std::vector<uint8_t> original;
    ItemStatus status{};

    // The 256 guard bytes follow the words directly. The record keeps the buffer's address in 32
    // bits, so the buffer has to lie in that range and must not be resized afterwards.
    Caller(std::vector<uint32_t> words, uint32_t length) : buffer(words.size() * 4 + 256, kGuard)
    {
        const std::vector<uint8_t> bytes = WordBlock(words);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        // Taken after the words are in place, so later comparisons detect changes to the words as
        // well as to the guard.
        original = buffer;
        status.data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data()));
        status.length = length;
        // A starting value that differs from both results Reply gives, so a call that sets nothing
        // is noticed.
        status.result = ITEM_RESULT_NOT_HANDLED;
    }
    // True when no byte from offset on has changed.
    bool UntouchedFrom(size_t offset) const
    {
        return std::equal(buffer.begin() + offset, buffer.end(), original.begin() + offset);
    }
};

// A block given by its words, its stated length and the size the item expects, with the view that
// should result.
struct ShapeCase {
    const char *label;
    std::vector<uint32_t> words;
    uint32_t length;
    uint32_t blockSize;
    uint32_t size;       // bytes the view may touch
    uint32_t wordCount;  // whole words inside them
    uint32_t listLength; // words before the terminator
    std::vector<KeyValue> pairs;
};

constexpr uint32_t T = kBlockTerminator;

// Size is the smaller of length and block size, and the word count is that divided by 4, rounded
// down: 14 bytes give 3 words. ListLength stops at the first terminator in any position, while the
// pair walk stops only at one in a key's place. So {1, T, 2, 3} has a list length of 1 but yields
// two pairs.
const ShapeCase kShapeCases[] = {
    {"empty length", {1, 2, T}, 0, 64, 0, 0, 0, {}},
    {"shorter than one word", {1, 2, T}, 3, 64, 3, 0, 0, {}},
    {"exact pair and terminator", {1, 2, T}, 12, 64, 12, 3, 2, {{1, 2}}},
    {"odd length keeps whole words only", {1, 2, 3, 4, T}, 14, 64, 14, 3, 3, {{1, 2}}},
    {"terminator first", {T, 5, 6}, 12, 64, 12, 3, 0, {}},
    {"no terminator: the list ends with the length", {7, 8, 9, 10}, 16, 64, 16, 4, 4, {{7, 8}, {9, 10}}},
    {"a key without its value is no pair", {7, 8, 9}, 12, 64, 12, 3, 3, {{7, 8}}},
    {"the block's own size bounds a longer length", {1, 2, 3, 4, 5, 6}, 24, 16, 16, 4, 4, {{1, 2}, {3, 4}}},
    {"a terminator value is data, only a terminator key ends pairs",
     {1, T, 2, 3},
     16,
     64,
     16,
     4,
     1,
     {{1, T}, {2, 3}}},
};

class BlockShape : public testing::TestWithParam<ShapeCase> {};

// The reading checks come first because the writes at the end overwrite the block with zeros.
TEST_P(BlockShape, ViewStaysInsideLengthAndBlockSize)
{
    const ShapeCase &c = GetParam();
    Caller caller(c.words, c.length);
    const HostBlock block(&caller.status, c.blockSize);
    EXPECT_FALSE(block.IsNull()) << c.label;
    EXPECT_EQ(block.Size(), c.size) << c.label;
    EXPECT_EQ(block.WordCount(), c.wordCount) << c.label;
    EXPECT_EQ(block.ListLength(), c.listLength) << c.label;

    std::vector<KeyValue> pairs;
    HostBlock::PairWalk walk = block.Pairs();
    for (KeyValue pair{}; walk.Next(&pair);)
        pairs.push_back(pair);
    // Ends the test on a wrong number of pairs, since the loop below indexes both lists.
    ASSERT_EQ(pairs.size(), c.pairs.size()) << c.label;
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].key, c.pairs[i].key) << c.label << " pair " << i;
        EXPECT_EQ(pairs[i].value, c.pairs[i].value) << c.label << " pair " << i;
    }
    KeyValue after{};
    EXPECT_FALSE(walk.Next(&after)) << c.label << ": an ended walk stays ended";

    // Writing every word and byte it offers reaches nothing past the size.
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(block.WriteWord(i, 0), i < c.wordCount) << c.label << " word " << i;
    // Bytes go further than words when the length is not a multiple of 4: with 14 bytes, offsets
    // 12 and 13 are writable although no whole word covers them. Both loops stop at 256 bytes,
    // which the guard area can absorb.
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ(block.WriteByte(i, 0), i < c.size) << c.label << " byte " << i;
    EXPECT_TRUE(caller.UntouchedFrom(c.size)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockShape, testing::ValuesIn(kShapeCases));

// A data address of 0 outweighs the stated length of 64: the size is 0 and every access is
// refused.
TEST(HostBlock, ANullBlockHasNoBytes)
{
    ItemStatus status{};
    status.length = 64;
    const HostBlock block(&status, 64);
    EXPECT_TRUE(block.IsNull());
    EXPECT_EQ(block.Size(), 0u);
    EXPECT_EQ(block.ListLength(), 0u);
    uint32_t word = 0x1234;
    EXPECT_FALSE(block.ReadWord(0, &word));
    // A failed read leaves the caller's variable as it was, so a default set beforehand survives.
    EXPECT_EQ(word, 0x1234u);
    EXPECT_FALSE(block.WriteWord(0, 1));
    KeyValue pair{};
    EXPECT_FALSE(block.Pairs().Next(&pair));
    const uint8_t reply[4] = {1, 2, 3, 4};
    block.Reply(reply, 4);
    // A null block is reported like one that is too small, and the length stays as the caller gave
    // it.
    EXPECT_EQ(status.result, ITEM_RESULT_BUFFER_TOO_SMALL);
    EXPECT_EQ(status.length, 64u);
}

// The block starts at an odd offset from the buffer, so word access may not rely on alignment.
TEST(HostBlock, WordsAreLittleEndianAtAnyAlignment)
{
    std::vector<uint8_t> buffer(16, 0);
    ItemStatus status{};
    status.data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer.data() + 1));
    // Nine bytes hold two whole words and one spare byte, which makes word 1 the last one
    // available.
    status.length = 9;
    const HostBlock block(&status, 64);
    ASSERT_TRUE(block.WriteWord(1, 0x11223344));
    // Word 1 begins 4 bytes into the block, and the block begins at buffer index 1, hence indexes
    // 5 to 8.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 5, buffer.begin() + 9),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    uint32_t word = 0;
    ASSERT_TRUE(block.ReadWord(1, &word));
    EXPECT_EQ(word, 0x11223344u);
}

// No word is a terminator, so only the 1200-byte length or the cap passed by the caller can end
// the count.
TEST(HostBlock, ListLengthStopsAtItsCap)
{
    std::vector<uint32_t> words(300, 3);
    Caller caller(words, 1200);
    const HostBlock block(&caller.status, 4096);
    EXPECT_EQ(block.ListLength(), 300u) << "no terminator: every word of the length";
    EXPECT_EQ(block.ListLength(255), 255u) << "an 8-bit word count";
}

// The last three fields give the record and the buffer after the reply; copied is 0 where the
// reply is refused.
struct ReplyCase {
    const char *label;
    uint32_t length;
    uint32_t blockSize;
    uint32_t replySize;
    int32_t result;
    uint32_t lengthAfter;
    uint32_t copied;
};

// The room is again the smaller of length and block size. In the fourth row the length of 200
// would do, but the block size of 64 cannot take 88 bytes.
const ReplyCase kReplyCases[] = {
    {"fits exactly", 88, 88, 88, ITEM_RESULT_OK, 88, 88},
    {"room to spare: length becomes the reply's", 200, 200, 88, ITEM_RESULT_OK, 88, 88},
    {"one byte short: nothing copied, length kept", 87, 88, 88, ITEM_RESULT_BUFFER_TOO_SMALL, 87, 0},
    {"larger than the block's own size", 200, 64, 88, ITEM_RESULT_BUFFER_TOO_SMALL, 200, 0},
    {"an empty reply", 0, 64, 0, ITEM_RESULT_OK, 0, 0},
};

class BlockReply : public testing::TestWithParam<ReplyCase> {};

// On success the length becomes the reply's size; on failure both the length and the buffer stay
// as they were.
TEST_P(BlockReply, CopiesAllOrNothing)
{
    const ReplyCase &c = GetParam();
    // With no words the buffer is 256 guard bytes, enough for the largest length in the table.
    Caller caller({}, c.length);
    std::vector<uint8_t> reply(c.replySize);
    for (size_t i = 0; i < reply.size(); ++i)
        reply[i] = static_cast<uint8_t>(i + 1);
    HostBlock(&caller.status, c.blockSize).Reply(reply.data(), c.replySize);
    EXPECT_EQ(caller.status.result, c.result) << c.label;
    EXPECT_EQ(caller.status.length, c.lengthAfter) << c.label;
    EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + c.copied, caller.buffer.begin())) << c.label;
    // For a refused reply this starts at byte 0 and is the real check, because the comparison
    // before it then covers no bytes.
    EXPECT_TRUE(caller.UntouchedFrom(c.copied)) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockReply, testing::ValuesIn(kReplyCases));

} // namespace
