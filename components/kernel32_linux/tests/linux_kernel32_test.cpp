// The real-machine OS services, built over a test folder of ACPI tables:
// firmware tables, the tick count, debug output and the library lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "include/kernel32.h"
#include "include/kernel32_host.h"

namespace {

namespace fs = std::filesystem;

// The id of a signature: its four bytes in memory order.
uint32_t IdOf(const char (&signature)[5])
{
    uint32_t id = 0;
    // The terminator is left out. On a little-endian machine 'F' (0x46) lands in the lowest byte,
    // which is the byte SignatureOf takes out first.
    std::memcpy(&id, signature, 4);
    return id;
}

// Each case writes tables under its own signatures, so cases can run at once.
void WriteTable(const std::string &name, const std::vector<uint8_t> &bytes)
{
    fs::create_directories(KERNEL32_TEST_TABLES);
    // The temporary stream closes at the end of the statement, so the bytes are on file before any
    // lookup reads them.
    std::ofstream(fs::path(KERNEL32_TEST_TABLES) / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Size must be at least 4, because the signature is copied in whatever the size. The rest is a
// pattern modulo 256: byte 4 is 29, and byte 37 is 260, stored as 4.
std::vector<uint8_t> Table(const char *signature, size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    std::memcpy(bytes.data(), signature, 4);
    return bytes;
}

TEST(FirmwareTableTest, SignatureIdIsMemoryOrder)
{
    EXPECT_EQ(IdOf("FACP"), 0x50434146u);
}

TEST(FirmwareTableTest, CopiesTableThatFitsAndReturnsItsSize)
{
    const auto table = Table("FAC1", 244);
    WriteTable("FAC1", table);
    std::vector<uint8_t> buffer(300, 0xEE);
    ASSERT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("FAC1"), buffer.data(), 300), 244u);
    EXPECT_TRUE(std::equal(table.begin(), table.end(), buffer.begin()));
    EXPECT_EQ(buffer[244], 0xEE) << "wrote past the table";

    // The boundary case: a length equal to the buffer size still counts as fitting.
    std::vector<uint8_t> exact(244, 0);
    ASSERT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("FAC1"), exact.data(), 244), 244u);
    EXPECT_EQ(exact, table);
}

TEST(FirmwareTableTest, BufferTooSmallGetsNothingButLearnsTheSize)
{
    // Larger than one read chunk, so the whole file must be gathered.
    WriteTable("DSD1", Table("DSD1", 9000));
    // One byte short of the table. The copy is all or nothing, so every filler byte must survive
    // while the full length is still returned.
    std::vector<uint8_t> buffer(8999, 0xEE);
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("DSD1"), buffer.data(), 8999), 9000u);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), 8999);
    // A null buffer asks for the size alone, so a caller can allocate and call again.
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("DSD1"), nullptr, 0), 9000u);
}

TEST(FirmwareTableTest, AbsentTableOrOtherProviderIsZero)
{
    // This table exists, so the zero for the other provider below comes from the provider check
    // and not from a missing file.
    WriteTable("RSM1", Table("RSM1", 64));
    uint8_t buffer[64] = {};
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("NONE"), buffer, 64), 0u);
    EXPECT_EQ(GetSystemFirmwareTable(0x524D5342u /* "RSMB" */, IdOf("RSM1"), buffer, 64), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST(FirmwareTableTest, SignatureOutsideTheTableAlphabetIsRefused)
{
    // "SSD_" is allowed; lower case, dots, slashes and NUL are not, so no id
    // reaches a file outside the folder or a name with another length.
    WriteTable("SSD_", Table("SSD_", 40));
    uint8_t buffer[64] = {};
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("SSD_"), buffer, 64), 40u);

    // Pasted after the folder name, "../X" would lead to this real file. Because it exists, a zero
    // shows that the signature was refused, not that opening failed. The lower-case table below
    // serves the same end.
    const fs::path outside = fs::path(KERNEL32_TEST_TABLES).parent_path() / "X";
    std::ofstream(outside) << "outside";
    WriteTable("facp", Table("facp", 40));
    // The last entry is 'A' (0x41) with its high bit set; it falls outside the accepted ranges
    // whether char is signed or not.
    for (const char *bad : {"../X", "facp", "FA.P", "FA/P", "FAC\x01", "FAC\xC1"}) {
        char signature[5] = {};
        std::memcpy(signature, bad, 4);
        EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf(signature), buffer, 64), 0u)
            << bad;
    }
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, 0x00434146u /* "FAC\0" */, buffer, 64),
              0u);
}

TEST(FirmwareTableTest, QueriesGoToTheHardwareAccessTraceWhenOneIsRecorded)
{
    WriteTable("REC1", Table("REC1", 64));
    const fs::path trace = fs::temp_directory_path() / ("k32-trace-" + std::to_string(getpid()) + ".txt");
    fs::remove(trace);
    uint8_t buffer[64] = {};
    ASSERT_EQ(setenv("HWACC_RECORD", trace.c_str(), 1), 0);
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("REC1"), buffer, 64), 64u);
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("NONE"), buffer, 16), 0u);
    unsetenv("HWACC_RECORD");
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("REC1"), buffer, 64), 64u);
    std::ifstream in(trace);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "# hwacc trace 1\n"
                    "GetSystemFirmwareTable addr=0x31434552 width=64 value=0x41435049 length=64\n"
                    "GetSystemFirmwareTable addr=0x454E4F4E width=16 value=0x41435049 length=0 failed\n");
    fs::remove(trace);
}

TEST(TickCountTest, NeverGoesBackIncludingAcrossSleep)
{
    // Differences are taken modulo 2^32, as callers of a wrapping count do.
    uint32_t last = GetTickCount();
    for (int i = 0; i < 1000; ++i) {
        if (i % 100 == 0)
            Sleep(1);
        const uint32_t now = GetTickCount();
        // With last at 0xFFFFFFFF and now at 1 the difference is 2, which passes; one step
        // backwards gives 0xFFFFFFFF, which fails.
        EXPECT_LT(static_cast<uint32_t>(now - last), 0x80000000u) << "went backwards at " << i;
        last = now;
    }
    Sleep(0);
}

TEST(LibraryLookupTest, KernelNameGivesHandleThatResolvesTheSixServices)
{
    void *module = LoadLibraryA("kernel32.dll");
    ASSERT_NE(module, nullptr);
    // The name is compared without regard to case, and the handle is the address of one constant,
    // so each spelling gives the same pointer.
    EXPECT_EQ(LoadLibraryA("KERNEL32.DLL"), module);
    EXPECT_EQ(LoadLibraryA("Kernel32.Dll"), module);
    EXPECT_EQ(LoadLibraryA("user32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("kernel32"), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);

    EXPECT_EQ(GetProcAddress(module, "OutputDebugStringA"), reinterpret_cast<void *>(&OutputDebugStringA));
    EXPECT_EQ(GetProcAddress(module, "Sleep"), reinterpret_cast<void *>(&Sleep));
    EXPECT_EQ(GetProcAddress(module, "GetTickCount"), reinterpret_cast<void *>(&GetTickCount));
    EXPECT_EQ(GetProcAddress(module, "LoadLibraryA"), reinterpret_cast<void *>(&LoadLibraryA));
    EXPECT_EQ(GetProcAddress(module, "GetProcAddress"), reinterpret_cast<void *>(&GetProcAddress));
    EXPECT_EQ(GetProcAddress(module, "GetSystemFirmwareTable"),
              reinterpret_cast<void *>(&GetSystemFirmwareTable));

    using TableFunction = uint32_t (*)(uint32_t, uint32_t, void *, uint32_t);
    // The lookup returns a plain address; the cast must match the service's real signature before
    // it can be called.
    auto table = reinterpret_cast<TableFunction>(GetProcAddress(module, "GetSystemFirmwareTable"));
    EXPECT_EQ(table(FIRMWARE_TABLE_PROVIDER_ACPI, IdOf("NONE"), nullptr, 0), 0u);

    EXPECT_EQ(GetProcAddress(module, "ExitProcess"), nullptr);
    // Unlike the library name, export names are case-sensitive.
    EXPECT_EQ(GetProcAddress(module, "sleep"), nullptr);
    EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
    // A handle is recognised by its address alone, so a pointer to something else fails even with
    // a known name.
    int other = 0;
    EXPECT_EQ(GetProcAddress(&other, "Sleep"), nullptr);
}

class DebugOutputTest : public ::testing::Test {
protected:
    // Setting a null sink also closes an open debug file, so this one call resets whichever
    // destination a case chose and drops contexts that point at its locals.
    void TearDown() override { Kernel32_SetDebugSink(nullptr, nullptr); }
};

TEST_F(DebugOutputTest, SinkReceivesEveryTextUntilSilenced)
{
    std::vector<std::string> texts;
    Kernel32_SetDebugSink(
        [](const char *text, void *context) {
            static_cast<std::vector<std::string> *>(context)->push_back(text);
        },
        &texts);
    OutputDebugStringA("register item 06040013\r\n");
    // An empty text is still delivered, while null returns before reaching the sink, hence two
    // texts and not three.
    OutputDebugStringA("");
    OutputDebugStringA(nullptr);
    Kernel32_SetDebugSink(nullptr, nullptr);
    OutputDebugStringA("lost\r\n");
    EXPECT_EQ(texts, (std::vector<std::string>{"register item 06040013\r\n", ""}));
}

TEST_F(DebugOutputTest, FileSinkAppendsAndNullSilences)
{
    const fs::path path = fs::temp_directory_path() / ("k32-debug-" + std::to_string(getpid()) + ".txt");
    // Existing content makes appending distinguishable from truncating.
    std::ofstream(path) << "before\n";
    ASSERT_EQ(Kernel32_SetDebugFile(path.c_str()), 1u);
    OutputDebugStringA("one\r\n");
    OutputDebugStringA("two");
    // A null path is a successful request for silence: it closes the file and returns 1.
    ASSERT_EQ(Kernel32_SetDebugFile(nullptr), 1u);
    OutputDebugStringA("silent\r\n");
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Texts are written as they come, with no line ending added after "two".
    EXPECT_EQ(text, "before\none\r\ntwo");
    fs::remove(path);

    // Opening fails before the current destination is touched, so a failed call changes nothing.
    EXPECT_EQ(Kernel32_SetDebugFile("/nonexistent-folder/debug.txt"), 0u);
}

TEST_F(DebugOutputTest, SinkReplacesFile)
{
    const fs::path path = fs::temp_directory_path() / ("k32-debug2-" + std::to_string(getpid()) + ".txt");
    // Opening for append creates the file, so the size check below finds an empty file instead of
    // throwing.
    ASSERT_EQ(Kernel32_SetDebugFile(path.c_str()), 1u);
    std::string seen;
    Kernel32_SetDebugSink(
        [](const char *text, void *context) { *static_cast<std::string *>(context) += text; }, &seen);
    OutputDebugStringA("to the sink");
    EXPECT_EQ(seen, "to the sink");
    // Installing the sink closed the file, and a text goes to one destination only.
    EXPECT_EQ(fs::file_size(path), 0u);
    fs::remove(path);
}

TEST_F(DebugOutputTest, StandardErrorSink)
{
    // A lone dash selects the standard error stream itself rather than a file of that name.
    ASSERT_EQ(Kernel32_SetDebugFile("-"), 1u);
    ::testing::internal::CaptureStderr();
    OutputDebugStringA("to stderr\r\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\r\n");
    // Standard error is let go without being closed, so it stays usable for whatever runs next.
    Kernel32_SetDebugFile(nullptr);
}

} // namespace
