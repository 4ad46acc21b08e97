#include <cstdint>
#include <fstream>
#include <string>

#include <gmock/gmock.h>

#include "board_fixture.h"
#include "hwacc.h"
#include "kernel32.h"
#include "sim/simboard_control.h"
#include "temp_folder.h"

namespace {

using ::testing::HasSubstr;
using ProfileTest = BoardTest;

constexpr const char *kFullProfile = R"({
  "name": "test board",
  "cpuid": [ { "leaf": 0, "eax": 5, "ebx": "0x756E6547", "ecx": "0x6C65746E", "edx": "0x49656E69" },
             { "leaf": "0x7", "subleaf": 1, "eax": "0x10" } ],
  "msr": [ { "index": "0x150", "value": "0x8000001100000000" } ],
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
    board().configure(sim::parseProfile(kFullProfile));
    EXPECT_EQ(board().name(), "test board");

    std::uint32_t regs[4];
    Hwacc_Cpuid(0, 0, regs);
    EXPECT_EQ(regs[0], 5u);
    Hwacc_Cpuid(7, 1, regs);
    EXPECT_EQ(regs[0], 0x10u);
    Hwacc_Cpuid(6, 0, regs);
    EXPECT_EQ(regs[0], 0u) << "a profile without extends does not inherit the default leaves";

    std::uint32_t msr[2];
    Hwacc_ReadMSR(0x150, msr);
    EXPECT_EQ(msr[1], 0x80000011u);

    std::uint32_t value = 0;
    GetPortVal(0x295, &value, 1);
    EXPECT_EQ(value, 0x34u);
    GetPortVal(0x296, &value, 1);
    EXPECT_EQ(value, 0x12u);
    SetPortVal(0x80, 9, 1);
    GetPortVal(0x80, &value, 1);
    EXPECT_EQ(value, 7u);

    EXPECT_EQ(board().memory().read(0xF0000, 8),
              (std::vector<std::uint8_t>{'R', 'S', 'D', ' ', 'P', 'T', 'R', ' '}));

    std::uint8_t table[4];
    EXPECT_EQ(GetSystemFirmwareTable(FIRMWARE_TABLE_PROVIDER_ACPI, 0x50434146, table, 4), 4u);
    EXPECT_EQ(table[0], 'F');
    EXPECT_EQ(GetSystemFirmwareTable(0x52534D42, 0, table, 4), 1u);

    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF3u);

    uintptr_t release = 0;
    EXPECT_EQ(AllocatePhysMemory(0x1000, &release), 0x40000000u);
    FreePhysMemory(release);
    EXPECT_EQ(AllocatePhysMemory(0x100001, &release), 0u);
}

TEST_F(ProfileTest, ExtendsDefaultKeepsTheBuiltInBoardAndAddsToIt)
{
    board().configure(
        sim::parseProfile(R"({ "extends": "default", "msr": [ { "index": "0xCE", "value": 0 } ] })"));
    std::uint32_t regs[4];
    Hwacc_Cpuid(6, 0, regs);
    EXPECT_TRUE(regs[0] & (1u << 7));
    std::uint32_t msr[2] = {1, 1};
    Hwacc_ReadMSR(0xCE, msr);
    EXPECT_EQ(msr[0], 0u) << "later entries win";
    EXPECT_EQ(board().name(), sim::defaultProfile().name);
}

struct BadProfile {
    const char *json;
    const char *message;
};

class BadProfileTest : public ::testing::TestWithParam<BadProfile> {};

TEST_P(BadProfileTest, IsRejectedWithAMessageNamingTheProblem)
{
    try {
        sim::parseProfile(GetParam().json);
        FAIL() << "accepted";
    } catch (const sim::ProfileError &error) {
        EXPECT_THAT(error.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadProfileTest,
    ::testing::Values(
        BadProfile{R"({ "name": "x", "cpuId": [] })", "top level: unknown key \"cpuId\""},
        BadProfile{R"({ "msr": [ { "index": 1, "value": 2 }, { "index": 1, "valu": 2 } ] })",
                   "msr[1]: unknown key \"valu\""},
        BadProfile{R"({ "msr": [ { "value": 2 } ] })", "msr[0]: missing key \"index\""},
        BadProfile{R"({ "ports": [ { "port": "0x10000", "value": 0 } ] })",
                   "ports[0].port: value out of range"},
        BadProfile{R"({ "ports": [ { "port": 1, "value": 0, "size": 3 } ] })", "size must be 1, 2 or 4"},
        BadProfile{R"({ "memory": [ { "address": 0, "bytes": "123" } ] })", "memory[0].bytes: odd number"},
        BadProfile{R"({ "memory": [ { "address": 0, "bytes": "zz" } ] })", "not a hex digit"},
        BadProfile{R"({ "cpuid": [ { "leaf": "six" } ] })", "cpuid[0].leaf: not a number"},
        BadProfile{R"({ "cpuid": [ { "leaf": -1 } ] })", "negative"},
        BadProfile{R"({ "cpuid": { "leaf": 1 } })", "cpuid: expected a list"},
        BadProfile{R"({ "extends": "other" })", "only \"default\""},
        BadProfile{R"({ "name": "x", )", "not valid JSON"}));

TEST_F(ProfileTest, ConfigureFromFileAndAFailureLeavesTheBoardAsItWas)
{
    TempFolder folder;
    const auto good = folder.path() / "good.json";
    const auto bad = folder.path() / "bad.json";
    std::ofstream(good) << R"({ "name": "from file", "ports": [ { "port": "0x2E", "value": "0x87" } ] })";
    std::ofstream(bad) << R"({ "name": "typo", "tickQuantum": 1 })";

    ASSERT_EQ(SimBoard_Configure(good.c_str(), nullptr), 1u) << SimBoard_LastError();
    EXPECT_STREQ(SimBoard_LastError(), "");
    EXPECT_EQ(board().name(), "from file");

    EXPECT_EQ(SimBoard_Configure(bad.c_str(), nullptr), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("bad.json"));
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("unknown key \"tickQuantum\""));
    EXPECT_EQ(board().name(), "from file");
    std::uint32_t value = 0;
    GetPortVal(0x2E, &value, 1);
    EXPECT_EQ(value, 0x87u);

    const auto far = folder.path() / "far.json";
    std::ofstream(far) << R"({ "memory": [ { "address": "0x7FFFFFFFFFFF", "bytes": "00" } ] })";
    EXPECT_EQ(SimBoard_Configure(far.c_str(), nullptr), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("beyond the decoded space"));
    EXPECT_EQ(board().name(), "from file");

    EXPECT_EQ(SimBoard_Configure((folder.path() / "missing.json").c_str(), nullptr), 0u);
    EXPECT_THAT(SimBoard_LastError(), HasSubstr("cannot open"));

    ASSERT_EQ(SimBoard_Configure(nullptr, nullptr), 1u);
    EXPECT_EQ(board().name(), sim::defaultProfile().name);
}

TEST_F(ProfileTest, ControlApiProgressReceiverGetsEachRecord)
{
    struct Seen {
        uintptr_t callback = 0;
        std::uint32_t count = 0, lastOffset = 0;
    } seen;
    SimBoard_SetProgressReceiver(
        [](uintptr_t callback, const HwaccProgressRecord *record, void *context) {
            auto *s = static_cast<Seen *>(context);
            s->callback = callback;
            ++s->count;
            s->lastOffset = record->offset;
        },
        &seen);
    SEG32_CALLBACK(0x1234, HwaccProgressRecord{0, 0x20000, 0x10000, 0, 1});
    SimBoard_SetProgressReceiver(nullptr, nullptr);
    SEG32_CALLBACK(0x1234, HwaccProgressRecord{0, 0x30000, 0x10000, 0, 1});
    EXPECT_EQ(seen.count, 1u);
    EXPECT_EQ(seen.callback, 0x1234u);
    EXPECT_EQ(seen.lastOffset, 0x20000u);
    EXPECT_EQ(board().progress().size(), 2u);
}

} // namespace
