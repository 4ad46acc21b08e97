#include <cstdint>
#include <cstring>
#include <string>

#include <gmock/gmock.h>

#include "board_fixture.h"
#include "hwacc.h"

namespace {

using MsrCpuidTest = BoardTest;

std::uint64_t readMsr(std::uint32_t index)
{
    std::uint32_t words[2] = {0xBAD, 0xBAD};
    Hwacc_ReadMSR(index, words);
    return std::uint64_t{words[0]} | std::uint64_t{words[1]} << 32;
}

TEST_F(MsrCpuidTest, DefaultPlatformInfoHasAMaxNonTurboRatioLowWordFirst)
{
    std::uint32_t words[2] = {};
    Hwacc_ReadMSR(0xCE, words);
    EXPECT_EQ(words[0], 0x30002400u);
    EXPECT_EQ(words[1], 0x00080800u);
    EXPECT_EQ((words[0] >> 8) & 0xFF, 0x24u);
}

TEST_F(MsrCpuidTest, RegisterFileStoresWritesAndUnknownIndexReadsZeroWithANote)
{
    std::uint32_t value[2] = {0x11111111, 0x22222222};
    Hwacc_WriteMSR(0x1A2, value);
    EXPECT_EQ(readMsr(0x1A2), 0x2222222211111111ull);

    EXPECT_EQ(readMsr(0x12345), 0u);
    EXPECT_EQ(board().log().records().back().note, "unknown MSR");
    Hwacc_WriteMSR(0x12345, value);
    EXPECT_EQ(readMsr(0x12345), 0u) << "a write to an unknown MSR does not create it";
}

class MailboxLikeMsr : public sim::MsrDevice {
public:
    std::uint64_t last = 0;
    std::uint64_t read(std::uint32_t index) override { return last | index; }
    void write(std::uint32_t, std::uint64_t value) override { last = value & ~0xFFFull; }
};

TEST_F(MsrCpuidTest, DeviceOverIndexRangeTakesPrecedenceOverTheRegisterFile)
{
    auto device = std::make_shared<MailboxLikeMsr>();
    board().msrs().attach(0x150, 0x150, device, "mailbox");
    board().msrs().set(0x150, 0x777);
    std::uint32_t value[2] = {0x80001000, 0x80000000};
    Hwacc_WriteMSR(0x150, value);
    EXPECT_EQ(readMsr(0x150), 0x8000000080001150ull);
    EXPECT_EQ(readMsr(0x151), 0u);
}

std::string vendor(const std::uint32_t regs[4])
{
    std::string text(12, '\0');
    std::memcpy(text.data(), &regs[1], 4);
    std::memcpy(text.data() + 4, &regs[3], 4);
    std::memcpy(text.data() + 8, &regs[2], 4);
    return text;
}

TEST_F(MsrCpuidTest, DefaultCpuidIsAFamily6IntelWithHwpAndThermalBits)
{
    std::uint32_t regs[4] = {};
    Hwacc_Cpuid(0, 0, regs);
    EXPECT_EQ(vendor(regs), "GenuineIntel");
    EXPECT_GE(regs[0], 0x1Au);

    Hwacc_Cpuid(1, 0, regs);
    EXPECT_EQ((regs[0] >> 8) & 0xF, 6u);

    Hwacc_Cpuid(6, 0, regs);
    EXPECT_TRUE(regs[0] & (1u << 7)) << "HWP";
    EXPECT_TRUE(regs[0] & (1u << 0)) << "digital thermal sensor";
    EXPECT_TRUE(regs[0] & (1u << 6)) << "package thermal management";

    Hwacc_Cpuid(7, 0, regs);
    EXPECT_TRUE(regs[3] & (1u << 15)) << "hybrid";
}

class LeafOverride : public sim::CpuidDevice {
public:
    std::optional<sim::CpuidRegs> cpuid(std::uint32_t leaf, std::uint32_t subleaf) override
    {
        if (leaf == 0x1A) {
            return sim::CpuidRegs{0x20000000u | subleaf, 0, 0, 0}; // an efficient core
        }
        return std::nullopt;
    }
};

TEST_F(MsrCpuidTest, SubleafEntriesAndDeviceOverrides)
{
    board().cpuid().set(4, 1, {1, 2, 3, 4});
    board().cpuid().set(4, sim::CpuidTable::kAnySubleaf, {9, 9, 9, 9});
    std::uint32_t regs[4] = {};
    Hwacc_Cpuid(4, 1, regs);
    EXPECT_THAT(regs, ::testing::ElementsAre(1u, 2u, 3u, 4u));
    Hwacc_Cpuid(4, 2, regs);
    EXPECT_THAT(regs, ::testing::ElementsAre(9u, 9u, 9u, 9u));
    Hwacc_Cpuid(0x99, 0, regs);
    EXPECT_THAT(regs, ::testing::ElementsAre(0u, 0u, 0u, 0u));

    board().cpuid().addDevice(std::make_shared<LeafOverride>());
    Hwacc_Cpuid(0x1A, 3, regs);
    EXPECT_EQ(regs[0], 0x20000003u);
    Hwacc_Cpuid(0, 0, regs);
    EXPECT_EQ(vendor(regs), "GenuineIntel") << "leaves the device does not answer fall through";
}

} // namespace
