// The overclocking mailbox primitives and the voltage/frequency records
// over them, against the simulated processor: what reached MSR 0x150, in
// which order and how much virtual time it took, and what the callers got.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chips/fivr.h"
#include "chips/oc_mailbox.h"
#include "chips/spin_delay.h"
#include "sim/devices/oc_mailbox/oc_mailbox.h"
#include "tests/support/board_scenario.h"

namespace {

// Bit 63 of the register, set in each command written to start it. The mailbox is idle again once
// it reads clear.
constexpr uint64_t kRun = uint64_t{1} << 63;

sim::OcMailbox &Mailbox(sim::Board &board)
{
    return board.Get<sim::OcMailbox>();
}

// Selects every MSR write in the board's log, whatever the register, so it fits only tests in
// which the mailbox is the one MSR in use. The same goes for the reads counted below.
std::vector<sim::AccessRecord> MailboxWrites(sim::Board &board)
{
    return board.Log().Select({sim::AccessKind::kMsrWrite});
}

size_t MailboxReads(sim::Board &board)
{
    return board.Log().Select({sim::AccessKind::kMsrRead}).size();
}

TEST(SpinDelay, WaitsMoreThanTheDelayAlsoAcrossTheTickCountsWrap)
{
    // The second start lies 6 ms before a 32-bit tick count wraps, so a 10 ms delay crosses the
    // wrap. Comparing absolute tick values there would end the wait too early or not at all.
    for (uint64_t start : {uint64_t{1000}, uint64_t{0xFFFFFFFA}}) {
        sim::Board &board = StartBoard();
        board.Clock().Set(start);
        SpinDelayMs(10);
        // Strictly more than 10: a tick count may be about to advance when the wait begins, so a
        // difference of exactly 10 could be a shorter wait.
        EXPECT_GT(board.Clock().Now() - start, 10u) << start;
        EXPECT_LT(board.Clock().Now() - start, 20u) << start;
    }
}

TEST(OcMailbox, QueryDeliversTheAnswerAfterTwoIdleWaitsAndTwoReadBacks)
{
    sim::Board &board = StartBoard();
    const uint64_t start = board.Clock().Now();
    const OcMailboxAnswer answer = ExchangeOcMailbox({OcCommand::kReadBaseClock}, 0);
    EXPECT_TRUE(answer.Succeeded());
    EXPECT_EQ(answer.data, 100000u);
    EXPECT_GE(board.Clock().Now() - start, 12u) << "1 ms per idle wait and 10 ms between the read-backs";
    ASSERT_EQ(MailboxWrites(board).size(), 1u);
    // The command sits in the upper half of the register, the data in the lower half. Here the
    // data is 0.
    EXPECT_EQ(MailboxWrites(board)[0].value, kRun | uint64_t{0x22} << 32);
    EXPECT_EQ(MailboxReads(board), 4u) << "idle poll, idle poll, first and second read-back";
    ExpectBoardClean(board);
}

// Each idle poll is followed by 1 ms, also the one that finds the mailbox
// idle: the command goes out more than 1 ms after the first poll, and the
// second wait and the 10 ms between the read-backs follow it.
TEST(OcMailbox, AnIdlePollIsFollowedBy1Ms)
{
    sim::Board &board = StartBoard();
    const uint64_t start = board.Clock().Now();
    ASSERT_TRUE(ExchangeOcMailbox({OcCommand::kReadBaseClock}, 0).Succeeded());
    ASSERT_EQ(Mailbox(board).Log().Records().size(), 1u);
    // The device notes the time at which it ran the command, which splits the exchange into the
    // part before the write and the part after it.
    const uint64_t written = Mailbox(board).Log().Records()[0].timeMs;
    EXPECT_GT(written - start, 1u) << "1 ms after the first idle poll";
    EXPECT_GT(board.Clock().Now() - written, 1u + 11u) << "1 ms after the second, then more than 10 ms";
    ExpectBoardClean(board);
}

TEST(OcMailbox, RequestCarriesCommandParametersAndDataWithRunBitSet)
{
    sim::Board &board = StartBoard();
    uint32_t code = 0xAA;
    // The interface word is 0x211: command 0x11 in the low byte and parameter 2 in the next. With
    // the run bit it becomes 0x80000211, the upper half of the value checked below.
    EXPECT_EQ(SendOcMailbox(kOcMailboxType,
                            OcMailboxCommand{OcCommand::kWriteVfSettings, 2, 0}.InterfaceWord(), 0x31, &code),
              kOcStatusOk);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(Mailbox(board).Log().Records().size(), 1u);
    const sim::OcExchange &run = Mailbox(board).Log().Records()[0];
    EXPECT_EQ(run.command, 0x11u);
    EXPECT_EQ(run.param1, 2u);
    EXPECT_EQ(run.dataIn, 0x31u);
    EXPECT_EQ(MailboxWrites(board)[0].value, 0x8000021100000031ull);
}

TEST(OcMailbox, MailboxThatNeverClearsTimesOutAfter1000PollsWithoutAWrite)
{
    sim::Board &board = StartBoard(R"("ocMailbox": {"stuckBusy": true})");
    // Values no answer in this test would produce, so an output that was written without an answer
    // can be told from one left alone.
    uint32_t code = 0xAA, data = 0x55;
    const uint64_t start = board.Clock().Now();
    EXPECT_EQ(QueryOcMailbox(kOcMailboxType, 0x22, &data, &code), kOcStatusTimeout);
    EXPECT_TRUE(MailboxWrites(board).empty());
    // All 1000 reads are idle polls. The call gives up before the command is written, so there are
    // no read-backs.
    EXPECT_EQ(MailboxReads(board), 1000u);
    EXPECT_GE(board.Clock().Now() - start, 1000u) << "1 ms after every poll";
    EXPECT_EQ(code, 0xAAu);
    EXPECT_EQ(data, 0x55u);
}

TEST(OcMailbox, BusyPollsAreWaitedOutBeforeAndAfterTheWrite)
{
    sim::Board &board = StartBoard(R"("ocMailbox": {"busyReadsBefore": 5, "busyReadsAfter": 7})");
    const OcMailboxAnswer answer = ExchangeOcMailbox({OcCommand::kReadFivrConfig}, 0);
    EXPECT_TRUE(answer.Succeeded());
    EXPECT_EQ(answer.data, 0xCu);
    // Five busy polls and the idle one before the write, seven and one after it, then the two
    // read-backs: 16 reads.
    EXPECT_EQ(MailboxReads(board), 6u + 8u + 2u);
}

TEST(OcMailbox, MailboxStillBusyAfterTheWriteIsAFailureNotAnAnswer)
{
    // 1000 busy reads use up the whole poll limit of the second wait.
    sim::Board &board = StartBoard(R"("ocMailbox": {"busyReadsAfter": 1000})");
    uint32_t code = 0xAA, data = 0x55;
    EXPECT_EQ(QueryOcMailbox(kOcMailboxType, 0x22, &data, &code), kOcStatusTimeout);
    // The command did go out, so a timeout does not mean that the mailbox never received it.
    EXPECT_EQ(MailboxWrites(board).size(), 1u);
    EXPECT_EQ(code, 0xAAu) << "nothing delivered";
    EXPECT_EQ(data, 0x55u);
}

TEST(OcMailbox, MailboxTypesOtherThanTwoAreNotServedAndTouchNothing)
{
    sim::Board &board = StartBoard();
    for (uint32_t type : {0u, 1u, 3u}) {
        uint32_t code = 0xAA, data = 0x55;
        // The type is checked before anything else: neither direction touches a register or the
        // caller's outputs.
        EXPECT_EQ(QueryOcMailbox(type, 0x22, &data, &code), kOcStatusNotServed);
        EXPECT_EQ(SendOcMailbox(type, 0x23, 1, &code), kOcStatusNotServed);
        EXPECT_EQ(code, 0xAAu);
    }
    EXPECT_TRUE(board.Log().Records().empty());
}

// The answer changes between the two read-backs in the halves the mask
// covers: one half only is accepted with the first read-back's contents.
struct ReadBackCase {
    const char *what;
    uint64_t mask;
    uint32_t status;
};

TEST(OcMailbox, ReadBacksThatDifferInOneHalfAreAcceptedInBothAreRefused)
{
    // The low 32 bits are the data word and the high 32 the interface word, whose low byte returns
    // the completion code. Mask bit 40 therefore changes the interface word outside the code, and
    // bit 32 changes the code itself from 0 to 1. Only the last mask touches both halves.
    const ReadBackCase cases[] = {
        {"data word only", 0x00000000000000FFull, kOcStatusOk},
        {"interface word only", 0x0000010000000000ull, kOcStatusOk},
        // The completion code is the first read-back's: 0, not the 1 of the second.
        {"completion code only", 0x0000000100000000ull, kOcStatusOk},
        {"both halves", 0x00000100000000FFull, kOcStatusInconsistent},
    };
    // Each case starts a new board, since a changed answer must not carry over into the next
    // exchange.
    for (const ReadBackCase &c : cases) {
        sim::Board &board = StartBoard();
        // After the second idle poll (about 3 ms), before the second read-back.
        Mailbox(board).ChangeAnswerAfter(6, c.mask);
        uint32_t code = 0xAA, data = 0;
        EXPECT_EQ(QueryOcMailbox(kOcMailboxType, 0x22, &data, &code), c.status) << c.what;
        if (c.status == kOcStatusOk) {
            EXPECT_EQ(code, 0u) << c.what << ": the code of the first read-back";
            EXPECT_EQ(data, 100000u) << c.what;
        } else {
            EXPECT_EQ(code, 0xAAu) << c.what;
            EXPECT_EQ(data, 0u) << c.what;
        }
    }
}

TEST(OcMailbox, CompletionCodeComesWithStatusZeroAndTheDataStillCopied)
{
    sim::Board &board = StartBoard(R"("ocMailbox": {"completionCodes": [{"command": "0x22", "code": 1}]})");
    uint32_t code = 0, data = 0;
    // Status and completion code answer different questions: status 0 says the exchange ran, the
    // code says whether the command was accepted. A caller has to check both, as Succeeded does
    // below. The data is delivered even with a nonzero code and must not be used on the status
    // alone.
    EXPECT_EQ(QueryOcMailbox(kOcMailboxType, 0x22, &data, &code), kOcStatusOk);
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(data, 100000u);
    EXPECT_FALSE(ExchangeOcMailbox({OcCommand::kReadBaseClock}, 0).Succeeded());
    ExpectBoardClean(board);
}

TEST(FivrRecords, ReadVfSettingsFillsTheRecordFromThePackedWord)
{
    sim::Board &board = StartBoard();
    // Ratio 0x2C, target 1000 mV (1024 units), mode 1, offset -50 mV (-51 units).
    Mailbox(board).SetSettings(2, 0x2Cu | 0x400u << 8 | 1u << 20 | 0x7CDu << 21);
    // The record's domain selects what is read: it goes out as the command's first parameter and
    // must come back unchanged.
    VfItem record = VfItemOf(VoltageDomain::kRing);
    uint32_t code = 0xAA;
    EXPECT_EQ(ReadVfSettings(&record, &code), kOcStatusOk);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(record.VfSettings.MaxOcRatio, 0x2C);
    EXPECT_EQ(record.VfSettings.VoltageTarget, 1000);
    EXPECT_EQ(record.VfSettings.VoltageTargetMode, 1);
    EXPECT_EQ(record.VfSettings.VoltageOffset, -50);
    EXPECT_EQ(record.DomainId, 2);
    EXPECT_EQ(Mailbox(board).Log().Records()[0].param1, 2u);
}

TEST(FivrRecords, FailedReadLeavesTheRecordAsPassed)
{
    sim::Board &board = StartBoard(R"("ocMailbox": {"completionCodes": [{"command": "0x10", "code": 2}]})");
    VfItem record = VfItemOf(VoltageDomain::kCores);
    // A ratio set beforehand shows whether the failed read, which still returns status 0,
    // overwrote the record.
    record.VfSettings.MaxOcRatio = 77;
    uint32_t code = 0;
    EXPECT_EQ(ReadVfSettings(&record, &code), kOcStatusOk);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(record.VfSettings.MaxOcRatio, 77);
    // Domain 3 is one the simulated mailbox answers with its invalid-domain code, so this read
    // fails without an injected code. The limit of 9 plays the same part as the 77 above.
    OcCapability capability{
        .RatioLimit = 9, .RatioSettable = 0, .VoltageSettable = 0, .OffsetSettable = 0, .DomainId = 3};
    code = 0;
    EXPECT_EQ(ReadOcCapability(&capability, &code), kOcStatusOk);
    EXPECT_EQ(code, sim::OcMailbox::kInvalidDomain);
    EXPECT_EQ(capability.RatioLimit, 9);
    ExpectBoardClean(board);
}

TEST(FivrRecords, WriteVfSettingsPacksTheRecordAndRefusesWhatDoesNotFit)
{
    sim::Board &board = StartBoard();
    VfItem record = VfItemOf(VoltageDomain::kRing);
    record.VfSettings = {
        .MaxOcRatio = 0x30, .VoltageTargetMode = 1, .VoltageTarget = 1200, .VoltageOffset = -50};
    uint32_t code = 0xAA;
    EXPECT_EQ(WriteVfSettings(record, &code), kOcStatusOk);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(Mailbox(board).Settings(2), 0x30u | 1229u << 8 | 1u << 20 | 0x7CDu << 21);

    // Each record has one field that does not fit, the others being valid: mode 2 needs a second
    // bit, 4000 mV is 4096 units, +1000 mV is 1024 units and -1001 mV is -1025 units. The last
    // three are the first values past their ranges.
    const VfSettings refused[] = {
        {.MaxOcRatio = 0x30, .VoltageTargetMode = 2, .VoltageTarget = 0, .VoltageOffset = 0},
        {.MaxOcRatio = 0x30, .VoltageTargetMode = 0, .VoltageTarget = 4000, .VoltageOffset = 0},
        {.MaxOcRatio = 0x30, .VoltageTargetMode = 0, .VoltageTarget = 0, .VoltageOffset = 1000},
        {.MaxOcRatio = 0x30, .VoltageTargetMode = 0, .VoltageTarget = 0, .VoltageOffset = -1001},
    };
    // Drops the records of the successful write above, so that the empty log at the end speaks for
    // the refused ones alone.
    board.Log().Clear();
    for (const VfSettings &settings : refused) {
        record.VfSettings = settings;
        code = 0xAA;
        EXPECT_EQ(WriteVfSettings(record, &code), kOcStatusDoesNotFit);
        EXPECT_EQ(code, 0xAAu);
    }
    EXPECT_TRUE(board.Log().Records().empty()) << "nothing sent";
}

TEST(FivrRecords, FivrConfigCarriesOnlyBitsTwoAndThree)
{
    sim::Board &board = StartBoard(R"("ocMailbox": {"fivr": "0xFFFFFFFF"})");
    FivrConfig config{};
    uint32_t code = 0xAA;
    EXPECT_EQ(GetFivrConfig(&config, &code), kOcStatusOk);
    EXPECT_EQ(config.FivrBit2, 1);
    EXPECT_EQ(config.FivrBit3, 1);
    EXPECT_EQ(SetFivrConfig(config, &code), kOcStatusOk);
    // The device started with all bits set and now holds 0xC. The write sends a word built from
    // the two flags alone, so it clears the other bits instead of keeping them.
    EXPECT_EQ(Mailbox(board).Fivr(), 0xCu);
    config.FivrBit3 = 0;
    EXPECT_EQ(SetFivrConfig(config, &code), kOcStatusOk);
    EXPECT_EQ(Mailbox(board).Fivr(), 0x4u);

    // A flag other than 0 or 1 does not fit its bit: nothing is sent.
    board.Log().Clear();
    for (const FivrConfig refused :
         {FivrConfig{.FivrBit2 = 2, .FivrBit3 = 0}, FivrConfig{.FivrBit2 = 0, .FivrBit3 = 0xFF}}) {
        code = 0xAA;
        EXPECT_EQ(SetFivrConfig(refused, &code), kOcStatusDoesNotFit);
        EXPECT_EQ(code, 0xAAu);
    }
    EXPECT_TRUE(board.Log().Records().empty()) << "no command, not even an all-zero one";
    EXPECT_EQ(Mailbox(board).Fivr(), 0x4u);
}

TEST(FivrRecords, RequestsOfOtherCommandsAreAllZero)
{
    const VfItem record = VfItemOf(VoltageDomain::kL2);
    // The builder knows only the commands that belong to the record it is given. For others it
    // returns zeros and no error, so a caller has to recognise the empty request before sending
    // it.
    const OcMailboxRequest other = BuildOcMailboxRequest(record, OcCommand::kReadBaseClock);
    EXPECT_EQ(other.data, 0u);
    EXPECT_EQ(other.interfaceWord, 0u);
    const OcMailboxRequest read = BuildOcMailboxRequest(record, OcCommand::kReadVfSettings);
    // Domain 5 stands above the command byte: 5 << 8 | 0x10 = 0x510. The run bit is not part of
    // the built word.
    EXPECT_EQ(read.interfaceWord, 0x510u);
    const OcCapability capability{
        .RatioLimit = 0, .RatioSettable = 0, .VoltageSettable = 0, .OffsetSettable = 0, .DomainId = 1};
    // Domain 1 and command 0x01 give 0x101. The capability's other fields are outputs of the read
    // and do not enter the request.
    EXPECT_EQ(BuildOcMailboxRequest(capability, OcCommand::kReadCapability).interfaceWord, 0x101u);
    EXPECT_EQ(BuildOcMailboxRequest(capability, OcCommand::kReadFivrConfig).interfaceWord, 0u);
}

} // namespace
