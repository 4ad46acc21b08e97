// The firmware's variable service (SMI 0xEF) driven from the caller's
// side: a set-variable command in the buffers the "ANVM" descriptor
// announces (or in buffers the caller allocated), the answer in the
// command, and what the variable store holds afterwards.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/profile.h"
#include "sim/devices/variable_service/variable_service.h"
#include "sim/devices/variables/variable_store.h"
#include "sim/tests/temp_folder.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace variable_service_test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const sim::Guid kFtmGuid = sim::Guid::Of("4034591C-48EA-4CDC-864F-E7CB61CFD0F2");

// Physical addresses of the four areas a command uses. They are 32 bits wide because the command
// and request blocks store them as 32-bit words.
struct Buffers {
    std::uint32_t command, request, name, data;
};

// The two command words the service answers in. The low byte of word stays 0xEF until the command
// is handled. Byte 1 carries the command number on the way in and the status on the way out, so
// Status() means something only when Handled() is true: an ignored command 3 would show status 3.
struct Answer {
    std::uint32_t word;   // offset 0 afterwards
    std::uint32_t failed; // offset 24 afterwards
    bool Handled() const { return (word & 0xFF) != 0xEF; }
    std::uint8_t Status() const { return static_cast<std::uint8_t>(word >> 8); }
};

class VariableServiceTest : public BoardTest {
protected:
    sim::PhysicalMemory &Memory() { return TheBoard().Memory(); }
    sim::VariableService &Service() { return TheBoard().Get<sim::VariableService>(); }
    sim::VariableStore &Store() { return TheBoard().Get<sim::VariableStore>(); }

    // The buffers the descriptor announces.
    Buffers Announced()
    {
        const std::uint32_t descriptor = Service().Layout().descriptor;
        // The descriptor holds the addresses at offsets 8, 12, 16 and 20. They are read from
        // memory on each call, so they follow a board that has been configured again.
        return {Memory().Read32(descriptor + 8), Memory().Read32(descriptor + 12),
                Memory().Read32(descriptor + 16), Memory().Read32(descriptor + 20)};
    }

    // Plays the caller's part: name and data go into their buffers, the request block points to
    // both, the command block points to the request, and the SMI is raised last, when everything
    // is in place. The request holds the GUID at 0, then name address, attributes, data size and
    // data address from 16 on.
    Answer Set(const Buffers &at, const std::u16string &name, const sim::Guid &guid, std::uint32_t attributes,
               const Bytes &data, std::uint8_t command = 3)
    {
        Bytes nameBytes;
        for (char16_t c : name) {
            nameBytes.push_back(static_cast<std::uint8_t>(c));
            nameBytes.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        // Adds a two-byte terminator but stops at 512 bytes. 255 characters still fit with it; 256
        // fill the buffer completely and leave the name unterminated, as one of the refused cases
        // needs.
        nameBytes.resize(std::min<std::size_t>(nameBytes.size() + 2, 512), 0);
        Memory().Write(at.name, nameBytes);
        Memory().Write(at.data, data);
        Memory().Zero(at.request, 32);
        Memory().Write(at.request, guid.bytes);
        Memory().Write32(at.request + 16, at.name);
        Memory().Write32(at.request + 20, attributes);
        Memory().Write32(at.request + 24, static_cast<std::uint32_t>(data.size()));
        Memory().Write32(at.request + 28, at.data);
        // The same buffer serves several calls, so clearing it removes the status and the failure
        // word of the previous answer.
        Memory().Zero(at.command, 48);
        // Command number in byte 1 and 0xEF in byte 0: the default command 3 gives 0x3EF.
        Memory().Write32(at.command, std::uint32_t{command} << 8 | 0xEF);
        Memory().Write32(at.command + 4, at.request);
        HwaccRegisterImage registers{};
        // The service finds the command through this register word, which is why buffers other
        // than the announced ones work too.
        registers.word[4] = at.command;
        SetPortValReg(0xB2, 0xEF, 1, registers);
        return {Memory().Read32(at.command), Memory().Read32(at.command + 24)};
    }
};

TEST_F(VariableServiceTest, DescriptorAnnouncesTheFourBuffers)
{
    const Buffers at = Announced();
    EXPECT_EQ(Service().Layout().descriptor, 0x7FC80000u);
    EXPECT_EQ(at.command, 0x7FC81000u);
    EXPECT_EQ(at.request, 0x7FC82000u);
    EXPECT_EQ(at.name, 0x7FC83000u);
    EXPECT_EQ(at.data, 0x7FCA0000u);
}

TEST_F(VariableServiceTest, SetVariableStoresItAndAnswersHandled)
{
    const Answer answer = Set(Announced(), u"FTMActiveFlag", kFtmGuid, 7, {1});
    EXPECT_TRUE(answer.Handled());
    EXPECT_EQ(answer.Status(), 0);
    EXPECT_EQ(answer.failed & 1, 0u);
    EXPECT_EQ(Store().ReadField(u"FTMActiveFlag", kFtmGuid, 0, 1), 1u);
    const auto &record = Service().Log().Records().back();
    EXPECT_EQ(record.name, u"FTMActiveFlag");
    EXPECT_EQ(record.attributes, 7u);
    EXPECT_THAT(record.data, ElementsAre(1));

    // A new variable, and a longer one replacing it.
    Set(Announced(), u"Fresh", kFtmGuid, 3, {1, 2, 3});
    // 0x10000 bytes is the largest size the store takes; the refused cases try one byte more.
    Set(Announced(), u"Fresh", kFtmGuid, 3, Bytes(0x10000, 0x5A));
    ASSERT_NE(Store().Find(u"Fresh", kFtmGuid), nullptr);
    EXPECT_EQ(Store().Find(u"Fresh", kFtmGuid)->data, Bytes(0x10000, 0x5A));
}

TEST_F(VariableServiceTest, BuffersTheCallerAllocatedServeAsWell)
{
    std::uintptr_t release[4] = {};
    // The sizes cover what Set writes: 48 bytes of command, 32 of request and up to 512 of name.
    const Buffers at = {static_cast<std::uint32_t>(AllocatePhysMemory(128, &release[0])),
                        static_cast<std::uint32_t>(AllocatePhysMemory(128, &release[1])),
                        static_cast<std::uint32_t>(AllocatePhysMemory(512, &release[2])),
                        static_cast<std::uint32_t>(AllocatePhysMemory(0x20000, &release[3]))};
    EXPECT_TRUE(Set(at, u"FTMActiveFlag", kFtmGuid, 7, {1}).Handled());
    EXPECT_EQ(Store().ReadField(u"FTMActiveFlag", kFtmGuid, 0, 1), 1u);
    EXPECT_EQ(Service().Log().Records().back().command, at.command);
    // All four allocations have to be given back before the accounting is checked.
    for (auto value : release) {
        FreePhysMemory(value);
    }
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(VariableServiceTest, RefusedCommandsCarryTheirStatusByte)
{
    struct Case {
        const char *name;
        std::u16string variable;
        std::uint32_t attributes;
        Bytes data;
        std::uint8_t command;
        std::uint8_t status;
    };
    // Attributes 7 is the accepted combination; 5 is the same without bit 1, and 0x27 adds 0x20
    // for an authenticated write. The 256-character name leaves no room for a terminator. Empty
    // data asks for deletion, which fails because the variable does not exist.
    const Case cases[] = {
        {"unknown command", u"FTMActiveFlag", 7, {1}, 2, 0x86},
        {"runtime without boot-service access", u"FTMActiveFlag", 5, {1}, 3, 0x82},
        {"authenticated write", u"FTMActiveFlag", 0x27, {1}, 3, 0x86},
        {"larger than the store takes", u"Big", 7, Bytes(0x10001, 0), 3, 0x89},
        {"empty name", u"", 7, {1}, 3, 0x82},
        {"unterminated name", std::u16string(256, u'N'), 7, {1}, 3, 0x82},
        {"delete of a missing variable", u"Missing", 7, {}, 3, 0x8E},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = Set(Announced(), c.variable, kFtmGuid, c.attributes, c.data, c.command);
        EXPECT_TRUE(answer.Handled());
        EXPECT_EQ(answer.Status(), c.status);
        EXPECT_EQ(answer.failed & 1, 1u);
        // Taking the errors also empties the list, so each round sees exactly its own one.
        EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre(HasSubstr("variable service refused")));
    }
    // The refused commands for this variable all carried 1, so the 0 shows that none got through.
    EXPECT_EQ(Store().ReadField(u"FTMActiveFlag", kFtmGuid, 0, 1), 0u) << "nothing was stored";
    EXPECT_EQ(Store().Find(u"Big", kFtmGuid), nullptr);
}

TEST_F(VariableServiceTest, SizeZeroDeletesTheVariableAndItsStoredCopy)
{
    TempFolder folder;
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    Set(Announced(), u"Fresh", kFtmGuid, 7, {4});
    // Reloads from the folder, to prove that the variable was really stored there before its
    // deletion is tested.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    ASSERT_NE(Store().Find(u"Fresh", kFtmGuid), nullptr) << "kept in the state folder";
    const Answer answer = Set(Announced(), u"Fresh", kFtmGuid, 7, {});
    EXPECT_EQ(answer.Status(), 0);
    EXPECT_EQ(Store().Find(u"Fresh", kFtmGuid), nullptr);
    // A second reload: without it, a deletion made only in memory would pass.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(Store().Find(u"Fresh", kFtmGuid), nullptr) << "gone from the folder too";
}

TEST_F(VariableServiceTest, FaultsLeaveTheCommandUnhandledOrFailIt)
{
    Service().Faults().IgnoreCommands(sim::CallWindow::At(1));
    Answer answer = Set(Announced(), u"FTMActiveFlag", kFtmGuid, 7, {1});
    EXPECT_FALSE(answer.Handled());
    EXPECT_EQ(answer.word, 0x3EFu) << "the command as the caller wrote it";

    // The window counts from the moment it is set, so At(1) means the next command, although one
    // has already been sent.
    Service().Faults().FailCommands(0x87, sim::CallWindow::At(1));
    answer = Set(Announced(), u"FTMActiveFlag", kFtmGuid, 7, {1});
    EXPECT_TRUE(answer.Handled());
    EXPECT_EQ(answer.Status(), 0x87);
    EXPECT_EQ(answer.failed & 1, 1u);
    // The failed command wanted to store 1; the flag must still be 0.
    EXPECT_EQ(Store().ReadField(u"FTMActiveFlag", kFtmGuid, 0, 1), 0u);

    EXPECT_EQ(Set(Announced(), u"FTMActiveFlag", kFtmGuid, 7, {1}).Status(), 0) << "the faults are spent";
    EXPECT_EQ(Store().ReadField(u"FTMActiveFlag", kFtmGuid, 0, 1), 1u);
}

TEST_F(VariableServiceTest, ProfileAnnouncesOtherBuffers)
{
    // Moves the descriptor and sets the data address to 0. The command address checked below stays
    // at its default, so moving the descriptor does not move the buffers it announces.
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "variableService": { "descriptor": "0x7FB80000", "dataBuffer": 0 } })"));
    EXPECT_EQ(Memory().Read32(0x7FB80000 + 20), 0u);
    EXPECT_EQ(Memory().Read32(0x7FB80000 + 8), 0x7FC81000u);
}

} // namespace

} // namespace variable_service_test
