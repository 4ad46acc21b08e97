#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "include/kernel32.h"
#include "sim/devices/latch/latch_device.h"
#include "include/simboard_control.h"
#include "sim/tests/temp_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ProfileTest = BoardTest;

// Mixes the accepted spellings: plain integers beside "0x" strings, hex bytes with and without
// spaces, and a table provider given as four letters or as a number. The expected values in
// EveryFieldReachesTheBoard are read off this text, so the two have to change together.
constexpr const char *kFullProfile = R"({
  "name": "test board",
  "cpu": {
    "cpuid": [ { "leaf": 0, "eax": 5, "ebx": "0x756E6547", "ecx": "0x6C65746E", "edx": "0x49656E69" },
               { "leaf": "0x7", "subleaf": 1, "eax": "0x10" } ],
    "msr": [ { "index": "0x150", "value": "0x8000001100000000" } ]
  },
  "ports": [ { "port": "0x295", "value": "0x1234", "size": 2 },
             { "port": 128, "value": 7, "readOnly": true } ],
  "memory": [ { "address": "0xF0000", "bytes": "52 53 44 20 50 54 52 20" } ],
  "firmwareTables": [ { "provider": "ACPI", "id": "FACP", "bytes": "46414350" },
                      { "provider": "0x52534D42", "id": 0, "bytes": "00" } ],
  "tickQuantumMs": 3,
  "clockStartMs": "0xFFFFFFF0",
  "allocationPool": { "base": "0x40000000", "size": "0x100000" }
})";

TEST_F(ProfileTest, EveryFieldReachesTheBoard)
{
    TheBoard().Configure(sim::ParseProfile(kFullProfile));
    EXPECT_EQ(TheBoard().Name(), "test board");

    std::uint32_t regs[4];
    Hwacc_Cpuid(0, 0, regs);
    EXPECT_EQ(regs[0], 5u);
    // The entry spells its leaf as the string "0x7" and is found under the number 7, together with
    // its subleaf 1.
    Hwacc_Cpuid(7, 1, regs);
    EXPECT_EQ(regs[0], 0x10u);
    Hwacc_Cpuid(6, 0, regs);
    EXPECT_EQ(regs[0], 0u) << "a profile without extends does not inherit the default leaves";

    std::uint32_t msr[2];
    // The high half of the 64-bit value lands in msr[1]: 0x8000001100000000 gives 0x80000011
    // there.
    Hwacc_ReadMSR(0x150, msr);
    EXPECT_EQ(msr[1], 0x80000011u);

    std::uint32_t value = 0;
    // The two-byte value 0x1234 lies in port space low byte first, so 0x295 answers 0x34 and 0x296
    // answers 0x12.
    GetPortVal(0x295, &value, 1);
    EXPECT_EQ(value, 0x34u);
    GetPortVal(0x296, &value, 1);
    EXPECT_EQ(value, 0x12u);
    // Port 128 in the profile is 0x80 and is marked readOnly, so the 9 written here is dropped and
    // the 7 stays.
    SetPortVal(0x80, 9, 1);
    GetPortVal(0x80, &value, 1);
    EXPECT_EQ(value, 7u);

    EXPECT_EQ(TheBoard().Memory().Read(0xF0000, 8),
              (std::vector<std::uint8_t>{'R', 'S', 'D', ' ', 'P', 'T', 'R', ' '}));

    std::uint8_t table[4];
    // The table id carries its first letter in the lowest byte: 'F' 0x46, 'A' 0x41, 'C' 0x43, 'P'
    // 0x50 make 0x50434146.
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, 0x50434146, table, 4), 4u);
    EXPECT_EQ(table[0], 'F');
    // The result is the length of the table, 1 byte here, and not the 4 bytes the buffer offers.
    EXPECT_EQ(GetSystemFirmwareTable(0x52534D42, 0, table, 4), 1u);

    // Each call returns the current count and then moves it by tickQuantumMs, so the first sees
    // the start value and the second sees 3 more. An extra call before these lines would shift
    // both numbers.
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF3u);

    uintptr_t release = 0;
    EXPECT_EQ(AllocatePhysMemory(0x1000, &release), 0x40000000u);
    FreePhysMemory(release);
    // The pool is 0x100000 bytes and was just given back in full, so a request one byte larger
    // fails for its size alone and yields 0.
    EXPECT_EQ(AllocatePhysMemory(0x100001, &release), 0u);
}

TEST_F(ProfileTest, ExtendsDefaultKeepsTheBuiltInBoardAddsToItAndNullRemovesADevice)
{
    // The default board comes first and the profile's own entries are laid over it. A null value
    // works differently from a missing key: it takes the inherited port device away.
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "cpu": { "msr": [ { "index": "0xCE", "value": 0 } ] }, "ports": null })"));
    std::uint32_t regs[4];
    Hwacc_Cpuid(6, 0, regs);
    // The profile text has no cpuid entries, so a set bit in leaf 6 can only come from the default
    // board.
    EXPECT_TRUE(regs[0] & (1u << 7));
    // Starts at 1 so that the 0 expected below has to be written by the read.
    std::uint32_t msr[2] = {1, 1};
    Hwacc_ReadMSR(0xCE, msr);
    EXPECT_EQ(msr[0], 0u) << "later entries win";
    EXPECT_EQ(TheBoard().Name(), sim::DefaultProfile().name);
    EXPECT_EQ(TheBoard().Find<sim::LatchDevice>(), nullptr);
    std::uint32_t value = 0;
    // With the latch device gone nobody claims port 0x80, and the read is recorded as an error
    // instead of being answered.
    GetPortVal(0x80, &value, 1);
    EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre("GetPortVal of unclaimed port 0x80 (size 1)"));
}

TEST_F(ProfileTest, AProfileWithoutDevicesReplacesTheBoardAndSaysSo)
{
    std::vector<std::string> received;
    // Installed before Configure, because the notice is raised while the profile is being applied.
    TheBoard().SetNoticeReceiver([&](const std::string &text) { received.push_back(text); });
    TheBoard().Configure(sim::ParseProfile(R"({ "name": "bare", "tickQuantumMs": 2 })"));
    const std::string notice =
        "profile \"bare\" defines no device: without \"extends\": \"default\" a profile "
        "replaces the built-in board";
    EXPECT_THAT(TheBoard().Notices(), ElementsAre(notice));
    EXPECT_THAT(received, ElementsAre(notice));
    EXPECT_TRUE(TheBoard().Devices().empty());

    // Emptied so that the next check sees new notices only. The board's own Notices() list needs
    // no clearing here, as it describes the latest configuration.
    received.clear();
    TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default" })"));
    EXPECT_TRUE(received.empty()) << "the receiver stays across configurations";
    EXPECT_TRUE(TheBoard().Notices().empty());

    // A profile without a name is named by its file.
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "unnamed.json";
    std::ofstream(file) << R"({ "tickQuantumMs": 2 })";
    // The file's path stands in for the name and appears without the quotes that surround a real
    // name such as "bare" above.
    TheBoard().Configure(sim::LoadProfile(file));
    EXPECT_THAT(received, ElementsAre("profile " + file.string() +
                                      " defines no device: without \"extends\": \"default\" a profile "
                                      "replaces the built-in board"));
}

// One rejected profile text and the part of the error message it must produce.
struct BadProfile {
    const char *json;
    // Matched as a substring of what(), so a case may leave out the key path or the end of the
    // message.
    const char *message;
};

class BadProfileTest : public ::testing::TestWithParam<BadProfile> {};

TEST_P(BadProfileTest, IsRejectedWithAMessageNamingTheKey)
{
    // FAIL() returns from the test when the parser accepts the text. Only ProfileError is caught,
    // so any other exception type fails the test too.
    try {
        sim::ParseProfile(GetParam().json);
        FAIL() << "accepted";
    } catch (const sim::ProfileError &error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

// Errors of structure. List positions in the key path count from 0, so the misspelt second msr
// entry is cpu.msr[1]. A port entry without a size is one byte wide, which is why 0x100 does not
// fit. 1E400 follows the JSON grammar but exceeds a double, and it is reported as invalid JSON
// like the truncated text before it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BadProfileTest,
    ::testing::Values(
        BadProfile{R"({ "name": "x", "cpuId": [] })", "profile: top level: unknown key \"cpuId\""},
        BadProfile{R"({ "cpu": { "msr": [ { "index": 1, "value": 2 }, { "index": 1, "valu": 2 } ] } })",
                   "profile: cpu.msr[1]: unknown key \"valu\""},
        BadProfile{R"({ "cpu": { "msr": [ { "value": 2 } ] } })", "cpu.msr[0]: missing key \"index\""},
        BadProfile{R"({ "ports": [ { "port": 1, "value": 0, "size": 3 } ] })", "size must be 1, 2 or 4"},
        BadProfile{R"({ "ports": [ { "port": 1, "value": "0x100" } ] })",
                   "ports[0].value: does not fit in 1 byte"},
        BadProfile{R"({ "memory": [ { "address": 0, "bytes": "123" } ] })", "memory[0].bytes: odd number"},
        BadProfile{R"({ "memory": [ { "address": 0, "bytes": "zz" } ] })", "not a hex digit"},
        BadProfile{R"({ "cpu": { "cpuid": { "leaf": 1 } } })", "cpu.cpuid: expected a list"},
        BadProfile{R"({ "extends": "other" })", "only \"default\""},
        BadProfile{R"({ "name": "x", )", "not valid JSON"},
        BadProfile{R"({ "clockStartMs": 1E400 })", "not valid JSON"}));

// Errors of value. The limit follows the field: 0xFFFF for a port, 32 bits for tickQuantumMs, 64
// bits for clockStartMs. As a string, 18446744073709551616 (2 to the power of 64) is quoted digit
// for digit; as a bare JSON number it has already become a double, so the message shows
// 1.8446744073709552e+19. The last three cases hold numbers that parse well and fail on the rules
// of the allocation pool.
INSTANTIATE_TEST_SUITE_P(
    Numbers, BadProfileTest,
    ::testing::Values(
        BadProfile{R"({ "tickQuantumMs": " -1" })", "tickQuantumMs: \" -1\" is not a number"},
        BadProfile{R"({ "tickQuantumMs": "-1" })", "tickQuantumMs: \"-1\" is not a number"},
        BadProfile{R"({ "tickQuantumMs": -1 })", "tickQuantumMs: -1 is negative"},
        BadProfile{R"({ "tickQuantumMs": "010" })",
                   "tickQuantumMs: \"010\" is not a number (a decimal number "
                   "has no leading zero"},
        BadProfile{R"({ "tickQuantumMs": "0xG1" })",
                   "\"0xG1\" is not a number (0x is followed by hex digits"},
        BadProfile{R"({ "tickQuantumMs": "0x" })", "\"0x\" is not a number"},
        BadProfile{R"({ "tickQuantumMs": "" })", "\"\" is not a number (empty)"},
        BadProfile{R"({ "tickQuantumMs": 1.5 })", "tickQuantumMs: 1.5 is not a whole number"},
        BadProfile{R"({ "tickQuantumMs": "4294967296" })",
                   "tickQuantumMs: \"4294967296\" is out of range (at most 0xFFFFFFFF)"},
        BadProfile{R"({ "clockStartMs": "18446744073709551616" })",
                   "clockStartMs: \"18446744073709551616\" is out of range (at most 0xFFFFFFFFFFFFFFFF)"},
        BadProfile{R"({ "clockStartMs": 18446744073709551616 })",
                   "clockStartMs: 1.8446744073709552e+19 is out of range"},
        BadProfile{R"({ "clockStartMs": "0x10000000000000000" })",
                   "clockStartMs: \"0x10000000000000000\" is out of range"},
        BadProfile{R"({ "ports": [ { "port": "0x10000", "value": 0 } ] })",
                   "ports[0].port: \"0x10000\" is out of range (at most 0xFFFF)"},
        BadProfile{R"({ "cpu": { "cpuid": [ { "leaf": "six" } ] } })",
                   "cpu.cpuid[0].leaf: \"six\" is not a number"},
        BadProfile{R"({ "tickQuantumMs": true })", "tickQuantumMs: expected a number"},
        BadProfile{R"({ "tickQuantumMs": 0 })", "tickQuantumMs: the tick count moves by at least 1 ms"},
        BadProfile{R"({ "allocationPool": { "base": "0x1001", "size": 1 } })",
                   "allocationPool.base: must start on a page boundary"},
        BadProfile{R"({ "allocationPool": { "base": "0x1000", "size": 0 } })",
                   "allocationPool.size: must not be 0: an empty pool holds no allocation"},
        BadProfile{R"({ "allocationPool": { "base": "0xFFFFF000", "size": "0x1000000000" } })",
                   "allocationPool: the pool runs past the decoded space"}));

// JSON parsers commonly keep one of two equal keys without a word, which would hide an edit to the
// other. The check works per object at any depth shown here: "port" in ports[0] and again in
// ports[1] is fine, while "value" twice inside ports[1] is not.
INSTANTIATE_TEST_SUITE_P(
    DuplicateKeys, BadProfileTest,
    ::testing::Values(
        BadProfile{R"({ "name": "a", "name": "b" })", "profile: top level: key \"name\" is given twice"},
        BadProfile{R"({ "cpu": { "msr": [ { "index": 1, "index": 2, "value": 0 } ] } })",
                   "profile: cpu.msr[0]: key \"index\" is given twice"},
        BadProfile{R"({ "ports": [ { "port": 1, "value": 0 }, { "port": 2, "value": 0, "value": 1 } ] })",
                   "profile: ports[1]: key \"value\" is given twice"},
        BadProfile{R"({ "acpi": { "dsdt": { "names": { "RAMB": 1, "RAMB": 2 } } } })",
                   "profile: acpi.dsdt.names: key \"RAMB\" is given twice"},
        BadProfile{R"({ "cpu": {}, "cpu": {} })", "profile: top level: key \"cpu\" is given twice"}));

// The accepting side of the Numbers cases: the largest values that still fit, each one below a
// value rejected there.
TEST(ProfileNumbersTest, DecimalAndHexStringsAndJsonIntegersUpToTheFieldsLimit)
{
    const sim::Profile profile = sim::ParseProfile(
        R"({ "tickQuantumMs": "4294967295", "clockStartMs": "0xFFFFFFFFFFFFFFFF",
             "allocationPool": { "base": 0, "size": "0X10" } })");
    EXPECT_EQ(profile.tickQuantumMs, 0xFFFFFFFFu);
    EXPECT_EQ(profile.clockStartMs, 0xFFFFFFFFFFFFFFFFull);
    // The prefix may be a capital 0X. A size of 16 passes although it is no whole page; the page
    // rule concerns the base.
    EXPECT_EQ(profile.allocationPool->size, 16u);
    EXPECT_EQ(sim::ParseProfile(R"({ "clockStartMs": 18446744073709551615 })").clockStartMs,
              0xFFFFFFFFFFFFFFFFull);
    // A lone "0" does not count as a leading zero, unlike "010".
    EXPECT_EQ(sim::ParseProfile(R"({ "clockStartMs": "0" })").clockStartMs, 0u);
}

TEST_F(ProfileTest, ConfigureFromFileAndAFailureLeavesTheBoardAsItWas)
{
    TempFolder folder;
    const auto good = folder.Path() / "good.json";
    const auto bad = folder.Path() / "bad.json";
    std::ofstream(good) << R"({ "name": "from file", "ports": [ { "port": "0x2E", "value": "0x87" } ] })";
    std::ofstream(bad) << R"({ "name": "typo", "tickQuantum": 1 })";

    ASSERT_EQ(SimBoard_Configure(good.c_str(), nullptr), 1u) << SimBoard_LastError();
    EXPECT_STREQ(SimBoard_LastError(), "");
    EXPECT_EQ(TheBoard().Name(), "from file");

    // The file misspells tickQuantumMs. The error text carries both the file and the key, since
    // the caller gets no exception to inspect.
    EXPECT_EQ(SimBoard_Configure(bad.c_str(), nullptr), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("bad.json"));
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("unknown key \"tickQuantum\""));
    EXPECT_EQ(TheBoard().Name(), "from file");
    // Reading the port shows that the devices survived the failure as well as the name.
    std::uint32_t value = 0;
    GetPortVal(0x2E, &value, 1);
    EXPECT_EQ(value, 0x87u);

    const auto far = folder.Path() / "far.json";
    std::ofstream(far) << R"({ "memory": [ { "address": "0x7FFFFFFFFFFF", "bytes": "00" } ] })";
    // This profile is valid JSON with a number that fits 64 bits; it is refused for where the
    // memory would lie.
    EXPECT_EQ(SimBoard_Configure(far.c_str(), nullptr), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("beyond the decoded space"));
    EXPECT_EQ(TheBoard().Name(), "from file");

    const auto overlap = folder.Path() / "overlap.json";
    // The FACP table starts at 0x7FF01000, so a DSDT at 0x7FF01010 would begin 16 bytes inside it.
    std::ofstream(overlap) << R"({ "extends": "default", "acpi": { "dsdt": { "address": "0x7FF01010" } } })";
    EXPECT_EQ(SimBoard_Configure(overlap.c_str(), nullptr), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("overlaps the FACP table"));
    EXPECT_EQ(TheBoard().Name(), "from file") << "a device that cannot be built leaves the board too";

    // A null path selects the default profile, and the failures before it do not stand in the way.
    ASSERT_EQ(SimBoard_Configure(nullptr, nullptr), 1u);
    EXPECT_EQ(TheBoard().Name(), sim::DefaultProfile().name);
}

// A profile path that is not a plain, reasonably sized file.
struct BadFile {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture. An ASSERT inside one
    // returns from that lambda only, not from the test.
    void (*make)(const std::filesystem::path &path);
    const char *reason;
};

class BadProfileFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadProfileFileTest, IsRefusedWithAMessageNamingTheFile)
{
    TempFolder folder;
    const auto path = folder.Path() / GetParam().name;
    GetParam().make(path);
    try {
        sim::LoadProfile(path);
        FAIL() << "accepted";
    } catch (const sim::ProfileError &error) {
        // The reason has to follow the full path and a colon directly, so the match also fixes the
        // layout of the message.
        EXPECT_THAT(error.what(), HasSubstr(path.string() + ": " + GetParam().reason));
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, so the loader has to notice
// the file's kind without waiting on it. The missing file is the one case whose maker does
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BadProfileFileTest,
    ::testing::Values(BadFile{"fifo.json",
                              [](const auto &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
                              "is not a regular file"},
                      BadFile{"folder.json",
                              [](const auto &path) { std::filesystem::create_directory(path); },
                              "is a directory"},
                      BadFile{"sparse.json",
                              [](const auto &path) {
                                  // The temporary stream closes at the end of this statement,
                                  // before the file is resized. It still begins with "{}", so its
                                  // size of 5 << 30 = 5368709120 bytes is what gets it refused,
                                  // against a limit of 4 MiB.
                                  std::ofstream(path) << "{}";
                                  std::filesystem::resize_file(path, std::uintmax_t{5} << 30);
                              },
                              "is too large (5368709120 bytes, at most 4194304)"},
                      BadFile{"missing.json", [](const auto &) {}, "cannot open: No such file or directory"}),
    [](const auto &testCase) {
        // GoogleTest does not allow a dot in a parameter name, so "fifo.json" becomes "fifo". The
        // part before the dot must therefore be unique among the cases.
        const std::string name = testCase.param.name;
        return name.substr(0, name.find('.'));
    });

// /dev/zero never reports an end of file, so a loader that read first and checked later would not
// finish.
TEST(BadProfileDeviceTest, DevZeroIsRefusedAsNotARegularFile)
{
    try {
        sim::LoadProfile("/dev/zero");
        FAIL() << "accepted";
    } catch (const sim::ProfileError &error) {
        EXPECT_THAT(error.what(), HasSubstr("/dev/zero: is not a regular file"));
    }
}

TEST_F(ProfileTest, ControlApiProgressReceiverGetsEachRecord)
{
    struct Seen {
        uintptr_t callback = 0;
        std::uint32_t count = 0, lastOffset = 0;
    } seen;
    // The lambda becomes a C function pointer and cannot capture, so the local `seen` travels
    // through the context pointer. The receiver must be removed before `seen` goes out of scope.
    SimBoard_SetProgressReceiver(
        [](uintptr_t callback, const HwaccProgressRecord *record, void *context) {
            auto *s = static_cast<Seen *>(context);
            s->callback = callback;
            ++s->count;
            s->lastOffset = record->offset;
        },
        &seen);
    SEG32_CALLBACK(0x1234, HwaccProgressRecord{0, 0x20000, 0x10000, 0, 1});
    // A null receiver ends the delivery. The second record must not reach `seen`, whose count
    // stays 1 and whose last offset stays 0x20000.
    SimBoard_SetProgressReceiver(nullptr, nullptr);
    SEG32_CALLBACK(0x1234, HwaccProgressRecord{0, 0x30000, 0x10000, 0, 1});
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(seen.callback, 0x1234u);
    EXPECT_EQ(seen.lastOffset, 0x20000u);
    // The board keeps its own list of records whether or not a receiver is installed.
    EXPECT_EQ(TheBoard().Progress().size(), 2u);
}

} // namespace
