/*
 * Checks the kernel32 services that the simulated board offers to a program: debug text, library
 * and function lookup, and firmware tables. Debug text goes to the board's capture and, when they
 * are set, also to a sink callback or a file. Both are set through global functions and not
 * through the board, so a test that sets one has to clear it again. Firmware tables are found by
 * provider and id; providers added to the board are asked first and its table store second.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/kernel32.h"
#include "include/kernel32_host.h"

namespace {

using ::testing::ElementsAre;

class Kernel32Test : public BoardTest {
protected:
    // A sink's context is a local vector of the test. It is cleared here as well, so that a test
    // which stops early leaves no pointer to a dead vector for later debug text.
    void TearDown() override
    {
        Kernel32_SetDebugSink(nullptr, nullptr);
        BoardTest::TearDown();
    }
};

// Sink callback: the context is the vector given to Kernel32_SetDebugSink, and the text is copied
// into it.
void Collect(const char *text, void *context)
{
    static_cast<std::vector<std::string> *>(context)->push_back(text);
}

TEST_F(Kernel32Test, DebugTextIsCapturedInOrderAndForwardedToTheSink)
{
    OutputDebugStringA("before any sink\r\n");
    std::vector<std::string> sunk;
    Kernel32_SetDebugSink(Collect, &sunk);
    OutputDebugStringA("one\r\n");
    OutputDebugStringA("two");
    Kernel32_SetDebugSink(nullptr, nullptr);
    OutputDebugStringA("silent");
    // The capture holds all four texts whether or not a sink was set, while the sink got just the
    // two sent between its setting and its clearing.
    EXPECT_THAT(TheBoard().Debug().Texts(), ElementsAre("before any sink\r\n", "one\r\n", "two", "silent"));
    EXPECT_THAT(sunk, ElementsAre("one\r\n", "two"));
}

TEST_F(Kernel32Test, DebugFileIsAppendedAndNullSilences)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("sim_debug_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       "_" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt");
    {
        // The temporary stream closes at the end of the statement, so the old line is on disk
        // before the debug file is opened for appending.
        std::ofstream(path) << "old\n";
    }
    ASSERT_EQ(Kernel32_SetDebugFile(path.c_str()), 1u);
    OutputDebugStringA("line 1\r\n");
    OutputDebugStringA("line 2\r\n");
    ASSERT_EQ(Kernel32_SetDebugFile(nullptr), 1u);
    OutputDebugStringA("not written");
    // Binary mode keeps each carriage return, so the comparison sees the bytes exactly as they
    // were sent.
    std::ifstream in(path, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(content, "old\nline 1\r\nline 2\r\n");
    std::filesystem::remove(path);

    // A file that cannot be opened is reported with 0, where success and switching off both give
    // 1.
    EXPECT_EQ(Kernel32_SetDebugFile("/nonexistent-folder/x/debug.txt"), 0u);
    EXPECT_EQ(Kernel32_SetDebugFile("-"), 1u);
    Kernel32_SetDebugFile(nullptr);
}

TEST_F(Kernel32Test, LoadLibraryKnowsOnlyKernel32AndGetProcAddressTheSixServices)
{
    EXPECT_EQ(LoadLibraryA("user32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("kernel32"), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    // Upper and lower case do not matter in the library name, but the extension does: "kernel32"
    // was refused above. Both spellings give the same handle.
    void *os = LoadLibraryA("Kernel32.DLL");
    ASSERT_NE(os, nullptr);
    EXPECT_EQ(LoadLibraryA("kernel32.dll"), os);

    EXPECT_EQ(GetProcAddress(os, "GetSystemFirmwareTable"),
              reinterpret_cast<void *>(&GetSystemFirmwareTable));
    EXPECT_EQ(GetProcAddress(os, "OutputDebugStringA"), reinterpret_cast<void *>(&OutputDebugStringA));
    EXPECT_EQ(GetProcAddress(os, "Sleep"), reinterpret_cast<void *>(&Sleep));
    EXPECT_EQ(GetProcAddress(os, "GetTickCount"), reinterpret_cast<void *>(&GetTickCount));
    EXPECT_EQ(GetProcAddress(os, "LoadLibraryA"), reinterpret_cast<void *>(&LoadLibraryA));
    EXPECT_EQ(GetProcAddress(os, "GetProcAddress"), reinterpret_cast<void *>(&GetProcAddress));
    EXPECT_EQ(GetProcAddress(os, "GetSystemFirmwareTableW"), nullptr);
    // Function names, unlike the library name, are matched with their case.
    EXPECT_EQ(GetProcAddress(os, "sleep"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "Sleep"), nullptr);

    // Through the resolved pointer, as the product calls it.
    using TableFn = uint32_t (*)(uint32_t, uint32_t, void *, uint32_t);
    auto fn = reinterpret_cast<TableFn>(GetProcAddress(os, "GetSystemFirmwareTable"));
    // A null buffer of size 0 asks for the size alone, the usual first call before the caller
    // allocates.
    EXPECT_EQ(fn(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("FACP"), nullptr, 0), 276u)
        << "the size of the default board's FADT";
}

TEST_F(Kernel32Test, FirmwareTableIsCopiedOnlyWhenItFits)
{
    const sim::Bytes table = {'M', 'C', 'F', 'G', 8, 0, 0, 0};
    const std::uint32_t id = sim::TableSignature("MCFG");
    // A table id has its first letter in the lowest byte: 'M' is 0x4D and 'G' is 0x47, giving
    // 0x4746434D. Provider codes run the other way, with 'R' (0x52) of "RSMB" in the top byte.
    EXPECT_EQ(id, 0x4746434Du);
    TheBoard().FirmwareTables().Set(FIRMWARE_TABLE_PROVIDER_ACPI, id, table);
    // The filler 0xCC does not occur in the table, so a partial copy would show.
    std::vector<std::uint8_t> buffer(8, 0xCC);

    // With 7 bytes for a table of 8, the call returns the size needed. A caller must compare the
    // result with its buffer size, since a nonzero value alone does not mean that data was copied.
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, id, buffer.data(), 7), 8u);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(8, 0xCC)) << "too small: nothing copied";
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, id, nullptr, 0), 8u);
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, id, buffer.data(), 8), 8u);
    EXPECT_EQ(buffer, table);
    EXPECT_EQ(
        GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("HPET"), buffer.data(), 8),
        0u);
    // The id exists, but under another provider, so nothing is found.
    EXPECT_EQ(GetSystemFirmwareTable(sim::ProviderCode("RSMB"), id, buffer.data(), 8), 0u);
    EXPECT_EQ(sim::ProviderCode("RSMB"), 0x52534D42u);
}

TEST_F(Kernel32Test, ProvidersAnswerBeforeTheStore)
{
    // Answers a single pair of provider and id. The empty result for all others passes the
    // question on.
    struct Built : sim::FirmwareTableProvider {
        std::optional<sim::Bytes> Table(std::uint32_t provider, std::uint32_t id) override
        {
            if (provider == FIRMWARE_TABLE_PROVIDER_ACPI && id == sim::TableSignature("SLIC")) {
                return sim::Bytes{1, 2, 3};
            }
            return std::nullopt;
        }
    };
    // The stored table is 1 byte long and the provider's is 3, so the returned size alone shows
    // which of them answered.
    TheBoard().FirmwareTables().Set(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("SLIC"), {9});
    TheBoard().FirmwareTables().AddProvider(std::make_shared<Built>());
    std::uint8_t buffer[3] = {};
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, sim::TableSignature("SLIC"), buffer, 3),
              3u);
    EXPECT_EQ(buffer[2], 3);
}

} // namespace
