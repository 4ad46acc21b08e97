// The variable mailbox driven as the product drives it: the request block
// written into the "RAMB" buffer through a mapping, 0x90 written to the SMI
// command port, the block read back.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/utf16.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/smi/smi_dispatcher.h"
#include "sim/devices/variables/variable_store.h"
#include "sim/tests/temp_folder.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace variable_mailbox_test {

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Block = std::array<std::uint8_t, 272>;

constexpr std::uint32_t kRead = 0x80000006;
constexpr std::uint32_t kWrite = 0x80000007;
const char *const kCpuSetupGuid = "B08F97FF-E6E8-4193-A997-5E9E9B0ADB32";

// Stores the value low byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(Block &block, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The top byte is cast before the shift because a uint8_t promotes to signed int, where a byte of
// 0x80 or more shifted by 24 would reach the sign bit.
std::uint32_t Get32(const Block &block, std::size_t at)
{
    return block[at] | block[at + 1] << 8 | block[at + 2] << 16 |
           static_cast<std::uint32_t>(block[at + 3]) << 24;
}

// Lays out the 272-byte block: offset, size, value and command as four words, the GUID at 16, and
// the UTF-16 name from 32 to the end. The block starts zeroed, so a name of up to 119 characters
// is terminated by the bytes left over; one of 120 fills the area and has no terminator, which the
// UnterminatedName case relies on.
Block Request(std::uint32_t command, const std::u16string &name, const char *guid, std::uint32_t offset,
              std::uint32_t size, std::uint32_t value)
{
    Block block{};
    Put32(block, 0, offset);
    Put32(block, 4, size);
    Put32(block, 8, value);
    Put32(block, 12, command);
    const sim::Guid parsed = sim::Guid::Of(guid);
    std::copy(parsed.bytes.begin(), parsed.bytes.end(), block.begin() + 16);
    // The limit of 120 keeps the writes inside the block: the last character lands in bytes 270
    // and 271.
    for (std::size_t i = 0; i < name.size() && i < 120; ++i) {
        block[32 + 2 * i] = static_cast<std::uint8_t>(name[i]);
        block[33 + 2 * i] = static_cast<std::uint8_t>(name[i] >> 8);
    }
    return block;
}

class VariableMailboxTest : public BoardTest {
protected:
    sim::VariableMailbox &Mailbox() { return TheBoard().Get<sim::VariableMailbox>(); }

    // One exchange; the block as the buffer holds it afterwards.
    Block Exchange(const Block &request, bool withRegisters = false)
    {
        const std::uint32_t buffer = Mailbox().Buffer();
        uintptr_t handle = 0;
        auto *bytes = static_cast<std::uint8_t *>(MapPhysToLin(buffer, 0x10000, &handle));
        EXPECT_NE(bytes, nullptr);
        std::memcpy(bytes, request.data(), request.size());
        // The request is written and the mapping closed before the port write, because the handler
        // works on the buffer during that call. The answer is then read from board memory, not
        // through the mapping.
        UnmapPhysicalMemory(handle, bytes);
        if (withRegisters) {
            // Word 4 carries the buffer address. The other words are distinct small numbers, so an
            // address taken from the wrong word would not match the buffer.
            SetPortValReg(0xB2, 0x90, 1, HwaccRegisterImage{{1, 2, 3, 4, buffer, 6, 7}});
        } else {
            SetPortVal(0xB2, 0x90, 1);
        }
        Block answer{};
        TheBoard().Memory().Read(buffer, std::span<std::uint8_t>(answer));
        return answer;
    }
};

TEST_F(VariableMailboxTest, ReadAnswersInTheValueFieldAndTheTransactionHoldsTheRequest)
{
    const Block request = Request(kRead, u"CpuSetup", kCpuSetupGuid, 10, 1, 0);
    const Block answer = Exchange(request);
    EXPECT_EQ(Get32(answer, 8), 1u) << "SpeedStep is enabled on the default board";

    ASSERT_EQ(Mailbox().Log().Records().size(), 1u);
    const sim::MailboxTransaction &transaction = Mailbox().Log().Records()[0];
    // The request carried 0 in its value field and the answer 1, so equality here shows that the
    // log copied the block before the answer was filled in.
    EXPECT_EQ(transaction.request, request) << "the block exactly as it was written";
    EXPECT_EQ(transaction.command, kRead);
    EXPECT_EQ(transaction.name, u"CpuSetup");
    EXPECT_EQ(transaction.guid, sim::Guid::Of(kCpuSetupGuid));
    EXPECT_EQ(transaction.offset, 10u);
    EXPECT_EQ(transaction.size, 1u);
    EXPECT_EQ(transaction.value, 1u);
    EXPECT_EQ(transaction.outcome, sim::MailboxOutcome::kRead);

    const auto &smi = TheBoard().Get<sim::SmiDispatcher>().Log().Records();
    // One port write has to produce exactly one SMI record, and the index below depends on it.
    ASSERT_EQ(smi.size(), 1u);
    EXPECT_EQ(smi[0].command, 0x90);
    EXPECT_EQ(smi[0].handler, "variable mailbox");
}

TEST_F(VariableMailboxTest, WritesStoreTheLowBytesOfTheValueLittleEndian)
{
    // Each case writes the same value with a different size; stored is always read back as four
    // bytes, so bytes beyond the size show up if they were touched.
    struct Case {
        std::uint32_t offset, size, value;
        std::uint64_t stored; // the 4 bytes at offset afterwards
    };
    // Offset 200 is an undocumented part of CpuSetup, zero on the default board.
    const Case cases[] = {
        {200, 1, 0x12345678, 0x00000078},
        {200, 2, 0x12345678, 0x00005678},
        {200, 4, 0x12345678, 0x12345678},
    };
    auto &store = TheBoard().Get<sim::VariableStore>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        // Clears all four bytes before each case; otherwise the bytes left by the previous,
        // possibly different, write could hide or fake a result.
        ASSERT_TRUE(store.WriteField(u"CpuSetup", sim::Guid::Of(kCpuSetupGuid), 200, 4, 0));
        const Block answer = Exchange(Request(kWrite, u"CpuSetup", kCpuSetupGuid, c.offset, c.size, c.value));
        EXPECT_EQ(Get32(answer, 8), c.value) << "a write leaves the value field as it was";
        EXPECT_EQ(store.ReadField(u"CpuSetup", sim::Guid::Of(kCpuSetupGuid), 200, 4), c.stored);
        // Reading back gives only the bytes of the field, so the expected value is masked: size 2
        // gives (1 << 16) - 1 = 0xFFFF and thus 0x5678. Size 4 has its own branch because shifting
        // a 32-bit value by 32 is undefined.
        EXPECT_EQ(Get32(Exchange(Request(kRead, u"CpuSetup", kCpuSetupGuid, c.offset, c.size, 0)), 8),
                  c.value & (c.size == 4 ? 0xFFFFFFFFu : (1u << (8 * c.size)) - 1));
    }
}

TEST_F(VariableMailboxTest, RegisterImageWriteDispatchesToTheSameHandler)
{
    const Block answer =
        Exchange(Request(kRead, u"CpuTempMaxLimit", "4034591C-48EA-4CDC-864F-E7CB61CFD0F2", 0, 1, 0),
                 /*withRegisters=*/true);
    EXPECT_EQ(Get32(answer, 8), 100u);
    const auto &smi = TheBoard().Get<sim::SmiDispatcher>().Log().Records();
    ASSERT_EQ(smi.size(), 1u);
    // Stops the test if no register image was recorded, since the next line dereferences it.
    ASSERT_TRUE(smi[0].registers);
    EXPECT_EQ(smi[0].registers->word[4], Mailbox().Buffer());
}

// One refused request and the outcome it must be logged with. The name becomes part of the
// generated test name, so it has to be unique and made of letters and digits.
struct Refused {
    const char *name;
    Block request;
    sim::MailboxOutcome outcome;
};

// Gives a name of an exact length, for the two cases on either side of the terminator limit.
std::u16string Characters(std::size_t count)
{
    return std::u16string(count, u'N');
}

class RefusedRequestTest : public VariableMailboxTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedRequestTest, LeavesTheValueFieldAndTheStoreAsTheyWereAndSaysWhy)
{
    // A copy, because the parameter is const and the value field is about to change.
    Block request = GetParam().request;
    // The requests in the table carry 0 here; a distinctive pattern makes an overwritten value
    // field visible, even one overwritten with zero.
    Put32(request, 8, 0xA5A5A5A5);
    // Copies the variable's bytes instead of keeping a pointer to them, so a change made by the
    // request cannot alter the reference as well.
    const auto before =
        TheBoard().Get<sim::VariableStore>().Find(u"CpuSetup", sim::Guid::Of(kCpuSetupGuid))->data;
    const Block answer = Exchange(request);
    EXPECT_EQ(Get32(answer, 8), 0xA5A5A5A5u);
    EXPECT_EQ(answer, request) << "nothing in the block changed";
    EXPECT_EQ(TheBoard().Get<sim::VariableStore>().Find(u"CpuSetup", sim::Guid::Of(kCpuSetupGuid))->data,
              before);
    ASSERT_EQ(Mailbox().Log().Records().size(), 1u);
    EXPECT_EQ(Mailbox().Log().Records()[0].outcome, GetParam().outcome);
    const auto errors = TheBoard().TakeErrors();
    ASSERT_EQ(errors.size(), 1u) << "a refused request is an error in strict mode";
    EXPECT_THAT(errors[0], HasSubstr(std::string(sim::MailboxOutcomeName(GetParam().outcome))));
}

// CpuSetup ends at offset 1024: offset 1024 is already outside, and 1022 + 4 = 1026 runs past it.
// 0xFFFFFFFF + 2 would wrap to 1 in 32 bits, so the case catches a range check that adds without
// care for overflow. Names are matched with case, so "cpusetup" is unknown. The size cases use the
// valid offset 10, leaving the size as the only fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRequestTest,
    ::testing::Values(Refused{"UnknownName", Request(kWrite, u"CpuSetupX", kCpuSetupGuid, 10, 1, 0),
                              sim::MailboxOutcome::kUnknownVariable},
                      Refused{"OtherGuid",
                              Request(kWrite, u"CpuSetup", "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9", 10, 1, 0),
                              sim::MailboxOutcome::kUnknownVariable},
                      Refused{"ReadOfUnknownName", Request(kRead, u"cpusetup", kCpuSetupGuid, 10, 1, 0),
                              sim::MailboxOutcome::kUnknownVariable},
                      Refused{"OffsetAtTheEnd", Request(kWrite, u"CpuSetup", kCpuSetupGuid, 1024, 1, 0),
                              sim::MailboxOutcome::kBadOffset},
                      Refused{"FieldRunsPastTheEnd", Request(kRead, u"CpuSetup", kCpuSetupGuid, 1022, 4, 0),
                              sim::MailboxOutcome::kBadOffset},
                      Refused{"HugeOffset", Request(kWrite, u"CpuSetup", kCpuSetupGuid, 0xFFFFFFFF, 2, 0),
                              sim::MailboxOutcome::kBadOffset},
                      Refused{"SizeThree", Request(kWrite, u"CpuSetup", kCpuSetupGuid, 10, 3, 0),
                              sim::MailboxOutcome::kBadSize},
                      Refused{"SizeZero", Request(kRead, u"CpuSetup", kCpuSetupGuid, 10, 0, 0),
                              sim::MailboxOutcome::kBadSize},
                      Refused{"SizeEight", Request(kWrite, u"CpuSetup", kCpuSetupGuid, 10, 8, 0),
                              sim::MailboxOutcome::kBadSize},
                      Refused{"OtherCommand", Request(0x80000008, u"CpuSetup", kCpuSetupGuid, 10, 1, 0),
                              sim::MailboxOutcome::kUnknownCommand},
                      Refused{"UnterminatedName", Request(kWrite, Characters(120), kCpuSetupGuid, 10, 1, 0),
                              sim::MailboxOutcome::kUnterminatedName},
                      // 119 characters and the NUL fill the name area: a proper (if unknown) name.
                      Refused{"LongestName", Request(kWrite, Characters(119), kCpuSetupGuid, 10, 1, 0),
                              sim::MailboxOutcome::kUnknownVariable}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(VariableMailboxTest, IgnoredRequestsDoNothingForTheirWindow)
{
    // Covers the first request only, so the same block sent twice is ignored once and then
    // answered.
    Mailbox().Faults().IgnoreRequests(sim::CallWindow::At(1));
    Block request = Request(kRead, u"CpuSetup", kCpuSetupGuid, 10, 1, 0);
    // A marker that differs from the stored 1, so an untouched field and a real answer can be told
    // apart.
    Put32(request, 8, 0x77);
    EXPECT_EQ(Get32(Exchange(request), 8), 0x77u);
    EXPECT_EQ(Get32(Exchange(request), 8), 1u);
    ASSERT_EQ(Mailbox().Log().Records().size(), 2u);
    EXPECT_EQ(Mailbox().Log().Records()[0].outcome, sim::MailboxOutcome::kIgnored);
    EXPECT_EQ(Mailbox().Log().Records()[1].outcome, sim::MailboxOutcome::kRead);
}

TEST_F(VariableMailboxTest, WrittenFieldsReachTheStateFolderThroughTheMailbox)
{
    TempFolder folder;
    // The temporary folder exists already, but its "state" subfolder does not; the board creates
    // it at the first store, not when it is configured.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path() / "state");
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "state")) << "nothing stored yet";
    // Writes 0 over the default of 1, so the value read after the next Configure can only come
    // from the folder.
    Exchange(Request(kWrite, u"CpuSetup", kCpuSetupGuid, 10, 1, 0));
    EXPECT_THAT(TheBoard().Notices(),
                ElementsAre("created state folder " + (folder.Path() / "state").string()));

    TheBoard().Configure(sim::DefaultProfile(), folder.Path() / "state");
    // Passes 0xFF in the value field so that the 0 in the answer cannot be a leftover of the
    // request.
    EXPECT_EQ(Get32(Exchange(Request(kRead, u"CpuSetup", kCpuSetupGuid, 10, 1, 0xFF)), 8), 0u);
    EXPECT_TRUE(TheBoard().Notices().empty()) << "the folder exists now";
}

TEST_F(VariableMailboxTest, AStoreThatFailsUnderTheCallerIsABoardErrorNotAnException)
{
    TempFolder folder;
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    // Makes the next state write fail, which is the one caused by the mailbox write below. The
    // failure has to surface as a board error, because the caller only sees a port write.
    TheBoard().State().InterruptNextWriteAfter(10);
    EXPECT_NO_THROW(Exchange(Request(kWrite, u"CpuSetup", kCpuSetupGuid, 10, 1, 0)));
    const auto errors = TheBoard().TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("SetPortVal failed: state write of variable/"));
    // The failed request asked for 0, so reading 1 shows that the old value is still in force.
    EXPECT_EQ(Get32(Exchange(Request(kRead, u"CpuSetup", kCpuSetupGuid, 10, 1, 0)), 8), 1u)
        << "the field kept its value";
}

} // namespace

} // namespace variable_mailbox_test
