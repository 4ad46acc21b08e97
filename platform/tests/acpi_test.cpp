// ACPI table lookup against the simulated firmware's tables: the root
// pointer scan, the entry pass, the FADT fallback, the copy through the OS
// service or physical memory, and what stays cached.
#include "platform/acpi.h"
#include "platform/byte_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/devices/acpi/acpi_tables.h"
#include "tests/support/board_scenario.h"
#include "tests/support/fresh_process.h"

namespace {

constexpr uint32_t kBiosArea = 0xE0000;

uint32_t TableAddress(sim::Board &board, const char *signature)
{
    return board.Get<sim::AcpiTables>().Table(signature)->address;
}

// Mappings made at address, with their lengths, in order.
std::vector<uint32_t> MapLengthsAt(sim::Board &board, uint64_t address)
{
    std::vector<uint32_t> lengths;
    for (const sim::AccessRecord &r : board.Log().Records()) {
        if (r.kind == sim::AccessKind::kMap && r.address == address)
            lengths.push_back(r.length);
    }
    return lengths;
}

size_t CountKind(sim::Board &board, sim::AccessKind kind)
{
    size_t count = 0;
    for (const sim::AccessRecord &r : board.Log().Records())
        count += r.kind == kind ? 1 : 0;
    return count;
}

TEST(FindAcpiTable, FindsTheRootPointerAtAnOddOffsetAndCachesTheRsdt)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"rsdp": {"address": "0xF1233"}})");
        EXPECT_EQ(FindAcpiTable(acpi::kFadtSignature), TableAddress(board, "FACP"));
        EXPECT_EQ(FindAcpiTable(AcpiSignature("DSDT")), 0u) << "the DSDT is not an RSDT entry";
        EXPECT_EQ(FindAcpiTable(acpi::kFadtSignature), TableAddress(board, "FACP"));
        // The BIOS area is scanned once, for 128 KiB; the RSDT is mapped for
        // its header and 256 entries on every lookup.
        EXPECT_EQ(MapLengthsAt(board, kBiosArea), (std::vector<uint32_t>{0x20000}));
        EXPECT_EQ(MapLengthsAt(board, TableAddress(board, "RSDT")), (std::vector<uint32_t>(3, 1060)));
        ExpectBoardClean(board);
    });
}

TEST(FindAcpiTable, WithoutRootPointerFindsNothingAndScansAgainNextTime)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"rsdp": {"omit": true}})");
        EXPECT_EQ(FindAcpiTable(acpi::kFadtSignature), 0u);
        EXPECT_EQ(FindAcpiTable(acpi::kFadtSignature), 0u);
        EXPECT_EQ(MapLengthsAt(board, kBiosArea), (std::vector<uint32_t>{0x20000, 0x20000}));
        ExpectBoardClean(board);
    });
}

TEST(FindAcpiTable, FallbackFindsAFadtByItsDsdtPointerAndMapsTheFieldItReads)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"fadt": {"signature": "FACX"}, "rsdt": {"leadingEntries": 2}})");
        const uint32_t fadt = TableAddress(board, "FACX");
        EXPECT_EQ(FindAcpiTable(acpi::kFadtSignature), fadt);
        // Entry pass (36-byte headers), then the fallback maps through the
        // DSDT field at offset 40 of each entry.
        EXPECT_EQ(MapLengthsAt(board, fadt), (std::vector<uint32_t>{36, 44}));
        EXPECT_EQ(MapLengthsAt(board, TableAddress(board, "DSDT")).back(), 36u);
        // Other signatures get no fallback.
        board.Log().Clear();
        EXPECT_EQ(FindAcpiTable(AcpiSignature("APIC")), 0u);
        EXPECT_TRUE(MapLengthsAt(board, TableAddress(board, "DSDT")).empty());
        ExpectBoardClean(board);
    });
}

TEST(FindAcpiTable, ReadsAtMost256EntriesAndNoneForATinyLength)
{
    InFreshProcess([] {
        // The FADT is entry 301: past the cap, so it is never looked at.
        sim::Board &board = StartBoard(R"("acpi": {"rsdt": {"leadingEntries": 300}})");
        EXPECT_EQ(FindAcpiTable(AcpiSignature("XXXX")), 0u);
        EXPECT_EQ(CountKind(board, sim::AccessKind::kMap), 1u + 1u + 256u);
        EXPECT_TRUE(MapLengthsAt(board, TableAddress(board, "FACP")).empty());
        ExpectBoardClean(board);
    });
    for (const char *length : {"0", "12", "36"}) {
        InFreshProcess([length] {
            sim::Board &board = StartBoard(std::string(R"("acpi": {"rsdt": {"length": )") + length + "}}");
            EXPECT_EQ(FindAcpiTable(acpi::kFadtSignature), 0u) << "length " << length;
            EXPECT_EQ(CountKind(board, sim::AccessKind::kMap), 2u) << "only the BIOS area and the RSDT";
            ExpectBoardClean(board);
        });
    }
}

TEST(FindAcpiTable, ARefusedMappingFindsNothingAndLeavesNothingMapped)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard();
        const uint32_t fadt = TableAddress(board, "FACP");
        board.Faults().FailMappingRange(fadt, fadt);
        EXPECT_EQ(FindAcpiTable(acpi::kFadtSignature), 0u);
        ExpectBoardClean(board);
    });
}

// The same table, whichever way it is copied.
std::vector<uint8_t> CopyFadt(uint32_t size, uint32_t &result)
{
    std::vector<uint8_t> buffer(size, 0xEE);
    result = GetAcpiTable(acpi::kFadtSignature, buffer.data(), size);
    return buffer;
}

TEST(GetAcpiTable, CopiesThroughTheServiceOrFromPhysicalMemoryAlike)
{
    std::vector<uint8_t> byService, byMemory;
    InFreshProcess([&byService] {
        sim::Board &board = StartBoard();
        uint32_t result = 0;
        const std::vector<uint8_t> copy = CopyFadt(4096, result);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(CountKind(board, sim::AccessKind::kFirmwareTable), 1u);
        EXPECT_EQ(CountKind(board, sim::AccessKind::kMap), 0u);
        EXPECT_EQ(LoadWord(copy.data(), acpi::kFadtPm1aEventOffset), 0x1800u);
        EXPECT_EQ(copy[sim::AcpiTables::kFadtSize], 0xEE) << "nothing past the table";
    });
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"firmwareTableService": false})");
        uint32_t result = 0;
        const std::vector<uint8_t> copy = CopyFadt(4096, result);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(CountKind(board, sim::AccessKind::kFirmwareTable), 0u);
        EXPECT_EQ(LoadWord(copy.data(), acpi::kFadtPm1aEventOffset), 0x1800u);
        EXPECT_EQ(copy[sim::AcpiTables::kFadtSize], 0xEE) << "the table's length, not the buffer's";
        // A buffer smaller than the table gets its size and no more.
        const std::vector<uint8_t> cut = CopyFadt(64, result);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(std::memcmp(cut.data(), copy.data(), 64), 0);
        ExpectBoardClean(board);
    });
}

TEST(GetAcpiTable, AMissingTableIsAFailureOnBothPaths)
{
    for (const char *service : {"true", "false"}) {
        InFreshProcess([service] {
            sim::Board &board = StartBoard(std::string(R"("acpi": {"firmwareTableService": )") + service + "}");
            std::vector<uint8_t> buffer(64, 0);
            EXPECT_EQ(GetAcpiTable(AcpiSignature("SSDT"), buffer.data(), 64), 0u) << "service " << service;
            ExpectBoardClean(board);
        });
    }
}

// A service that serves no ACPI table answers 0; the table is then read from
// physical memory as on a system without the service.
TEST(GetAcpiTable, ATableTheServiceDoesNotServeIsReadFromPhysicalMemory)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"firmwareTableServiceHasTables": false})");
        uint32_t result = 0;
        const std::vector<uint8_t> copy = CopyFadt(4096, result);
        EXPECT_EQ(result, 1u);
        const std::vector<sim::AccessRecord> &records = board.Log().Records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front().kind, sim::AccessKind::kFirmwareTable) << "the service is asked first";
        EXPECT_EQ(CountKind(board, sim::AccessKind::kFirmwareTable), 1u);
        EXPECT_EQ(MapLengthsAt(board, kBiosArea), (std::vector<uint32_t>{0x20000}));
        // The entry pass reads its header, then the copy maps the buffer size.
        EXPECT_EQ(MapLengthsAt(board, TableAddress(board, "FACP")), (std::vector<uint32_t>{36, 4096}));
        EXPECT_EQ(LoadWord(copy.data(), acpi::kFadtPm1aEventOffset), 0x1800u);
        EXPECT_EQ(copy[sim::AcpiTables::kFadtSize], 0xEE) << "the table's length, not the buffer's";
        ExpectBoardClean(board);
    });
}

TEST(GetPm1aEventPort, KeepsThePortOnceFound)
{
    InFreshProcess([] {
        sim::Board &board = StartBoard(R"("acpi": {"firmwareTableService": false})");
        EXPECT_EQ(GetPm1aEventPort(), 0x1800u);
        // Later lookups would fail; the cached port stands and nothing is read.
        board.Faults().FailMapping(sim::CallWindow::Always());
        board.Log().Clear();
        EXPECT_EQ(GetPm1aEventPort(), 0x1800u);
        EXPECT_TRUE(board.Log().Records().empty());
    });
}

TEST(FindPattern, MatchesLowBytesAtAnyOffsetAndNeverReadsPastTheEnd)
{
    const uint8_t bytes[] = {'x', 'R', 'A', 'M', 'B', 'R', 'A', 'M'};
    EXPECT_EQ(FindPattern(bytes, sizeof bytes, u"RAMB"), 1);
    EXPECT_EQ(FindPattern(bytes + 2, 6, u"RAMB"), -1) << "a match cut by the end does not count";
    EXPECT_EQ(FindPattern(bytes, 3, u"RAMB"), -1);
    EXPECT_EQ(FindPattern(bytes, 0, u"RAMB"), -1);
    // Only the low byte of each character is compared.
    EXPECT_EQ(FindPattern(bytes, sizeof bytes, u"\u0152\u0141"), 1);
}

// The search tries sixteen offsets at a time. Against a plain search over
// buffers made of the pattern's own characters (many false starts, matches
// at every offset and cut off by the end) it finds the same first offset.
TEST(FindPattern, FindsWhatAPlainSearchFindsAtEveryOffset)
{
    const char16_t *patterns[] = {u"$", u"BS", u"BSA_", u"$BOOTEFI$", u"\u0152\u0141"};
    uint32_t state = 12345;
    for (const char16_t *pattern : patterns) {
        const uint32_t patternLength = WideStringLength(pattern);
        const uint8_t alphabet[] = {uint8_t(pattern[0]), uint8_t(pattern[patternLength - 1]),
                                    uint8_t(pattern[patternLength / 2]), 'x'};
        for (uint32_t length = 0; length <= 70; ++length) {
            for (int trial = 0; trial < 60; ++trial) {
                std::vector<uint8_t> bytes(length);
                for (uint8_t &byte : bytes) {
                    state = state * 1664525u + 1013904223u;
                    byte = alphabet[state >> 30];
                }
                if (length >= patternLength && trial % 2 == 0) {
                    const uint32_t at = (state >> 8) % (length - patternLength + 1);
                    for (uint32_t i = 0; i < patternLength; ++i)
                        bytes[at + i] = uint8_t(pattern[i]);
                }
                int32_t expected = -1;
                for (uint32_t at = 0; expected < 0 && at + patternLength <= length; ++at) {
                    uint32_t i = 0;
                    while (i < patternLength && bytes[at + i] == uint8_t(pattern[i]))
                        ++i;
                    if (i == patternLength)
                        expected = int32_t(at);
                }
                ASSERT_EQ(FindPattern(bytes.data(), length, pattern), expected)
                    << "pattern length " << patternLength << " buffer length " << length;
            }
        }
    }
}

} // namespace
