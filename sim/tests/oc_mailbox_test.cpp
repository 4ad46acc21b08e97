// The overclocking mailbox at MSR 0x150 as a processor answers it.
#include <cstdint>
#include <string>

#include <gmock/gmock.h>

#include "include/hwacc.h"
#include "sim/tests/board_fixture.h"
#include "sim/devices/oc_mailbox/oc_mailbox.h"

namespace {

using OcMailboxTest = BoardTest;

// Bit 63 has two meanings: in a write it starts the command, and in a read it says that the
// mailbox is still busy.
constexpr std::uint64_t kRun = std::uint64_t{1} << 63;

std::uint64_t ReadMailbox()
{
    std::uint32_t words[2] = {};
    Hwacc_ReadMSR(0x150, words);
    return std::uint64_t{words[0]} | std::uint64_t{words[1]} << 32;
}

void WriteMailbox(std::uint64_t value)
{
    std::uint32_t words[2] = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    Hwacc_WriteMSR(0x150, words);
}

// Packs a command: data in bits 0 to 31, the command from 32, param1 from 40, param2 from 48 and
// the run bit at 63. Request(0x10, 2, 0) is 0x8000021000000000. Nothing is masked, so a param1
// above 0xFF would run into param2.
std::uint64_t Request(std::uint32_t command, std::uint32_t param1, std::uint32_t data,
                      std::uint32_t param2 = 0)
{
    return kRun | std::uint64_t{param2} << 48 | std::uint64_t{param1} << 40 | std::uint64_t{command} << 32 |
           data;
}

// The answer's completion code and data word after one command.
struct Answer {
    std::uint32_t code;
    std::uint32_t data;
    // Lets EXPECT_EQ compare the code and the data together.
    bool operator==(const Answer &) const = default;
};

// Writes one command and reads its answer once, without waiting for the busy bit. That suits a
// mailbox which answers at once; the tests with busy reads call ReadMailbox themselves.
Answer Exchange(std::uint32_t command, std::uint32_t param1, std::uint32_t data)
{
    WriteMailbox(Request(command, param1, data));
    const std::uint64_t answer = ReadMailbox();
    // The shift binds tighter than the mask, so this takes bits 40 to 55. They equal param1
    // because param2 is left at 0.
    EXPECT_EQ(answer >> 40 & 0xFFFF, param1) << "the parameters stay";
    // In the answer the completion code stands in bits 32 to 39, where the request had its
    // command.
    return {static_cast<std::uint32_t>(answer >> 32) & 0xFF, static_cast<std::uint32_t>(answer)};
}

sim::OcMailbox &Mailbox(sim::Board &b)
{
    return b.Get<sim::OcMailbox>();
}

struct CommandCase {
    const char *what;
    std::uint32_t command, param1, data;
    Answer answer;
};

TEST_F(OcMailboxTest, CommandsOfTheDefaultProcessor)
{
    // These commands leave the settings as they are, so the rows share one board and do not depend
    // on their order.
    const CommandCase cases[] = {
        {"capability of the cores", 0x01, 0, 0, {0, 0x755}},
        {"capability of the ring", 0x01, 2, 0, {0, 0x732}},
        {"settings of the ring", 0x10, 2, 0, {0, 0x31}},
        {"settings of the system agent", 0x10, 4, 0, {0, 0x50000}},
        {"domain 3 does not exist", 0x10, 3, 0, {sim::OcMailbox::kInvalidDomain, 0}},
        {"FIVR word", 0x14, 0, 0, {0, 0xC}},
        {"AVX read", 0x1A, 0, 0, {0, 5}},
        {"base clock", 0x22, 0, 0, {0, 100000}},
        {"unknown command", 0x02, 0, 0, {sim::OcMailbox::kUnknownCommand, 0}},
    };
    for (const CommandCase &c : cases) {
        EXPECT_EQ(Exchange(c.command, c.param1, c.data), c.answer) << c.what;
    }
}

TEST_F(OcMailboxTest, WritesChangeWhatLaterReadsAnswer)
{
    // The low byte 0x30 is the ratio, which is within the ring's limit of 0x32. The answer repeats
    // the data written.
    EXPECT_EQ(Exchange(0x11, 2, 0x00C0FE30), (Answer{0, 0x00C0FE30}));
    EXPECT_EQ(Exchange(0x10, 2, 0), (Answer{0, 0x00C0FE30}));
    EXPECT_EQ(Mailbox(TheBoard()).Settings(2), 0x00C0FE30u);
    EXPECT_EQ(Exchange(0x15, 0, 0x8), (Answer{0, 0x8}));
    EXPECT_EQ(Mailbox(TheBoard()).Fivr(), 0x8u);
    EXPECT_EQ(Exchange(0x23, 0, 102500), (Answer{0, 102500}));
    EXPECT_EQ(Exchange(0x22, 0, 0), (Answer{0, 102500}));
    // Command 0x1A both reads and writes: data 0 reads, other data is stored. The new word 0x65
    // therefore shows up in the next read.
    EXPECT_EQ(Exchange(0x1A, 0, 0x65), (Answer{0, 5})) << "a write of the AVX word answers the word before";
    EXPECT_EQ(Exchange(0x1A, 0, 0), (Answer{0, 0x65}));
}

TEST_F(OcMailboxTest, RatioAboveTheDomainLimitIsRefusedAndChangesNothing)
{
    // The ring's capability word is 0x732 and its low byte 0x32 is the limit, so 0x33 is the first
    // ratio refused.
    EXPECT_EQ(Exchange(0x11, 2, 0x33).code, sim::OcMailbox::kRatioExceeded);
    EXPECT_EQ(Mailbox(TheBoard()).Settings(2), 0x31u);
    EXPECT_EQ(Exchange(0x11, 2, 0x32).code, 0u) << "the limit itself is accepted";
}

TEST_F(OcMailboxTest, LockedMailboxRefusesWritesAndStillAnswersReads)
{
    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", "ocMailbox": { "locked": true } })"));
    // 0x3A is what the cores already have, as the read below shows. The lock refuses a write even
    // when it would change nothing.
    EXPECT_EQ(Exchange(0x11, 0, 0x3A).code, sim::OcMailbox::kLocked);
    EXPECT_EQ(Exchange(0x15, 0, 0).code, sim::OcMailbox::kLocked);
    EXPECT_EQ(Exchange(0x23, 0, 100000).code, sim::OcMailbox::kLocked);
    EXPECT_EQ(Exchange(0x10, 0, 0), (Answer{0, 0x3A}));
    EXPECT_EQ(Mailbox(TheBoard()).Fivr(), 0xCu);
}

TEST_F(OcMailboxTest, InjectedCompletionCodeAnswersThatCommandOnly)
{
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "ocMailbox": { "completionCodes": [ { "command": "0x14", "code": 7 } ] } })"));
    EXPECT_EQ(Exchange(0x14, 0, 0).code, 7u);
    EXPECT_EQ(Exchange(0x22, 0, 0).code, 0u);
    // Injecting code 0 takes the earlier 7 away again, so the command completes normally.
    Mailbox(TheBoard()).InjectCompletion(0x14, 0);
    EXPECT_EQ(Exchange(0x14, 0, 0).code, 0u);
    // Three exchanges, three records: a command that ends with an injected error is logged like
    // the others.
    ASSERT_EQ(Mailbox(TheBoard()).Log().Records().size(), 3u);
    EXPECT_EQ(Mailbox(TheBoard()).Log().Records()[0].completion, 7u);
}

TEST_F(OcMailboxTest, BusyBeforeTheFirstCommandAndAfterEachWrite)
{
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "ocMailbox": { "busyReadsBefore": 2, "busyReadsAfter": 3 } })"));
    EXPECT_TRUE(ReadMailbox() & kRun);
    EXPECT_TRUE(ReadMailbox() & kRun);
    EXPECT_FALSE(ReadMailbox() & kRun);
    // Sent after a read has shown the mailbox free, since a write while it is busy counts as the
    // caller's error.
    WriteMailbox(Request(0x22, 0, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ReadMailbox() & kRun) << "read " << i << " after the write";
    // The whole register equals the base clock, which means that the run bit, the parameters and
    // the completion code are all zero.
    EXPECT_EQ(ReadMailbox(), 100000u);
}

TEST_F(OcMailboxTest, StuckMailboxStaysBusyAndAWriteWhileBusyIsTheCallersError)
{
    Mailbox(TheBoard()).SetStuckBusy(true);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(ReadMailbox() & kRun);
    WriteMailbox(Request(0x22, 0, 0));
    EXPECT_THAT(TheBoard().TakeErrors(), testing::ElementsAre(testing::HasSubstr("busy")));
    // The write was dropped, so no command reached the log.
    EXPECT_TRUE(Mailbox(TheBoard()).Log().Records().empty());
}

TEST_F(OcMailboxTest, AnswerChangesAfterAWhileOfVirtualTime)
{
    // The second argument is a mask that is XORed into the answer after 5 ms.
    Mailbox(TheBoard()).ChangeAnswerAfter(5, 0x0000000100000001ull);
    WriteMailbox(Request(0x22, 0, 0));
    EXPECT_EQ(ReadMailbox(), 100000u);
    TheBoard().Clock().Advance(5);
    // Bit 32 of the mask turns completion code 0 into 1, and bit 0 turns 100000 into 100001. The
    // same answer is read twice, with no new command in between.
    EXPECT_EQ(ReadMailbox(), 0x0000000100000000ull | (100000u ^ 1u));
}

TEST_F(OcMailboxTest, WriteWithoutRunBitIsIgnored)
{
    // Command 0x23 would set the base clock to 5000. With bit 63 cleared it does not run, and the
    // clock stays at 100000.
    WriteMailbox(Request(0x23, 0, 5000) & ~kRun);
    EXPECT_EQ(Mailbox(TheBoard()).BaseClock(), 100000u);
    EXPECT_TRUE(Mailbox(TheBoard()).Log().Records().empty());
}

} // namespace
