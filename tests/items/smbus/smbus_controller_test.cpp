// The SMBus host controller operations against the simulated controller:
// the port sequence of a transaction byte for byte, what the device took
// and answered, and how the claim, a device error, a held or stuck
// controller and a missing controller end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chips/smbus_controller.h"
#include "chips/smbus_device.h"
#include "sim/devices/smbus/smbus_controller.h"
#include "tests/support/board_scenario.h"

namespace {

// Offsets from this base follow the host controller's register layout: +0 status, +2 control, +3
// command, +4 device address, +5 onwards data, +0x0D auxiliary control.
constexpr uint32_t kBase = 0xEFA0; // the built-in board's

// One port access as the board logged it. The defaulted equality compares direction, port and
// value, so comparing two vectors of steps also checks their order and their number.
struct PortStep {
    bool write;
    uint32_t port;
    uint32_t value;
    bool operator==(const PortStep &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PortStep; without it a failed comparison prints raw bytes.
void PrintTo(const PortStep &s, std::ostream *out)
{
    *out << (s.write ? "out " : "in ") << std::hex << "0x" << s.port << " = 0x" << s.value;
}

// Reduces the board's log to port reads and writes, leaving out other records such as mappings, so
// that a test can state a transaction as a plain list.
std::vector<PortStep> PortSteps(sim::Board &board)
{
    std::vector<PortStep> steps;
    for (const sim::AccessRecord &r :
         board.Log().Select({sim::AccessKind::kPortRead, sim::AccessKind::kPortWrite}))
        steps.push_back({r.kind == sim::AccessKind::kPortWrite, uint32_t(r.address), uint32_t(r.value)});
    return steps;
}

sim::SmbusController &Controller(sim::Board &board)
{
    return board.Get<sim::SmbusController>();
}

// A fresh board; the module's cached base forgotten.
sim::Board &Fresh(const std::string &sections = "")
{
    // This global outlives a test within the process. A base left by the test before would hide
    // the lookup that the SmbusBase tests count.
    SmbusIoBase = 0;
    sim::Board &board = StartBoard(sections);
    return board;
}

sim::Board &FreshWithBaseFound()
{
    sim::Board &board = Fresh();
    EXPECT_NE(FindSmbusBase(), 0);
    // The base is set by hand so that the transaction under test has no lookup to do. Clearing the
    // log afterwards drops the accesses of the two lookups, and PortSteps then begins with the
    // first status read of the claim.
    SmbusIoBase = FindSmbusBase();
    board.Log().Clear();
    return board;
}

// Claim, clear, command, address, [data], control, control + start.
std::vector<PortStep> Opening(uint8_t command, uint8_t addressByte, std::vector<uint8_t> data,
                              uint8_t control)
{
    // Bit 0x40 of the status is the in-use flag, which a read sets: the first read gives 0x00, so
    // the controller was free and is now ours, and the second shows our own claim as 0x40. Status
    // bits are cleared by writing ones, hence 0xBF, which is every bit but 0x40: stale results go
    // and the claim stays.
    std::vector<PortStep> s = {
        {false, kBase, 0x00},       {false, kBase, 0x40},           {true, kBase, 0xBF},
        {true, kBase + 3, command}, {true, kBase + 4, addressByte},
    };
    // Data bytes go to consecutive ports from +5. A read passes an empty vector, so the control
    // write follows the address directly.
    for (size_t i = 0; i < data.size(); ++i)
        s.push_back({true, uint32_t(kBase + 5 + i), data[i]});
    s.push_back({true, kBase + 2, control});
    // Bit 0x40 of the control register starts the transaction, so it comes last, once command,
    // address and data are in place. For a byte transfer the two writes are 0x08 and 0x48.
    s.push_back({true, kBase + 2, uint32_t(control | 0x40)});
    return s;
}

// Three busy polls, then done; each poll paced by a read of port 0xED.
void AppendCompletion(std::vector<PortStep> &s)
{
    for (int i = 0; i < 3; ++i) {
        s.push_back({false, 0xED, 0xFF});
        // 0x41 is the in-use flag 0x40 with the busy bit 0x01. The last poll's 0x42 has the
        // completion bit 0x02 in its place, which ends the polling.
        s.push_back({false, kBase, 0x41});
    }
    s.push_back({false, 0xED, 0xFF});
    s.push_back({false, kBase, 0x42});
}

// The five steps that end a transaction, whether it succeeded or not. The status passed in
// includes the in-use bit, as in 0x42 for success and 0x44 for a device error.
void AppendFinishAndRelease(std::vector<PortStep> &s, uint8_t finishStatus)
{
    s.push_back({false, kBase, finishStatus});
    s.push_back({true, kBase, 0xBF});
    s.push_back({false, kBase + 0x0D, 0x00});
    s.push_back({true, kBase + 0x0D, 0x00});
    // Writing a one to the in-use bit gives up the claim. It has to be the last step, because from
    // here on another party may take the controller, and its registers must no longer be touched.
    s.push_back({true, kBase, 0x40});
}

TEST(SmbusTransaction, ByteReadRunsTheDocumentedSequenceAndAnswersTheRegister)
{
    sim::Board &board = FreshWithBaseFound();
    Controller(board).DeviceAt(0x48)->Set(0x29, 0x5A);
    EXPECT_EQ(SmbusReadByte(0x48, 0x29), 0x5A);

    // 0x91 is the device address 0x48 shifted left by one with the read bit set: 0x90 + 1. Control
    // 0x08 selects the byte data protocol.
    std::vector<PortStep> expected = Opening(0x29, 0x91, {}, 0x08);
    AppendCompletion(expected);
    // The data register is read after completion but before the status is cleared and the claim
    // dropped; later, another party's transaction could have overwritten it.
    expected.push_back({false, kBase + 5, 0x5A});
    AppendFinishAndRelease(expected, 0x42);
    EXPECT_EQ(PortSteps(board), expected);

    const std::vector<sim::SmbusRecord> starts = Controller(board).Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].addressByte, 0x91);
    EXPECT_EQ(starts[0].command, 0x29);
    EXPECT_EQ(starts[0].control, 0x08);
    EXPECT_FALSE(starts[0].pec);
    EXPECT_FALSE(Controller(board).CallerOwnsInUse());
    ExpectBoardClean(board);
}

TEST(SmbusTransaction, ByteWriteReachesTheRegister)
{
    sim::Board &board = FreshWithBaseFound();
    EXPECT_EQ(SmbusWriteByte(0x20, 0x1D, 0x12), kStatusSuccess);

    // The address byte is 0x20 shifted left, 0x40, with bit 0 clear for a write. The byte to write
    // is loaded before the start, and nothing is read back from the data port.
    std::vector<PortStep> expected = Opening(0x1D, 0x40, {0x12}, 0x08);
    AppendCompletion(expected);
    AppendFinishAndRelease(expected, 0x42);
    EXPECT_EQ(PortSteps(board), expected);
    EXPECT_EQ(Controller(board).DeviceAt(0x20)->Get(0x1D), 0x12u);
    ExpectBoardClean(board);
}

TEST(SmbusTransaction, ADeviceThatDoesNotAnswerReadsAsZeroAndTheControllerIsReleased)
{
    sim::Board &board = FreshWithBaseFound();
    // A preset other than zero shows that a failed read stores a zero and does not just leave the
    // caller's variable alone.
    uint8_t value = 0xEE;
    EXPECT_FALSE(SmbusTryReadByte(0x33, 0x01, &value));
    EXPECT_EQ(value, 0);
    // SmbusReadByte returns the value alone, so a failure looks like a register that holds zero.
    // Callers that must tell them apart need SmbusTryReadByte.
    EXPECT_EQ(SmbusReadByte(0x33, 0x01), 0);
    EXPECT_EQ(SmbusWriteByte(0x33, 0x01, 7), kStatusDeviceError);

    std::vector<PortStep> expected = Opening(0x01, 0x67, {}, 0x08);
    for (int i = 0; i < 3; ++i) {
        expected.push_back({false, 0xED, 0xFF});
        expected.push_back({false, kBase, 0x41});
    }
    expected.push_back({false, 0xED, 0xFF});
    // 0x44 is the in-use flag with the device error bit 0x04, which ends the polling just as
    // completion does.
    expected.push_back({false, kBase, 0x44});
    AppendFinishAndRelease(expected, 0x44);
    const std::vector<PortStep> steps = PortSteps(board);
    ASSERT_GE(steps.size(), expected.size());
    // The log holds all three transactions, so only its beginning is compared, with the steps of
    // the first read.
    EXPECT_EQ(std::vector<PortStep>(steps.begin(), steps.begin() + long(expected.size())), expected);
    // Three calls give three device errors, so a transaction that fails this way is not tried
    // again.
    EXPECT_EQ(Controller(board)
                  .Log()
                  .Select([](const sim::SmbusRecord &r) { return r.event == sim::SmbusEvent::kDeviceError; })
                  .size(),
              3u);
    EXPECT_FALSE(Controller(board).CallerOwnsInUse());
    ExpectBoardClean(board);
}

// The finish status is the in-use flag 0x40 plus an error bit: 0x08 for a bus error gives 0x48,
// 0x10 for a failed transaction gives 0x50. The stuck case also ends with 0x50, because killing a
// transaction sets the failed bit.
struct FaultCase {
    const char *what;
    sim::SmbusFault fault;
    uint8_t finishStatus;
};

TEST(SmbusTransaction, BusErrorFailedAndAStuckTransactionFailAndLeaveTheControllerStoppedAndReleased)
{
    const FaultCase cases[] = {
        {"bus error", sim::SmbusFault::kBusError, 0x48},
        {"failed", sim::SmbusFault::kFailed, 0x50},
        {"stuck", sim::SmbusFault::kStuck, 0x50},
    };
    for (const FaultCase &c : cases) {
        sim::Board &board = FreshWithBaseFound();
        Controller(board).DeviceAt(0x48)->Set(0x29, 0x5A);
        Controller(board).InjectFault(c.fault);
        uint8_t value = 0xEE;
        EXPECT_FALSE(SmbusTryReadByte(0x48, 0x29, &value)) << c.what;
        EXPECT_EQ(value, 0) << c.what;
        EXPECT_FALSE(Controller(board).Busy()) << c.what;
        EXPECT_FALSE(Controller(board).CallerOwnsInUse()) << c.what;
        const std::vector<PortStep> steps = PortSteps(board);
        ASSERT_GE(steps.size(), 5u);
        // The polls before the end differ from fault to fault, so only the last five steps are
        // compared, the number AppendFinishAndRelease adds.
        const std::vector<PortStep> tail(steps.end() - 5, steps.end());
        std::vector<PortStep> expected;
        AppendFinishAndRelease(expected, c.finishStatus);
        EXPECT_EQ(tail, expected) << c.what;
        const bool killed =
            !Controller(board)
                 .Log()
                 .Select([](const sim::SmbusRecord &r) { return r.event == sim::SmbusEvent::kKill; })
                 .empty();
        // The kill is kept for a transaction that never ends by itself; an error bit that the
        // controller reports is enough to stop polling.
        EXPECT_EQ(killed, c.fault == sim::SmbusFault::kStuck) << c.what;
        if (c.fault == sim::SmbusFault::kStuck) {
            // Every paced poll ran before the kill.
            EXPECT_EQ(board.Log().Port(0xED).size(), size_t(smbus::kCompletionPolls)) << c.what;
        }
        ExpectBoardClean(board);
    }
}

TEST(SmbusClaim, WaitsForTheOtherPartyAndThenGoesAhead)
{
    sim::Board &board = FreshWithBaseFound();
    Controller(board).DeviceAt(0x48)->Set(0x29, 0x5A);
    Controller(board).HoldInUseFor(50);
    const uint64_t start = board.Clock().Now();
    EXPECT_EQ(SmbusReadByte(0x48, 0x29), 0x5A);
    EXPECT_GE(board.Clock().Now() - start, 50u);
    // The upper bound shows that the claim is noticed soon after the release at 50 and that the
    // wait does not run to its limit of about 1000.
    EXPECT_LT(board.Clock().Now() - start, 200u);
    const auto events = Controller(board).Log().Records();
    ASSERT_GE(events.size(), 3u);
    // The other party's release has to come directly before our claim; a claim record ahead of it
    // would mean that the in-use flag was ignored.
    EXPECT_EQ(events[1].event, sim::SmbusEvent::kPartyRelease);
    EXPECT_EQ(events[2].event, sim::SmbusEvent::kClaim);
    ExpectBoardClean(board);
}

TEST(SmbusClaim, HeldForGoodTheTransactionFailsWithoutTouchingTheOtherPartysClaim)
{
    sim::Board &board = FreshWithBaseFound();
    Controller(board).DeviceAt(0x48)->Set(0x29, 0x5A);
    // A hold of 0 has no end, unlike the 50 in the test above.
    Controller(board).HoldInUseFor(0);
    const uint64_t start = board.Clock().Now();
    EXPECT_EQ(SmbusReadByte(0x48, 0x29), 0);
    EXPECT_GE(board.Clock().Now() - start, 1000u);
    EXPECT_LT(board.Clock().Now() - start, 5000u) << "1000 waits of a little over 1 ms";
    EXPECT_EQ(SmbusWriteByte(0x48, 0x29, 1), kStatusDeviceError);
    // Covers the read and the write together. Not even the release may run after a failed claim,
    // since writing 0x40 to the status would clear the other party's flag. Port 0xED is absent
    // too: the wait for the claim is not paced by port reads as the completion polls are.
    for (const PortStep &s : PortSteps(board)) {
        EXPECT_FALSE(s.write) << "the controller was written while another party held it";
        EXPECT_EQ(s.port, kBase);
    }
    EXPECT_TRUE(Controller(board).PartyOwnsInUse());
    EXPECT_TRUE(Controller(board).Starts().empty());
    ExpectBoardClean(board);
}

TEST(SmbusBase, IsTheConfigurationWordsIoBaseAndIsLookedUpOnce)
{
    // Starts without a base, so the first read has to find and store it by itself.
    sim::Board &board = Fresh();
    EXPECT_EQ(SmbusReadByte(0x48, 0x29), 0x10);
    EXPECT_EQ(SmbusIoBase, kBase);
    const size_t maps = board.Log().Select({sim::AccessKind::kMap}).size();
    EXPECT_GE(maps, 1u);
    // Reading the same register again must add no mapping, because the lookup maps memory and a
    // transaction does not.
    EXPECT_EQ(SmbusReadByte(0x48, 0x29), 0x10);
    EXPECT_EQ(board.Log().Select({sim::AccessKind::kMap}).size(), maps) << "the base is cached";
    ExpectBoardClean(board);
}

TEST(SmbusBase, WithoutTheControllerFunctionNoPortIsTouchedAndTheLookupIsRepeated)
{
    sim::Board &board = Fresh(R"("pci": {"smbus": null})");
    EXPECT_EQ(FindSmbusBase(), 0);
    // Drops the mapping made by the direct lookup above, so that the two counted below belong to
    // the read and the write, one each.
    board.Log().Clear();
    EXPECT_EQ(SmbusReadByte(0x48, 0x29), 0);
    EXPECT_EQ(SmbusWriteByte(0x48, 0x29, 1), kStatusDeviceError);
    EXPECT_TRUE(PortSteps(board).empty());
    EXPECT_EQ(board.Log().Select({sim::AccessKind::kMap}).size(), 2u) << "looked up again while unset";
    // Zero stands for "not found yet". As it is never taken as a result to keep, each later call
    // looks again.
    EXPECT_EQ(SmbusIoBase, 0);
    ExpectBoardClean(board);
}

TEST(SmbusExecute, RefusesUnknownOperationsAndZeroLengthsWithoutAPortAccess)
{
    sim::Board &board = FreshWithBaseFound();
    uint8_t buffer[4] = {};
    struct Case {
        uint32_t operation;
        uint32_t length;
        uint32_t status;
    };
    for (const Case &c : {Case{2, 1, kStatusNotServed}, Case{10, 1, kStatusNotServed},
                          Case{SMBUS_READ_BYTE, 0, kStatusInvalidParameter}}) {
        // The length is passed by pointer and can be changed by the call, so each case works on a
        // copy of its own.
        uint32_t length = c.length;
        EXPECT_EQ(SmbusExecute(0x48, 0x29, c.operation, false, &length, buffer), c.status) << c.operation;
    }
    EXPECT_TRUE(PortSteps(board).empty());
    ExpectBoardClean(board);
}

TEST(SmbusExecute, WordTransfersAndPacketErrorChecking)
{
    sim::Board &board = FreshWithBaseFound();
    uint8_t word[2] = {0x34, 0x12};
    uint32_t length = 2;
    EXPECT_EQ(SmbusExecute(0x10, 0x05, SMBUS_WRITE_WORD, true, &length, word), kStatusSuccess);
    // The low byte goes first: 0x34 lands in register 5 and 0x12 in register 6, which makes the
    // word 0x1234.
    EXPECT_EQ(Controller(board).DeviceAt(0x10)->Get(5), 0x34u);
    EXPECT_EQ(Controller(board).DeviceAt(0x10)->Get(6), 0x12u);
    const sim::SmbusRecord start = Controller(board).Starts().back();
    // 0x8C is the word data protocol 0x0C with the packet error checking bit 0x80.
    EXPECT_EQ(start.control, 0x8C);
    EXPECT_TRUE(start.pec);
    EXPECT_EQ(board.Log().Port(kBase + 0x0D).back().value, 0u) << "PEC append cleared at release";

    uint8_t back[2] = {};
    // Set again because the write before was given the same variable and may have changed it.
    length = 2;
    EXPECT_EQ(SmbusExecute(0x10, 0x05, SMBUS_READ_WORD, false, &length, back), kStatusSuccess);
    EXPECT_EQ(back[0], 0x34);
    EXPECT_EQ(back[1], 0x12);
    ExpectBoardClean(board);
}

TEST(SmbusExecute, BlockWriteIsCutTo32BytesAndHandsEachByteOver)
{
    sim::Board &board = FreshWithBaseFound();
    std::vector<uint8_t> bytes(40);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(0xA0 + i);
    uint32_t length = 40;
    EXPECT_EQ(SmbusExecute(0x15, 0x40, SMBUS_WRITE_BLOCK, false, &length, bytes.data()), kStatusSuccess);
    // The length comes back as what was sent, 32 of the 40 bytes asked for, the most an SMBus
    // block can carry.
    EXPECT_EQ(length, 32u);
    sim::RegisterFile &device = *Controller(board).DeviceAt(0x15);
    EXPECT_EQ(device.Get(0x40), 32u) << "the byte count";
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(device.Get(0x41 + i), 0xA0u + i) << i;
    // The 33rd source byte, 0xC0, would have landed in register 0x61; its zero shows that the cut
    // was made before sending.
    EXPECT_EQ(device.Get(0x41 + 32), 0u);
    const std::vector<sim::AccessRecord> block = board.Log().Port(0x406);
    // One access for the whole block of 32 bytes, not one for each byte.
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].value, 2u);
    EXPECT_EQ(Controller(board).Starts().back().control, 0x14);
    ExpectBoardClean(board);
}

// The device offers five bytes. Asking for 2 copies 2, asking for 5 copies 5, and asking for 32
// copies only the 5 there are, so the returned length is the smaller of the two counts.
TEST(SmbusExecute, BlockReadCopiesNoMoreThanAskedAndReportsWhatItCopied)
{
    struct Case {
        uint32_t asked;
        uint32_t copied;
    };
    for (const Case &c : {Case{2, 2}, Case{5, 5}, Case{32, 5}}) {
        sim::Board &board = FreshWithBaseFound();
        sim::RegisterFile &device = *Controller(board).DeviceAt(0x15);
        // The register at the command holds the byte count and the data follows from the next one:
        // 5 at 0x60, then 0x11 to 0x55 at 0x61 to 0x65.
        device.Set(0x60, 5);
        for (uint32_t i = 0; i < 5; ++i)
            device.Set(0x61 + i, 0x11 * (i + 1));
        std::vector<uint8_t> buffer(33, 0xEE);
        uint32_t length = c.asked;
        EXPECT_EQ(SmbusExecute(0x15, 0x60, SMBUS_READ_BLOCK, false, &length, buffer.data()), kStatusSuccess)
            << c.asked;
        EXPECT_EQ(length, c.copied) << c.asked;
        for (uint32_t i = 0; i < c.copied; ++i)
            EXPECT_EQ(buffer[i], 0x11 * (i + 1)) << c.asked << " byte " << i;
        // The byte just after the copied ones must keep its filler, which shows that the buffer is
        // not written past the reported length.
        EXPECT_EQ(buffer[c.copied], 0xEE) << c.asked;
        // When only 2 of the 5 bytes are wanted the controller must still come to rest, or the
        // next transaction would find it busy.
        EXPECT_FALSE(Controller(board).Busy());
        ExpectBoardClean(board);
    }
}

bool Killed(sim::Board &board)
{
    return !Controller(board)
                .Log()
                .Select([](const sim::SmbusRecord &r) { return r.event == sim::SmbusEvent::kKill; })
                .empty();
}

// Index of the last access matching step, or -1.
long LastIndexOf(const std::vector<PortStep> &steps, const PortStep &step)
{
    for (size_t i = steps.size(); i-- > 0;) {
        if (steps[i] == step)
            return long(i);
    }
    return -1;
}

TEST(SmbusExecute, BlockReadMarksTheLastByteBeforeAcknowledgingIt)
{
    sim::Board &board = FreshWithBaseFound();
    sim::RegisterFile &device = *Controller(board).DeviceAt(0x15);
    device.Set(0x60, 3);
    std::vector<uint8_t> buffer(32);
    uint32_t length = 32;
    ASSERT_EQ(SmbusExecute(0x15, 0x60, SMBUS_READ_BLOCK, false, &length, buffer.data()), kStatusSuccess);
    const std::vector<PortStep> steps = PortSteps(board);
    const long lastByte = LastIndexOf(steps, {true, kBase + 2, 0x34});
    const long lastAck = LastIndexOf(steps, {true, kBase, 0x80});
    ASSERT_GE(lastByte, 0) << "last byte + block written to control";
    EXPECT_EQ(lastAck, lastByte + 1) << "right before the last byte's acknowledgement";
    std::vector<PortStep> acks;
    for (const PortStep &step : steps) {
        if (step.write && step.port == kBase && step.value == 0x80)
            acks.push_back(step);
    }
    EXPECT_EQ(acks.size(), 3u) << "one acknowledgement a byte";
    ExpectBoardClean(board);
}

// A block transfer whose byte handshake fails: an error bit ends it at
// once; a byte done that never shows ends after the bounded wait with a
// kill, so the controller is released stopped.
TEST(SmbusExecute, ABlockTransferWhoseByteHandshakeFailsFailsStoppedAndReleased)
{
    struct Case {
        const char *what;
        uint32_t operation;
        sim::SmbusFault fault;
        bool killed;
    };
    const Case cases[] = {
        {"read, byte done stalls", SMBUS_READ_BLOCK, sim::SmbusFault::kByteDoneStall, true},
        {"write, byte done stalls", SMBUS_WRITE_BLOCK, sim::SmbusFault::kByteDoneStall, true},
        {"read, a byte fails", SMBUS_READ_BLOCK, sim::SmbusFault::kByteFailed, false},
        {"write, a byte fails", SMBUS_WRITE_BLOCK, sim::SmbusFault::kByteFailed, false},
    };
    for (const Case &c : cases) {
        sim::Board &board = FreshWithBaseFound();
        Controller(board).DeviceAt(0x15)->Set(0x60, 4);
        Controller(board).InjectFault(c.fault);
        std::vector<uint8_t> buffer = {1, 2, 3, 4};
        uint32_t length = 4;
        EXPECT_EQ(SmbusExecute(0x15, 0x60, c.operation, false, &length, buffer.data()), kStatusDeviceError)
            << c.what;
        EXPECT_EQ(Killed(board), c.killed) << c.what;
        EXPECT_FALSE(Controller(board).Busy()) << c.what;
        EXPECT_FALSE(Controller(board).CallerOwnsInUse()) << c.what;
        if (c.killed) {
            // The byte-done wait paces each of its polls with a write to 0xED.
            size_t pacingWrites = 0;
            for (const PortStep &step : PortSteps(board))
                pacingWrites += step.write && step.port == 0xED ? 1 : 0;
            EXPECT_EQ(pacingWrites, size_t(smbus::kByteDonePolls) + 1)
                << c.what << ": the first byte's, then the bound";
        }
        if (c.operation == SMBUS_WRITE_BLOCK) {
            EXPECT_EQ(Controller(board).DeviceAt(0x15)->Get(0x60), 4u) << c.what << ": nothing written";
        }
        ExpectBoardClean(board);
    }
}

TEST(SmbusDevice, ReadModifyWriteSkipsTheWriteWhenTheReadFailed)
{
    sim::Board &board = FreshWithBaseFound();
    Controller(board).DeviceAt(0x20)->Set(0x1D, 0xFF);
    EXPECT_TRUE(SmbusDevice(0x20).UpdateBits(0x1D, 0x77, 0x44));
    EXPECT_EQ(Controller(board).DeviceAt(0x20)->Get(0x1D), 0xCCu);

    board.Log().Clear();
    Controller(board).Log().Clear();
    EXPECT_FALSE(SmbusDevice(0x22).UpdateBits(0x1D, 0x77, 0x44));
    const std::vector<sim::SmbusRecord> starts = Controller(board).Starts();
    ASSERT_EQ(starts.size(), 1u) << "only the read";
    EXPECT_EQ(starts[0].addressByte, 0x45);
    ExpectBoardClean(board);
}

} // namespace
