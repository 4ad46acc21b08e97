// The variable service: the command and request the firmware reads, the
// statuses its answers map to, the name cut to its buffer, and the
// buffers the library allocates without an "ANVM" descriptor.
#include "romwriter/variable_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/smi/smi_dispatcher.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

constexpr const char *kNoAnvm = R"("acpi": {"dsdt": {"omitNames": ["ANVM"]}})";
constexpr uint8_t kGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// What a stand-in firmware saw of one set-variable command.
struct Seen {
    uint32_t commandWord = 0;
    std::vector<uint8_t> guid;
    std::u16string name;
    uint32_t attributes = 0, size = 0;
    std::vector<uint8_t> data;
};

// Stands in for the firmware's handler of SMI 0xEF: reads the command the
// library placed, then answers with handled / failed / status byte.
void AnswerVariableCommands(sim::Board &board, Seen &seen, bool handled, bool failed, uint8_t status)
{
    board.Get<sim::SmiDispatcher>().Register(
        0xEF, "test variable service", [&board, &seen, handled, failed, status](const sim::SmiContext &c) {
            sim::PhysicalMemory &memory = board.Memory();
            const uint64_t command = c.registers->word[4];
            seen.commandWord = memory.Read32(command);
            const uint64_t request = memory.Read32(command + 4);
            seen.guid = memory.Read(request, 16);
            for (uint64_t at = memory.Read32(request + 16);; at += 2) {
                const auto c16 = char16_t(memory.ReadValue(at, 2));
                if (c16 == 0)
                    break;
                seen.name.push_back(c16);
            }
            seen.attributes = memory.Read32(request + 20);
            seen.size = memory.Read32(request + 24);
            seen.data = memory.Read(memory.Read32(request + 28), seen.size);
            if (!handled)
                return;
            memory.WriteValue(command, 1, 0x00);
            memory.WriteValue(command + 1, 1, status);
            memory.WriteValue(command + 24, 1, failed ? 1 : 0);
        });
}

struct StatusCase {
    bool handled, failed;
    uint8_t status;
    uint64_t expected;
};

constexpr StatusCase kStatusCases[] = {
    {false, false, 0, efi::kNotHandled},
    {true, false, 0x8E, efi::kSuccess}, // the status byte counts only when the command failed
    {true, true, 0x82, efi::kInvalidParameter},
    {true, true, 0x85, efi::kBufferTooSmall},
    {true, true, 0x86, efi::kUnsupported},
    {true, true, 0x87, efi::kDeviceError},
    {true, true, 0x8E, efi::kNotFound},
    {true, true, 0x00, efi::kAborted},
    {true, true, 0x99, efi::kAborted},
};

TEST(VariableService, FirmwareAnswersMapToUefiStatuses)
{
    for (const StatusCase &c : kStatusCases) {
        SCOPED_TRACE(testing::Message() << "handled " << c.handled << " failed " << c.failed << " status 0x"
                                        << std::hex << int(c.status));
        InFreshProcess([&c] {
            sim::Board &board = StartBoard();
            Seen seen;
            AnswerVariableCommands(board, seen, c.handled, c.failed, c.status);
            ASSERT_TRUE(OpenVariableService());
            const uint8_t data[3] = {7, 8, 9};
            EXPECT_EQ(SetVariable(u"Example", kGuid, 7, 3, data), c.expected);
            CloseVariableService();
            EXPECT_EQ(seen.commandWord & 0xFFFF, 0x03EFu);
            EXPECT_EQ(seen.name, u"Example");
            EXPECT_EQ(seen.guid, std::vector<uint8_t>(kGuid, kGuid + 16));
            EXPECT_EQ(seen.attributes, 7u);
            EXPECT_EQ(seen.data, (std::vector<uint8_t>{7, 8, 9}));
            ExpectBoardClean(board);
        });
    }
}

TEST(VariableService, WithoutDescriptorAllocatesItsBuffersAndFreesThem)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(kNoAnvm);
        Seen seen;
        AnswerVariableCommands(board, seen, true, false, 0);
        ASSERT_TRUE(OpenVariableService());
        std::vector<uint32_t> sizes;
        for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kAllocate}))
            sizes.push_back(r.length);
        // The FADT buffer of the descriptor search, then the four buffers.
        EXPECT_EQ(sizes, (std::vector<uint32_t>{4096, 128, 128, 512, 0x20000}));
        const uint8_t one = 1;
        EXPECT_EQ(SetVariable(u"FTMActiveFlag", kGuid, 7, 1, &one), efi::kSuccess);
        CloseVariableService();
        EXPECT_EQ(board.Log().Select({sim::AccessKind::kFree}).size(), 5u);
        ExpectBoardClean(board);
    });
}

TEST(VariableService, NameLongerThanItsBufferIsCutWithATerminator)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(kNoAnvm);
        Seen seen;
        AnswerVariableCommands(board, seen, true, false, 0);
        ASSERT_TRUE(OpenVariableService());
        const std::u16string name(300, u'N'); // 600 bytes with no room for its terminator
        const uint8_t one = 1;
        SetVariable(name.c_str(), kGuid, 7, 1, &one);
        CloseVariableService();
        // 256 characters fit; the last becomes the terminator.
        EXPECT_EQ(seen.name, std::u16string(255, u'N'));
        ExpectBoardClean(board);
    });
}

TEST(VariableService, MissingArgumentsAreRefusedWithoutACommand)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(kNoAnvm);
        ASSERT_TRUE(OpenVariableService());
        const uint8_t one = 1;
        EXPECT_EQ(SetVariable(nullptr, kGuid, 7, 1, &one), efi::kInvalidParameter);
        EXPECT_EQ(SetVariable(u"X", nullptr, 7, 1, &one), efi::kInvalidParameter);
        EXPECT_EQ(SetVariable(u"X", kGuid, 7, 1, nullptr), efi::kInvalidParameter);
        CloseVariableService();
        EXPECT_TRUE(board.Log().Select({sim::AccessKind::kPortWriteRegisters}).empty());
        ExpectBoardClean(board);
    });
}

struct OpenFailure {
    const char *name;
    bool allocation;
    uint32_t nth;
};

// Allocations: FADT buffer, then the four buffers; mappings: FADT buffer,
// DSDT header, DSDT, then the four buffers.
constexpr OpenFailure kOpenFailures[] = {
    {"command buffer allocation", true, 2},
    {"data buffer allocation", true, 5},
    {"command buffer mapping", false, 4},
    {"data buffer mapping", false, 7},
};

TEST(VariableService, FailedOpeningWritesNothingAndReleasesEverything)
{
    for (const OpenFailure &c : kOpenFailures) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard(kNoAnvm);
            if (c.allocation)
                board.Faults().FailAllocation(sim::CallWindow::At(c.nth));
            else
                board.Faults().FailMapping(sim::CallWindow::At(c.nth));
            EXPECT_FALSE(OpenVariableService());
            CloseVariableService();
            ExpectBoardClean(board);
        });
    }
}

struct NoDescriptor {
    const char *name;
    const char *profile;
    uint32_t failMapping; // 1-based map call that fails, 0 for none
};

// Mappings: FADT buffer, DSDT header, DSDT, the "ANVM" descriptor.
constexpr NoDescriptor kNoDescriptor[] = {
    {"no ANVM name", kNoAnvm, 0},
    {"ANVM descriptor cannot be mapped", "", 4},
    {"DSDT shorter than a name object", R"("acpi": {"dsdt": {"length": 9}})", 0},
};

// A DSDT that was read but gives no descriptor counts as "not found": the
// library allocates the four buffers, the command reaches the firmware and
// "FTMActiveFlag" is written.
TEST(VariableService, WithoutAUsableDescriptorOwnBuffersCarryTheCommand)
{
    for (const NoDescriptor &c : kNoDescriptor) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard(c.profile);
            Seen seen;
            AnswerVariableCommands(board, seen, true, false, 0);
            if (c.failMapping != 0)
                board.Faults().FailMapping(sim::CallWindow::At(c.failMapping));
            SetFtmActiveFlag();
            std::vector<uint32_t> sizes;
            for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kAllocate}))
                sizes.push_back(r.length);
            EXPECT_EQ(sizes, (std::vector<uint32_t>{4096, 128, 128, 512, 0x20000}));
            EXPECT_EQ(seen.name, u"FTMActiveFlag");
            EXPECT_EQ(seen.data, (std::vector<uint8_t>{1}));
            EXPECT_EQ(board.Log().Select({sim::AccessKind::kFree}).size(), 5u);
            ExpectBoardClean(board);
        });
    }
}

struct UnreadableDsdt {
    const char *name;
    const char *profile;
    uint32_t failMapping; // 1-based map call that fails, 0 for none
};

// Mappings: FADT buffer, DSDT header, DSDT.
constexpr UnreadableDsdt kUnreadable[] = {
    {"no FADT", R"("acpi": {"fadt": {"omit": true}})", 0},
    {"no DSDT", R"("acpi": {"dsdt": {"omit": true}})", 0},
    {"FADT buffer cannot be mapped", "", 1},
    {"DSDT header cannot be mapped", "", 2},
    {"DSDT body cannot be mapped", "", 3},
};

// Only a DSDT that holds no "ANVM" lets the library use buffers of its own:
// one that cannot be read fails the opening, so "FTMActiveFlag" is not
// written through buffers the firmware never announced.
TEST(VariableService, AnUnreadableDsdtFailsTheOpeningAndSendsNothing)
{
    for (const UnreadableDsdt &c : kUnreadable) {
        SCOPED_TRACE(c.name);
        InFreshProcess([&c] {
            sim::Board &board = StartBoard(c.profile);
            Seen seen;
            AnswerVariableCommands(board, seen, true, false, 0);
            if (c.failMapping != 0)
                board.Faults().FailMapping(sim::CallWindow::At(c.failMapping));
            SetFtmActiveFlag();
            std::vector<uint32_t> sizes;
            for (const sim::AccessRecord &r : board.Log().Select({sim::AccessKind::kAllocate}))
                sizes.push_back(r.length);
            EXPECT_EQ(sizes, (std::vector<uint32_t>{4096})) << "only the FADT buffer of the search";
            EXPECT_TRUE(board.Log().Select({sim::AccessKind::kPortWriteRegisters}).empty());
            EXPECT_EQ(seen.commandWord, 0u) << "the firmware saw no command";
            ExpectBoardClean(board);
        });
    }
}

} // namespace
