// The ACPI tables as an operating system finds them: the root pointer in
// the BIOS area, the tables it leads to, their checksums and the fields
// the product reads; and the same tables through GetSystemFirmwareTable.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/kernel32.h"
#include "sim/devices/acpi/acpi_tables.h"
#include "sim/devices/global_lock/global_lock_party.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// Goes to the board singleton directly because the helpers and the check lambdas below stand
// outside the fixture, where its protected TheBoard() is out of reach.
sim::PhysicalMemory &Memory()
{
    return sim::Board::Instance().Memory();
}

std::uint32_t U32(std::uint64_t address)
{
    return Memory().Read32(address);
}

// Takes exactly length bytes and does not stop at a zero, so it also serves to search binary AML
// for a name.
std::string Text(std::uint64_t address, std::size_t length)
{
    const Bytes bytes = Memory().Read(address, length);
    return std::string(bytes.begin(), bytes.end());
}

// Adds the bytes modulo 256; a table with a valid checksum gives 0. The caller passes the length
// instead of it being read from the table, so a table whose length field lies can still be summed
// over its real bytes.
std::uint8_t Sum(std::uint64_t address, std::size_t length)
{
    std::uint8_t sum = 0;
    for (std::uint8_t byte : Memory().Read(address, length)) {
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    return sum;
}

// Every place in the BIOS area where "RSD PTR " starts.
std::vector<std::uint64_t> RootPointers()
{
    // 0xE0000 plus 0x20000 bytes ends at 0xFFFFF, the last byte of the BIOS area.
    const Bytes area = Memory().Read(0xE0000, 0x20000);
    const std::string signature = "RSD PTR ";
    std::vector<std::uint64_t> found;
    // The search moves on by one byte after a match and tries every offset, not just 16-byte
    // boundaries, so a root pointer at 0xE0001 is found too. The loop ends before the increment
    // could step past the end.
    for (auto it = area.begin();
         (it = std::search(it, area.end(), signature.begin(), signature.end())) != area.end(); ++it) {
        found.push_back(0xE0000 + static_cast<std::uint64_t>(it - area.begin()));
    }
    return found;
}

// Derives the entry count from the length field at offset 4: 40 gives (40 - 36) / 4 = 1 entry, 36
// gives none. The length must be at least 36, because the subtraction is unsigned and 20 would
// wrap to a huge count. The cases with a length of 0 or 20 therefore read the fields with U32
// instead.
std::vector<std::uint32_t> RsdtEntries(std::uint64_t rsdt)
{
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < (U32(rsdt + 4) - 36) / 4; ++i) {
        entries.push_back(U32(rsdt + 36 + 4 * i));
    }
    return entries;
}

// The 32-bit value of the DSDT integer name, if the AML names it.
std::optional<std::uint32_t> DsdtInteger(std::uint64_t dsdt, std::size_t length, const std::string &name)
{
    const Bytes aml = Memory().Read(dsdt, length);
    // An AML named integer is the name opcode 0x08, four name characters, the prefix 0x0C and then
    // a 32-bit value. A value stored in another width has another prefix and is not found. The
    // name needs at least four characters; later ones are ignored.
    const Bytes pattern = {0x08,
                           static_cast<std::uint8_t>(name[0]),
                           static_cast<std::uint8_t>(name[1]),
                           static_cast<std::uint8_t>(name[2]),
                           static_cast<std::uint8_t>(name[3]),
                           0x0C};
    auto it = std::search(aml.begin(), aml.end(), pattern.begin(), pattern.end());
    if (it == aml.end()) {
        return std::nullopt;
    }
    // The pattern is 1 + 4 + 1 = 6 bytes long, so the value starts 6 bytes after the match. Only
    // the first match counts.
    return U32(dsdt + static_cast<std::uint64_t>(it - aml.begin()) + 6);
}

using AcpiTablesTest = BoardTest;

TEST_F(AcpiTablesTest, DefaultTablesChainFromTheRootPointerWithValidChecksumsAndLengths)
{
    // An ASSERT, since the addresses below are meaningless if the root pointer is elsewhere or
    // appears twice.
    ASSERT_EQ(RootPointers(), std::vector<std::uint64_t>{0xF05B0});
    const std::uint64_t rsdp = 0xF05B0;
    EXPECT_EQ(Sum(rsdp, 20), 0);
    // From here the test follows the pointers as a reader of the tables would: offset 16 of the
    // root pointer leads to the RSDT, its entry to the FADT, and FADT offsets 36 and 40 to the
    // FACS and the DSDT.
    const std::uint32_t rsdt = U32(rsdp + 16);
    EXPECT_EQ(rsdt, 0x7FF00000u);

    EXPECT_EQ(Text(rsdt, 4), "RSDT");
    // A 36-byte header and one 4-byte entry.
    EXPECT_EQ(U32(rsdt + 4), 40u);
    EXPECT_EQ(Sum(rsdt, 40), 0);
    ASSERT_EQ(RsdtEntries(rsdt), std::vector<std::uint32_t>{0x7FF01000});

    const std::uint32_t fadt = 0x7FF01000;
    EXPECT_EQ(Text(fadt, 4), "FACP");
    EXPECT_EQ(U32(fadt + 4), 276u);
    EXPECT_EQ(Sum(fadt, 276), 0);
    EXPECT_EQ(U32(fadt + 36), 0x7FF02000u) << "FACS";
    EXPECT_EQ(U32(fadt + 40), 0x7FF03000u) << "DSDT";
    EXPECT_EQ(U32(fadt + 48), 0xB2u) << "SMI command port";
    EXPECT_EQ(U32(fadt + 56), 0x1800u) << "PM1a event block";

    const std::uint32_t facs = U32(fadt + 36);
    EXPECT_EQ(Text(facs, 4), "FACS");
    EXPECT_EQ(U32(facs + 4), 64u);
    EXPECT_EQ(U32(facs + 16), 0u) << "the global lock is free";
    EXPECT_EQ(facs % 64, 0u);

    const std::uint32_t dsdt = U32(fadt + 40);
    EXPECT_EQ(Text(dsdt, 4), "DSDT");
    const std::uint32_t dsdtLength = U32(dsdt + 4);
    // Each named integer takes 10 bytes: opcode, four characters, prefix and four value bytes.
    // That makes 66 in total, the length the DSDT cases below sum over.
    EXPECT_EQ(dsdtLength, 36u + 3 * 10u) << "the header and three named integers";
    EXPECT_EQ(Sum(dsdt, dsdtLength), 0);
    EXPECT_EQ(DsdtInteger(dsdt, dsdtLength, "RAMB"), 0x7FE00000u) << "the variable mailbox buffer";
    EXPECT_EQ(DsdtInteger(dsdt, dsdtLength, "ASFH"), 0x7FC00000u) << "the secure-flash descriptor";
    EXPECT_EQ(DsdtInteger(dsdt, dsdtLength, "ANVM"), 0x7FC80000u) << "the variable service descriptor";
}

TEST_F(AcpiTablesTest, FirmwareTableServiceServesTheTablesInMemoryBySignature)
{
    const auto &acpi = TheBoard().Get<sim::AcpiTables>();
    // The FACS and the DSDT are not listed in the RSDT, which has the FADT as its single entry,
    // but the service must serve them by signature as well.
    for (const char *signature : {"RSDT", "FACP", "FACS", "DSDT"}) {
        SCOPED_TRACE(signature);
        const auto table = acpi.Table(signature);
        ASSERT_TRUE(table);
        // Eight spare bytes make the buffer larger than the table, so a return value equal to
        // table->size cannot be just the buffer size echoed back. The spare bytes are cut off
        // before the comparison.
        Bytes served(table->size + 8, 0xEE);
        EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature(signature),
                                         served.data(), static_cast<std::uint32_t>(served.size())),
                  table->size);
        served.resize(table->size);
        EXPECT_EQ(served, Memory().Read(table->address, table->size));
    }
    // The first letter is the lowest byte: 'F' 0x46, 'A' 0x41, 'C' 0x43, 'P' 0x50 give 0x50434146.
    EXPECT_EQ(sim::TableSignature("FACP"), 0x50434146u) << "the id is the signature in memory order";
    // Served as memory holds it at the time of the call.
    Memory().Write32(0x7FF02000 + 16, 3);
    Bytes facs(64);
    GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("FACS"), facs.data(), 64);
    EXPECT_EQ(facs[16], 3);
    // The FACP table exists, so the 0 comes from the provider code, not from a missing table.
    EXPECT_EQ(GetSystemFirmwareTable(sim::ProviderCode("FIRM"), sim::TableSignature("FACP"), facs.data(), 64),
              0u);
}

TEST_F(AcpiTablesTest, FirmwareTableServiceCanBeAbsentByProfileOrHook)
{
    void *os = LoadLibraryA("kernel32.dll");
    // The lookup is repeated after each change with the same module handle: the service must
    // vanish and come back in the lookup itself, without the library being loaded again.
    ASSERT_NE(GetProcAddress(os, "GetSystemFirmwareTable"), nullptr);
    TheBoard().Get<sim::AcpiTables>().SetFirmwareTableService(false);
    EXPECT_EQ(GetProcAddress(os, "GetSystemFirmwareTable"), nullptr);

    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "acpi": { "firmwareTableService": false } })"));
    EXPECT_EQ(GetProcAddress(os, "GetSystemFirmwareTable"), nullptr);
    EXPECT_EQ(RootPointers().size(), 1u) << "the tables are still in memory";
    // Reset returns to the default profile, which offers the service, so neither the hook nor the
    // profile setting outlives it.
    TheBoard().Reset();
    EXPECT_NE(GetProcAddress(os, "GetSystemFirmwareTable"), nullptr);
}

// A profile that breaks the firmware's tables, and what memory then holds.
struct Broken {
    // Becomes the test's name through the generator at the end of the suite, so it must be unique
    // and made of letters and digits only.
    const char *name;
    // A JSON object placed under the "acpi" key of a profile that extends the default; what it
    // leaves out keeps its default value.
    const char *acpi;
    // Runs after the board has been configured and reads the tables back from memory.
    std::function<void()> check;
};

// BoardTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BrokenTablesTest : public BoardTest, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenTablesTest, MemoryHoldsTheTablesAsTheProfileBrokeThem)
{
    TheBoard().Configure(
        sim::ParseProfile(std::string(R"({ "extends": "default", "acpi": )") + GetParam().acpi + " }"));
    // An ASSERT inside a check leaves only the lambda, not this test body, so nothing that relies
    // on the check may follow this call.
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenTablesTest,
    ::testing::Values(
        Broken{"RootPointerAtAnOddAddress", R"({ "rsdp": { "address": "0xE0001" } })",
               [] {
                   EXPECT_EQ(RootPointers(), std::vector<std::uint64_t>{0xE0001});
                   EXPECT_EQ(Sum(0xE0001, 20), 0);
                   EXPECT_EQ(U32(0xE0001 + 16), 0x7FF00000u);
               }},
        Broken{"RootPointerAtTheEndOfTheArea", R"({ "rsdp": { "address": "0xFFFEC" } })",
               [] { EXPECT_EQ(RootPointers(), std::vector<std::uint64_t>{0xFFFEC}); }},
        Broken{"NoRootPointer", R"({ "rsdp": { "omit": true } })",
               [] { EXPECT_TRUE(RootPointers().empty()); }},
        Broken{"RootPointerChecksum", R"({ "rsdp": { "badChecksum": true } })",
               [] { EXPECT_NE(Sum(0xF05B0, 20), 0); }},
        Broken{"NoRsdt", R"({ "rsdt": { "omit": true } })",
               [] {
                   // The pointer is zero but the root pointer's checksum still holds: the omission
                   // is the sole defect, and a reader cannot reject the structure by its sum.
                   EXPECT_EQ(U32(0xF05B0 + 16), 0u);
                   EXPECT_EQ(Sum(0xF05B0, 20), 0);
               }},
        Broken{"RsdtChecksum", R"({ "rsdt": { "badChecksum": true } })",
               [] {
                   EXPECT_NE(Sum(0x7FF00000, 40), 0);
                   EXPECT_EQ(Sum(0x7FF01000, 276), 0) << "only the RSDT is broken";
               }},
        Broken{"RsdtZeroLength", R"({ "rsdt": { "length": 0 } })",
               [] {
                   // Only the length field is wrong. The entry is in place and the 40 bytes really
                   // written still sum to 0, so the case isolates how a zero length is handled.
                   EXPECT_EQ(U32(0x7FF00000 + 4), 0u);
                   EXPECT_EQ(U32(0x7FF00000 + 36), 0x7FF01000u) << "the entry is still there";
                   EXPECT_EQ(Sum(0x7FF00000, 40), 0);
               }},
        Broken{"RsdtTinyLength", R"({ "rsdt": { "length": 20 } })",
               [] { EXPECT_EQ(U32(0x7FF00000 + 4), 20u); }},
        Broken{"RsdtOfMoreThan256Entries", R"({ "rsdt": { "leadingEntries": 300 } })",
               [] {
                   // 300 leading entries plus the FADT make 301, with the FADT at index 300. The
                   // RSDT then takes 36 + 4 * 301 = 1240 bytes.
                   const auto entries = RsdtEntries(0x7FF00000);
                   ASSERT_EQ(entries.size(), 301u);
                   EXPECT_EQ(entries[300], 0x7FF01000u) << "the FADT past the 256th entry";
                   EXPECT_EQ(entries[0], 0x7FF04000u);
                   EXPECT_EQ(Text(entries[0], 4), "SSDT");
                   // The filler table is a bare 36-byte header with a valid checksum.
                   EXPECT_EQ(Sum(entries[0], 36), 0);
                   EXPECT_EQ(Sum(0x7FF00000, 36 + 4 * 301), 0);
               }},
        Broken{"EntriesAfterTheFadt", R"({ "rsdt": { "trailingEntries": 2 } })",
               [] {
                   // Both trailing entries point at the same filler table, so duplicates in the
                   // RSDT are expected here.
                   EXPECT_EQ(RsdtEntries(0x7FF00000),
                             (std::vector<std::uint32_t>{0x7FF01000, 0x7FF04000, 0x7FF04000}));
               }},
        Broken{"FadtUnderAnotherSignature", R"({ "fadt": { "signature": "FACQ" } })",
               [] {
                   const auto entries = RsdtEntries(0x7FF00000);
                   ASSERT_EQ(entries.size(), 1u);
                   EXPECT_EQ(Text(entries[0], 4), "FACQ");
                   // Offset 40 is the DSDT pointer, which stays in place although the table's
                   // signature has changed.
                   EXPECT_EQ(Text(U32(entries[0] + 40), 4), "DSDT") << "found only through its DSDT pointer";
                   EXPECT_EQ(Sum(entries[0], 276), 0);
                   // 512 bytes are more than the table's 276, so a 0 from the service means that
                   // the signature was not found, not that the buffer was too small.
                   Bytes buffer(512);
                   EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("FACP"),
                                                    buffer.data(), 512),
                             0u);
                   EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("FACQ"),
                                                    buffer.data(), 512),
                             276u);
               }},
        Broken{"NoFadt", R"({ "fadt": { "omit": true } })",
               [] {
                   // The RSDT shrinks to its header; no zero entry is left where the FADT pointer
                   // was.
                   EXPECT_EQ(U32(0x7FF00000 + 4), 36u);
                   EXPECT_TRUE(RsdtEntries(0x7FF00000).empty());
               }},
        Broken{"FadtChecksumAndLength", R"({ "fadt": { "badChecksum": true, "length": 116 } })",
               [] {
                   // The header claims 116 bytes while the sum still runs over the 276 bytes of
                   // the full table.
                   EXPECT_EQ(U32(0x7FF01000 + 4), 116u);
                   EXPECT_NE(Sum(0x7FF01000, 276), 0);
               }},
        Broken{"FadtWithoutSmiPortAndPm1Block", R"({ "fadt": { "smiCommandPort": 0, "pm1aEventBlock": 0 } })",
               [] {
                   // Both fields are zero and the checksum matches the changed contents, so the
                   // table itself remains valid.
                   EXPECT_EQ(U32(0x7FF01000 + 48), 0u);
                   EXPECT_EQ(U32(0x7FF01000 + 56), 0u);
                   EXPECT_EQ(Sum(0x7FF01000, 276), 0);
               }},
        Broken{"NoFacs", R"({ "facs": { "omit": true } })",
               [] {
                   // The global lock is a field of the FACS, at offset 16. With no FACS there is
                   // nothing to hold, and the other party must refuse with a logic_error.
                   EXPECT_EQ(U32(0x7FF01000 + 36), 0u);
                   EXPECT_THROW(sim::Board::Instance().Get<sim::GlobalLockParty>().HoldFor(1),
                                std::logic_error);
               }},
        Broken{"FacsHeldAtStart", R"({ "facs": { "globalLock": 2 } })",
               [] { EXPECT_EQ(U32(0x7FF02000 + 16), 2u); }},
        Broken{"NoDsdt", R"({ "dsdt": { "omit": true } })", [] { EXPECT_EQ(U32(0x7FF01000 + 40), 0u); }},
        Broken{"DsdtLengthFarPastTheTable", R"({ "dsdt": { "length": "0x1000000" } })",
               [] {
                   EXPECT_EQ(U32(0x7FF03000 + 4), 0x1000000u);
                   // 66 is the real size, 36 + 3 * 10, whatever the length field claims.
                   EXPECT_EQ(Sum(0x7FF03000, 66), 0) << "the checksum covers the bytes written";
               }},
        Broken{"DsdtChecksum", R"({ "dsdt": { "badChecksum": true } })",
               [] { EXPECT_NE(Sum(0x7FF03000, 66), 0); }},
        Broken{"DsdtWithoutRamb", R"({ "dsdt": { "omitNames": [ "RAMB" ] } })",
               [] {
                   // One name fewer: 36 + 2 * 10 = 56.
                   EXPECT_EQ(U32(0x7FF03000 + 4), 56u);
                   EXPECT_FALSE(DsdtInteger(0x7FF03000, 56, "RAMB"));
                   // Searches the raw bytes as well, since DsdtInteger would also miss a RAMB
                   // stored in another form.
                   EXPECT_EQ(Text(0x7FF03000, 56).find("RAMB"), std::string::npos);
                   EXPECT_EQ(DsdtInteger(0x7FF03000, 56, "ASFH"), 0x7FC00000u) << "the other names stay";
               }},
        Broken{"DsdtWithMoreNames", R"({ "dsdt": { "names": { "XTRA": "0x7A000000", "RAMB": "0x1000" } } })",
               [] {
                   // XTRA is added to the three default names, 36 + 4 * 10 = 76 bytes, while RAMB
                   // replaces its default value instead of appearing a second time.
                   EXPECT_EQ(DsdtInteger(0x7FF03000, 76, "XTRA"), 0x7A000000u);
                   EXPECT_EQ(DsdtInteger(0x7FF03000, 76, "RAMB"), 0x1000u) << "the profile's value wins";
                   EXPECT_EQ(Sum(0x7FF03000, 76), 0);
               }},
        Broken{"TablesElsewhere",
               R"({ "rsdt": { "address": "0x100000" }, "fadt": { "address": "0x100100" } })",
               [] {
                   // The pointers must follow the moved tables: the root pointer names the new
                   // RSDT, and its entry the new FADT.
                   EXPECT_EQ(U32(0xF05B0 + 16), 0x100000u);
                   EXPECT_EQ(RsdtEntries(0x100000), std::vector<std::uint32_t>{0x100100});
                   EXPECT_EQ(Text(0x100100, 4), "FACP");
               }}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

struct BadAcpi {
    const char *acpi;
    // A part of the expected error text; most cases start with the dotted path of the offending
    // key.
    const char *message;
};

class BadAcpiProfileTest : public BoardTest, public ::testing::WithParamInterface<BadAcpi> {};

TEST_P(BadAcpiProfileTest, IsRefusedNamingTheKey)
{
    // Caught by hand because the message has to be inspected. Parsing and configuring both sit in
    // the try block, so either may refuse the profile. An exception of another type is not caught
    // here and fails the test.
    try {
        TheBoard().Configure(
            sim::ParseProfile(std::string(R"({ "extends": "default", "acpi": )") + GetParam().acpi + " }"));
        FAIL() << "accepted";
    } catch (const sim::ProfileError &error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

// Several cases sit right at a limit. A root pointer at 0xFFFED would need 20 bytes up to
// 0x100000, one past the area, while 0xFFFEC is accepted above. 0x7FF02010 is 16 bytes off a
// 64-byte boundary, and 0x7FF01000 is where the default FADT already lies.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadAcpiProfileTest,
    ::testing::Values(
        BadAcpi{R"({ "rsdp": { "address": "0xDFFFF" } })",
                "acpi.rsdp.address: the RSDP lies in 0xE0000-0xFFFFF"},
        BadAcpi{R"({ "rsdp": { "address": "0xFFFED" } })", "acpi.rsdp.address: \"0xFFFED\" is out of range"},
        BadAcpi{R"({ "facs": { "address": "0x7FF02010" } })",
                "acpi.facs.address: the FACS is 64-byte aligned"},
        BadAcpi{R"({ "fadt": { "signature": "FAC" } })", "acpi.fadt.signature: \"FAC\" is not four"},
        BadAcpi{R"({ "dsdt": { "names": { "RAMBO": 1 } } })", "acpi.dsdt.names.RAMBO: \"RAMBO\" is not four"},
        BadAcpi{R"({ "rsdt": { "signature": "XSDT" } })", "acpi.rsdt: unknown key \"signature\""},
        BadAcpi{R"({ "facs": { "address": "0x7FF01000" } })",
                "the FACS table at 0x7FF01000 overlaps the FACP table"},
        BadAcpi{R"({ "rsdt": { "leadingEntries": 2000000 } })",
                "acpi.rsdt.leadingEntries: 2000000 is out of range"}));

} // namespace
