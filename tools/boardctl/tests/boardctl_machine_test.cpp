// boardctl on the real machine: on this machine (not the board) a list runs
// every item to an answer and nothing reaches a port, an MSR or memory;
// --allow-writes checks the board's identity before anything loads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/boardctl/tests/boardctl_runner.h"

namespace boardctl_test {
namespace {

namespace fs = std::filesystem;

std::string TraceText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsDeviceRecord(const std::string &line, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes) {
        if (line.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

TEST(BoardctlRealMachineTest, ListOnThisMachineAnswersEveryItemAndWritesNothing)
{
    // Only on a machine without the devices: where they exist this test
    // would read a real machine's memory.
    for (const char *device : {"/dev/mem", "/dev/port", "/dev/cpu/0/msr"}) {
        if (fs::exists(device))
            GTEST_SKIP() << "this machine has " << device << "; the test reads no real machine's devices";
    }
    const TempFolder folder;
    // What a trace file held before is not kept: the libraries append.
    const fs::path trace = folder.Write("real.trace", "GetPortVal addr=0x80 width=1 value=0x0 length=0\n");
    const RunResult r = RunBoardctl({"--machine", "real", "--json", "list", "--all", "--record", trace.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("hwacc: no port or MSR access"), std::string::npos) << r.err;
    EXPECT_EQ(TraceText(trace).rfind("# hwacc trace 1\n", 0), 0u) << "the trace does not begin with its header";
    // Each refusal is said once; the trace keeps every one.
    const std::vector<std::string> said = Lines(r.err);
    for (size_t i = 0; i < said.size(); ++i) {
        for (size_t j = i + 1; j < said.size(); ++j)
            EXPECT_NE(said[i], said[j]) << "said twice";
    }
    EXPECT_NE(r.out.find("\"items\""), std::string::npos);

    // Every record of a port, an MSR or a write failed; the ACPI tables came.
    size_t records = 0, tables = 0;
    for (const std::string &line : Lines(TraceText(trace))) {
        if (line.empty() || line[0] == '#')
            continue;
        ++records;
        if (line.rfind("GetSystemFirmwareTable ", 0) == 0 && line.find(" failed") == std::string::npos)
            ++tables;
        if (IsDeviceRecord(line, {"GetPortVal ", "SetPortVal ", "SetPortValReg ", "Hwacc_ReadMSR ",
                                  "Hwacc_WriteMSR ", "MapPhysToLin "})) {
            EXPECT_NE(line.find(" failed"), std::string::npos) << line;
        }
    }
    EXPECT_GT(records, 100u);
    EXPECT_GT(tables, 0u) << "no ACPI table was read";

    // The simulated board reads the real machine's trace: it replays it
    // past the first firmware-table query (the two record that query
    // alike), up to the first access where the machines differ.
    const std::vector<std::string> lines = Lines(TraceText(trace));
    size_t firstTable = 0;
    while (firstTable < lines.size() && lines[firstTable].rfind("GetSystemFirmwareTable ", 0) != 0)
        ++firstTable;
    ASSERT_LT(firstTable, lines.size());
    const RunResult replayed = RunBoardctl({"list", "--all", "--replay", trace.string()});
    EXPECT_EQ(replayed.code, 11) << replayed.err;
    const std::string at = "boardctl: replay: " + trace.string() + ":";
    const size_t found = replayed.err.find(at);
    ASSERT_NE(found, std::string::npos) << replayed.err;
    EXPECT_GT(std::stoul(replayed.err.substr(found + at.size())), firstTable + 1) << replayed.err;
}

// The real machine's libraries over a folder standing for "/", with the
// identity files given.
class BoardctlIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path dmi = root_.Path() / "sys/class/dmi/id";
        fs::create_directories(dmi);
        dmi_ = dmi;
        setenv("HWACC_ROOT", root_.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv("HWACC_ROOT"); }
    void Identity(const std::string &vendor, const std::string &name) const
    {
        std::ofstream(dmi_ / "board_vendor") << vendor << "\n";
        std::ofstream(dmi_ / "board_name") << name << "\n";
    }
    TempFolder root_;
    fs::path dmi_;
};

TEST_F(BoardctlIdentityTest, AllowWritesOnAnotherBoardIsRefusedBeforeAnythingLoads)
{
    Identity("Other Maker", "Other Board");
    const RunResult r = RunBoardctl({"--machine", "real", "--allow-writes", "set", "LED", "off"});
    EXPECT_EQ(r.code, 10) << r.err;
    EXPECT_NE(r.err.find("boardctl: --allow-writes refused: this machine is not the board this build is for "
                         "(found \"Other Maker\" \"Other Board\", expected \"ZENT\" \"MODEL TK77-B R5\""),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("hwacc:"), std::string::npos) << "the library was loaded:\n" << r.err;
}

TEST_F(BoardctlIdentityTest, ATraceThatCannotBeWrittenIsSaid)
{
    Identity("Other Maker", "Other Board");
    const RunResult r = RunBoardctl({"--machine", "real", "get", "BCLK Frequency", "--record", "/dev/full"});
    EXPECT_NE(r.err.find("hwacc: cannot write the trace /dev/full: No space left on device; it is incomplete"),
              std::string::npos)
        << r.err;
}

TEST_F(BoardctlIdentityTest, AllowWritesOnTheBoardGoesOnToTheLibrary)
{
    Identity("ZENT", "MODEL TK77-B R5");
    const RunResult r = RunBoardctl({"--machine", "real", "--allow-writes", "get", "LED"});
    EXPECT_NE(r.code, 10) << r.err;
    EXPECT_EQ(r.err.find("refused: this machine"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("hwacc:"), std::string::npos) << "the library said nothing of the empty folder:\n" << r.err;
}

} // namespace
} // namespace boardctl_test
