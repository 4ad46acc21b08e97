// The firmware variable mailbox against the simulated firmware: the request
// block byte for byte, the order of buffer writes, SMI and read-back, and a
// firmware without a mailbox.
#include "platform/firmware_variable.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/devices/acpi/acpi_tables.h"
#include "sim/devices/mailbox/variable_mailbox.h"
#include "sim/devices/variables/variable_store.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

// This form goes to the module and kSimSetupGuid to the simulator; both must name the same GUID,
// and the byte array in ExpectedBlock must change with them.
constexpr Guid kSetupGuid = MakeGuid(0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9});
constexpr uint32_t kSmiPort = 0xB2;
const sim::Guid kSimSetupGuid = sim::Guid::Of("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9");

sim::VariableMailbox &Mailbox(sim::Board &board)
{
    return board.Get<sim::VariableMailbox>();
}

// The request block as the firmware must find it.
std::array<uint8_t, 272> ExpectedBlock(uint32_t offset, uint32_t size, uint32_t value, uint32_t command,
                                       const std::u16string &name)
{
    // The zero fill supplies the name's terminator and the unused tail, since the name is copied
    // without its NUL. A name may have at most 119 characters here to stay terminated: (272 - 32)
    // / 2 = 120, less one.
    std::array<uint8_t, 272> block{};
    const uint32_t words[] = {offset, size, value, command};
    std::memcpy(block.data(), words, sizeof words);
    // Spelled out as bytes to pin the layout in memory: the first three GUID fields are
    // little-endian, so 0xEC87D643 starts with 0x43, while the last eight bytes keep their written
    // order.
    const uint8_t guid[] = {0x43, 0xD6, 0x87, 0xEC, 0xA4, 0xEB, 0xB5, 0x4B,
                            0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9};
    std::memcpy(block.data() + 16, guid, sizeof guid);
    std::memcpy(block.data() + 32, name.data(), name.size() * 2);
    return block;
}

// What the module did with the mailbox buffer and the SMI port, in order.
std::vector<std::string> MailboxTraffic(sim::Board &board)
{
    const uint32_t buffer = Mailbox(board).Buffer();
    std::vector<std::string> traffic;
    for (const sim::AccessRecord &r : board.Log().Records()) {
        if (r.kind == sim::AccessKind::kMap && r.address == buffer)
            traffic.push_back("map " + std::to_string(r.length));
        else if (r.kind == sim::AccessKind::kUnmap && !traffic.empty() && traffic.back().starts_with("map"))
            traffic.push_back("unmap");
        else if (r.kind == sim::AccessKind::kPortWrite && r.address == kSmiPort)
            traffic.push_back("smi " + std::to_string(r.value));
    }
    return traffic;
}

TEST(FirmwareVariable, ReadSendsTheRequestBlockThenTheSmiThenReadsBack)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        // Stored directly in the simulated firmware, so the module can return 0x5A only if its
        // request was served.
        board.Get<sim::VariableStore>().WriteField(u"Setup", kSimSetupGuid, 2, 1, 0x5A);
        (void)GetRambAddress(); // lookups out of the way
        board.Log().Clear();

        EXPECT_EQ(GetFirmwareVariable(u"Setup", kSetupGuid, 2, 1), 0x5Au);
        const auto &requests = Mailbox(board).Log().Records();
        ASSERT_EQ(requests.size(), 1u);
        // A read sends 0 in the value field; the firmware puts its answer there, which is why the
        // buffer is mapped again after the SMI.
        EXPECT_EQ(requests[0].request, ExpectedBlock(2, 1, 0, 0x80000006, u"Setup"));
        EXPECT_EQ(requests[0].outcome, sim::MailboxOutcome::kRead);
        // The block is written and unmapped before the SMI is raised. Values are printed in
        // decimal, so 144 is 0x90 and 65536 is 64 KiB.
        EXPECT_EQ(MailboxTraffic(board),
                  (std::vector<std::string>{"map 65536", "unmap", "smi 144", "map 65536", "unmap"}));
        EXPECT_EQ(LastMailboxRequest().value, 0x5Au);
        ExpectBoardClean(board);
    });
}

TEST(FirmwareVariable, WriteSendsCommandAndValueAndReadsNothingBack)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        (void)GetRambAddress();
        board.Log().Clear();
        // The offset is odd and 0xBEEF needs both bytes, so an aligned-only or one-byte write
        // would fail the ReadField check below.
        SetFirmwareVariable(u"Setup", kSetupGuid, 83, 2, 0xBEEF);
        const auto &requests = Mailbox(board).Log().Records();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].request, ExpectedBlock(83, 2, 0xBEEF, 0x80000007, u"Setup"));
        EXPECT_EQ(requests[0].outcome, sim::MailboxOutcome::kWritten);
        EXPECT_EQ(MailboxTraffic(board), (std::vector<std::string>{"map 65536", "unmap", "smi 144"}));
        EXPECT_EQ(board.Get<sim::VariableStore>().ReadField(u"Setup", kSimSetupGuid, 83, 2), 0xBEEFu);
        ExpectBoardClean(board);
    });
}

TEST(FirmwareVariable, LookupsAreMadeOnceAndThenOnlyTheBufferIsMapped)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        const uint32_t address = GetRambAddress();
        EXPECT_EQ(address, Mailbox(board).Buffer());
        // With the first lookup's records gone, an empty log proves that the second call made no
        // access and answered from the cache.
        board.Log().Clear();
        EXPECT_EQ(GetRambAddress(), address);
        EXPECT_TRUE(board.Log().Records().empty());
    });
}

TEST(FirmwareVariable, WithoutRambEveryCallSearchesAgainAndNoSmiIsRaised)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"dsdt": {"omitNames": ["RAMB"]}})");
        const uint32_t dsdt = board.Get<sim::AcpiTables>().Table("DSDT")->address;
        // Repeated calls tell a new search from a remembered failure, which would scan the DSDT
        // only the first time.
        for (int call = 0; call < 3; ++call)
            EXPECT_EQ(GetFirmwareVariable(u"Setup", kSetupGuid, 2, 1), 0u);
        SetFirmwareVariable(u"Setup", kSetupGuid, 2, 1, 7);
        size_t dsdtScans = 0;
        for (const sim::AccessRecord &r : board.Log().Records()) {
            EXPECT_FALSE(r.kind == sim::AccessKind::kPortWrite && r.address == kSmiPort) << "no SMI";
            // Mappings of 44 bytes at the DSDT are not counted as scans for the name.
            dsdtScans += r.kind == sim::AccessKind::kMap && r.address == dsdt && r.length != 44 ? 1 : 0;
        }
        // A read tries write and read-back; a write tries once.
        EXPECT_EQ(dsdtScans, 3u * 2u + 1u);
        EXPECT_TRUE(Mailbox(board).Log().Records().empty());
        ExpectBoardClean(board);
    });
}

TEST(FirmwareVariable, DsdtLengthsThatLieAreNotReadPastWhatWasMapped)
{
    // A length that reaches far past the table is mapped as claimed (the
    // search stays inside it); lengths too small for "RAMB" and its value
    // find nothing.
    for (const char *length : {"\"0x100000\"", "0", "4", "8"}) {
        // The hexadecimal length carries its own quotes because JSON has no such number; the
        // comparison below has to include them.
        InFreshProcess([length] {
            sim::Board &board = StartBoard(std::string(R"("acpi": {"dsdt": {"length": )") + length + "}}");
            const uint32_t result = GetRambAddress();
            if (std::string(length) == "\"0x100000\"")
                EXPECT_EQ(result, Mailbox(board).Buffer());
            else
                EXPECT_EQ(result, 0xFFFFFFFFu) << length;
            ExpectBoardClean(board);
        });
    }
}

// A DSDT whose length ends inside the "RAMB" value: the value lies past the
// mapped table (in its page, where a sanitizer tree poisons what is not
// mapped), so the search finds nothing rather than reading past the mapping.
TEST(FirmwareVariable, ARambValueCutByTheTablesEndIsNotRead)
{
    uint32_t rambAt = 0;
    InFreshProcess([&rambAt] {
        sim::Board &board = StartBoard();
        const auto dsdt = board.Get<sim::AcpiTables>().Table("DSDT");
        ASSERT_TRUE(dsdt.has_value());
        const auto bytes = board.Memory().Read(dsdt->address, dsdt->size);
        const std::string text(bytes.begin(), bytes.end());
        const auto at = text.find("RAMB");
        ASSERT_NE(at, std::string::npos);
        // Handed back through a file: the body runs in another process.
        FILE *out = std::fopen("ramb_offset.txt", "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "%u", static_cast<unsigned>(at));
        std::fclose(out);
    });
    FILE *in = std::fopen("ramb_offset.txt", "r");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(std::fscanf(in, "%u", &rambAt), 1);
    std::fclose(in);
    std::remove("ramb_offset.txt");
    // "RAMB" and the prefix inside, the value's last byte outside.
    const uint32_t length = rambAt + 8;
    InFreshProcess([length] {
        sim::Board &board =
            StartBoard(R"("acpi": {"dsdt": {"length": )" + std::to_string(length) + "}}");
        EXPECT_EQ(GetRambAddress(), 0xFFFFFFFFu);
        ExpectBoardClean(board);
    });
}

TEST(FirmwareVariable, NamesAreTerminatedInsideTheBlockWhateverTheirLength)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        // The name starts at byte 32 of 272, leaving room for 120 characters with the NUL: 119
        // just fits, 120 is one too many and 200 runs far past the block.
        for (size_t characters : {size_t(119), size_t(120), size_t(200)}) {
            // Cleared on each pass, so that exactly one request is expected every time.
            Mailbox(board).Log().Clear();
            const std::u16string name(characters, u'N');
            SetFirmwareVariable(name.c_str(), kSetupGuid, 0, 1, 1);
            const auto &requests = Mailbox(board).Log().Records();
            ASSERT_EQ(requests.size(), 1u);
            const auto &block = requests[0].request;
            EXPECT_EQ(requests[0].name, std::u16string(119, u'N')) << characters;
            // Bytes 270 and 271, the last two of the block, must hold the NUL even when the name
            // was cut.
            EXPECT_EQ(block[32 + 2 * 119], 0) << characters;
            EXPECT_EQ(block[33 + 2 * 119], 0) << characters;
            EXPECT_EQ(requests[0].outcome, sim::MailboxOutcome::kUnknownVariable);
            EXPECT_EQ(board.TakeErrors().size(), 1u) << "the firmware refused the unknown name";
        }
        ExpectBoardClean(board);
    });
}

TEST(FirmwareVariable, NoSmiPortWritesTheBlockButRaisesNothing)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"fadt": {"smiCommandPort": 0}})");
        // The request went out with value 0 and no SMI let the firmware replace it, so the
        // read-back finds that same 0.
        EXPECT_EQ(GetFirmwareVariable(u"Setup", kSetupGuid, 2, 1), 0u) << "the value field as the module left it";
        EXPECT_TRUE(Mailbox(board).Log().Records().empty());
        ExpectBoardClean(board);
    });
}

TEST(FirmwareVariable, ARefusedBufferMappingReadsZeroAndSendsNothing)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        // A nonzero stored value makes the 0 below meaningful: it comes from the refused mapping,
        // not from an empty variable.
        board.Get<sim::VariableStore>().WriteField(u"Setup", kSimSetupGuid, 2, 1, 0x5A);
        const uint32_t buffer = Mailbox(board).Buffer();
        // Both bounds are the buffer's address, so the ACPI tables can still be mapped and the
        // lookup gets as far as the buffer.
        board.Faults().FailMappingRange(buffer, buffer);
        EXPECT_EQ(GetFirmwareVariable(u"Setup", kSetupGuid, 2, 1), 0u);
        EXPECT_TRUE(Mailbox(board).Log().Records().empty());
        ExpectBoardClean(board);
    });
}

} // namespace
