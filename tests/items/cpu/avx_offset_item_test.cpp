// "AVX Offset" on the simulated processor: the offset in bits 5-9 of
// mailbox command 0x1A's data word.
#include <gtest/gtest.h>

#include "tests/items/cpu/cpu_item_calls.h"
#include "tests/support/fresh_process.h"

namespace {

using Exchanges = std::vector<uint32_t>;

TEST(AvxOffsetItem, DefaultIsTheOffsetReadAtLoad)
{
    // The words cover both ends of the field: 0x5 has offset 0, 0xA5 >> 5 is 5, and 0x3E0 has all
    // five bits set, 31. The default is fixed at load, so each word needs a process of its own.
    for (uint32_t word : {0x5u, 0xA5u, 0x3E0u}) {
        InFreshProcess([word] {
            LoadModule(R"("ocMailbox": {"avx": )" + std::to_string(word) + "}");
            const ItemDescriptor d = HostDescribe<ItemKey::kAvxOffset>();
            EXPECT_EQ(d.defaultValue, word >> 5 & 0x1F) << word;
            // A count of 31 allows indexes 0 to 30, yet the last word yields a default of 31: the
            // default is reported as read, not clamped to the range.
            EXPECT_EQ(d.count, 31u);
            EXPECT_EQ(d.flags, ITEM_FLAG_DIRECT);
        });
    }
}

TEST(AvxOffsetItem, GetAnswersTheOffsetAndOnFailureTheValueAsPassed)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        board.Get<sim::OcMailbox>().SetAvx(0xA5);
        EXPECT_EQ(HostGet<ItemKey::kAvxOffset>(9).value, 5u);
        // Completion code 1 makes the next read fail. The get still answers OK and hands back the
        // 9 it was given, so the host cannot tell this from a real offset by the result alone. The
        // command list shows one command per get, hence no retry.
        board.Get<sim::OcMailbox>().InjectCompletion(0x1A, 1);
        const ItemStatus failed = HostGet<ItemKey::kAvxOffset>(9);
        EXPECT_EQ(failed.result, ITEM_RESULT_OK);
        EXPECT_EQ(failed.value, 9u);
        EXPECT_EQ(Commands(board), (Exchanges{0x1A, 0x1A}));
    });
}

TEST(AvxOffsetItem, SetReplacesBitsFiveToNineKeepingTheOthers)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        board.Get<sim::OcMailbox>().SetAvx(0xA5);
        EXPECT_EQ(HostSet<ItemKey::kAvxOffset>(3, 0).result, ITEM_RESULT_OK);
        // 0xA5 without bits 5-9 is 0x05, and 3 << 5 is 0x60, together 0x65.
        EXPECT_EQ(board.Get<sim::OcMailbox>().Avx(), 0x65u);
        // Reading and writing use the same command number, so the data word of the second exchange
        // is what identifies the write. The ASSERT keeps Records()[1] from being indexed when
        // fewer exchanges were made.
        ASSERT_EQ(Commands(board), (Exchanges{0x1A, 0x1A}));
        EXPECT_EQ(board.Get<sim::OcMailbox>().Log().Records()[1].dataIn, 0x65u);
        EXPECT_EQ(Traces(board).front(), "C_AVX_OFFSET_ITEM::SetItem\r\n");
    });
}

// An offset of 0 in a word whose other bits are 0 is a data word of 0,
// which the mailbox serves as a read: the set reads the offset back.
TEST(AvxOffsetItem, AnOffsetOfZeroTheMailboxTookForAReadFailsTheSet)
{
    struct Case {
        uint32_t avx;
        uint32_t result;
        uint32_t after;
        Exchanges commands;
    };
    // Three commands mean read, attempted write and read back. From 0xA0 the new word is 0, the
    // read back still finds offset 5 and the set fails; from 0x00 it finds the wanted 0 and
    // succeeds. From 0xA5 the word is 0x05, a real write that needs no read back.
    const Case cases[] = {
        {0xA0, ITEM_RESULT_FAILED, 0xA0, {0x1A, 0x1A, 0x1A}}, // offset 5, nothing else: not written
        {0xA5, ITEM_RESULT_OK, 0x05, {0x1A, 0x1A}},           // other bits keep the word non-zero
        {0x00, ITEM_RESULT_OK, 0x00, {0x1A, 0x1A, 0x1A}},     // already 0
    };
    for (const Case &c : cases) {
        InFreshProcess([&c] {
            sim::Board &board = LoadModule();
            board.Get<sim::OcMailbox>().SetAvx(c.avx);
            EXPECT_EQ(HostSet<ItemKey::kAvxOffset>(0).result, c.result) << c.avx;
            EXPECT_EQ(board.Get<sim::OcMailbox>().Avx(), c.after) << c.avx;
            EXPECT_EQ(Commands(board), c.commands) << c.avx;
        });
    }
}

TEST(AvxOffsetItem, FailedReadSendsNoWriteAndAnOffsetPastTheCountIsRefused)
{
    InFreshProcess([] {
        sim::Board &board =
            LoadModule(R"("ocMailbox": {"completionCodes": [{"command": "0x1A", "code": 1}]})");
        EXPECT_EQ(HostSet<ItemKey::kAvxOffset>(3).result, ITEM_RESULT_FAILED);
        // The single command is the read. Without its word the other bits are unknown, so nothing
        // may be written.
        EXPECT_EQ(Commands(board), (Exchanges{0x1A}));
        board.Get<sim::OcMailbox>().InjectCompletion(0x1A, 0);
        board.Get<sim::OcMailbox>().Log().Clear();
        // 31 fits the five-bit field but is the first index past the count. Refusal comes before
        // any exchange, so not even the read is sent.
        for (uint32_t value : {31u, 32u, 0xFFFFFFFFu})
            EXPECT_EQ(HostSet<ItemKey::kAvxOffset>(value).result, ITEM_RESULT_FAILED) << value;
        EXPECT_TRUE(Commands(board).empty());
        EXPECT_EQ(board.Get<sim::OcMailbox>().Avx(), 5u);
    });
}

} // namespace
