// "BCLK Frequency" on the simulated processor: what the mailbox received and
// what the host got.
#include <gtest/gtest.h>

#include "tests/items/cpu/cpu_item_calls.h"
#include "tests/support/fresh_process.h"

namespace {

using Exchanges = std::vector<uint32_t>;

// The index counts 10 kHz steps from 40000 kHz: 102500 / 10 - 4000 = 6250.
struct ReadingCase {
    uint32_t reported; // data word of command 0x22
    uint32_t index;
};

TEST(BclkItem, GetReadsTheBaseClockAsAnIndex)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        // A reported 0 reads as 100 MHz. 0x1186A0 is 100000 with bit 20 set, which shows that only
        // the low 20 bits count. 39990 lies below the range and clamps to 0; 0xFFFFF, or 1048575,
        // lies above it and clamps to 49800.
        const ReadingCase cases[] = {
            {100000, 6000}, {102500, 6250}, {0, 6000},       {0x1186A0, 6000},
            {40000, 0},     {39990, 0},     {538000, 49800}, {0xFFFFF, 49800},
        };
        for (const ReadingCase &c : cases) {
            board.Get<sim::OcMailbox>().SetBaseClock(c.reported);
            // 0x77 is none of the expected indexes, so a get that left the passed value alone
            // would show.
            const ItemStatus got = HostGet<ItemKey::kBclkFrequency>(0x77);
            EXPECT_EQ(got.result, ITEM_RESULT_OK) << c.reported;
            EXPECT_EQ(got.value, c.index) << c.reported;
        }
        // The parentheses matter: this builds one 0x22 per case, while braces would make a list of
        // two numbers.
        EXPECT_EQ(Commands(board), Exchanges(std::size(cases), 0x22));
        ExpectBoardClean(board);
    });
}

// A failed exchange is not reported as a failure: the host gets OK and index 6000, the same answer
// as for a reported 0. The trace is where the failed status can be seen.
TEST(BclkItem, FailedExchangeReadsAs100MHzAndTracesTheStatus)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule(R"("ocMailbox": {"stuckBusy": true})");
        const ItemStatus got = HostGet<ItemKey::kBclkFrequency>();
        EXPECT_EQ(got.result, ITEM_RESULT_OK);
        EXPECT_EQ(got.value, 6000u);
        EXPECT_EQ(Traces(board), (std::vector<std::string>{"Status:80000012, MailBoxReadStatus:0, data:0.",
                                                           "GetItem pStatus->value = 6000\r\n"}));
    });
}

TEST(BclkItem, SetSendsTheFrequencyInKhz)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        EXPECT_EQ(HostSet<ItemKey::kBclkFrequency>(6250, 0).result, ITEM_RESULT_OK)
            << "operation is not looked at";
        // (6250 + 4000) * 10 = 102500 kHz; the last index, 49800, gives 538000 the same way.
        EXPECT_EQ(board.Get<sim::OcMailbox>().BaseClock(), 102500u);
        EXPECT_EQ(Traces(board),
                  (std::vector<std::string>{"C_OCMR_ITEM_BCLK::SetItem:", "pStatus->value = 6250\r\n",
                                            "Data32 = 102500\r\n", "Status:0, MailBoxReadStatus:0."}));
        EXPECT_EQ(HostSet<ItemKey::kBclkFrequency>(49800).result, ITEM_RESULT_OK);
        EXPECT_EQ(board.Get<sim::OcMailbox>().BaseClock(), 538000u);
        // Each set is a single 0x23. The data word is wholly the frequency, so no read has to come
        // first.
        EXPECT_EQ(Commands(board), (Exchanges{0x23, 0x23}));
        ExpectBoardClean(board);
    });
}

TEST(BclkItem, IndexPastTheRangeIsRefusedWithNothingSent)
{
    InFreshProcess([] {
        sim::Board &board = LoadModule();
        // 49801 is one past the end. The other two would pass a range check made after 32-bit
        // arithmetic: (0x1999999A + 4000) * 10 wraps to 40004, a plausible frequency, and
        // 0xFFFFFFFF + 4000 wraps to 3999. The index itself must therefore be checked before it is
        // converted.
        for (uint32_t index : {49801u, 0x1999999Au, 0xFFFFFFFFu}) {
            EXPECT_EQ(HostSet<ItemKey::kBclkFrequency>(index).result, ITEM_RESULT_FAILED) << index;
        }
        EXPECT_TRUE(board.Log().Records().empty());
        EXPECT_EQ(board.Get<sim::OcMailbox>().BaseClock(), 100000u);
    });
}

TEST(BclkItem, DescriptorAndTheLockedFlagPerProcessor)
{
    for (bool locked : {false, true}) {
        InFreshProcess([locked] {
            sim::Board &board = LoadModule(locked ? kLockedProcessor : "");
            const ItemDescriptor d = HostDescribe<ItemKey::kBclkFrequency>();
            EXPECT_EQ(d.flags, ITEM_FLAG_DIRECT | (locked ? ITEM_FLAG_LOCKED : 0u));
            EXPECT_EQ(d.defaultValue, 6000u);
            // The low 24 bits, 0x9C40, are 40000 kHz. With step 10 and 49801 values the top is
            // 40000 + 49800 * 10 = 538000 kHz.
            EXPECT_EQ(d.minimum, 0xFF009C40u);
            EXPECT_EQ(d.step, 10u);
            EXPECT_EQ(d.count, 49801u);
            // A locked processor still gets the command, refuses it, and the
            // set fails.
            EXPECT_EQ(HostSet<ItemKey::kBclkFrequency>(6250).result,
                      locked ? ITEM_RESULT_FAILED : ITEM_RESULT_OK);
            EXPECT_EQ(Commands(board), (Exchanges{0x23}));
            EXPECT_EQ(board.Get<sim::OcMailbox>().BaseClock(), locked ? 100000u : 102500u);
        });
    }
}

} // namespace
