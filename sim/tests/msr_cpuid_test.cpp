/*
 * Checks how the board answers MSR reads, MSR writes and CPUID, first with the default processor
 * and then with devices laid over it. Both services pass 32-bit words: an MSR as low word then
 * high word, CPUID as EAX, EBX, ECX, EDX. A device added later is asked before the processor and
 * may decline, in which case the question goes on to the older one. Whatever nobody knows reads as
 * zero and is noted in the board's log; for MSRs it is an error as well.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/devices/cpu/cpu.h"

namespace {

using ::testing::ElementsAre;
using MsrCpuidTest = BoardTest;

std::uint64_t ReadMsr(std::uint32_t index)
{
    // The words start with a value that is not zero, so the zero expected from an unknown MSR must
    // have been written by the call.
    std::uint32_t words[2] = {0xBAD, 0xBAD};
    Hwacc_ReadMSR(index, words);
    return std::uint64_t{words[0]} | std::uint64_t{words[1]} << 32;
}

void WriteMsr(std::uint32_t index, std::uint64_t value)
{
    std::uint32_t words[2] = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    Hwacc_WriteMSR(index, words);
}

TEST_F(MsrCpuidTest, DefaultPlatformInfoHasProgrammableRatioLimitsLowWordFirst)
{
    std::uint32_t words[2] = {};
    Hwacc_ReadMSR(0xCE, words);
    EXPECT_EQ(words[0], 0x30002400u);
    EXPECT_EQ(words[1], 0x00080800u);
    EXPECT_EQ((words[0] >> 8) & 0xFF, 0x24u) << "maximum non-turbo ratio";
    EXPECT_TRUE(words[0] & (1u << 28)) << "programmable ratio limits for turbo mode";
}

TEST_F(MsrCpuidTest, ProfileClearsOrSetsProgrammableRatioLimits)
{
    TheBoard().Configure(
        sim::ParseProfile(R"({ "extends": "default", "cpu": { "programmableRatioLimits": false } })"));
    // Clearing bit 28 takes 0x10000000 off the low word: 0x30002400 becomes 0x20002400.
    EXPECT_EQ(ReadMsr(0xCE), 0x0008080020002400ull) << "only bit 28 changes";
    TheBoard().Configure(sim::ParseProfile(
        R"({ "extends": "default", "cpu": { "msr": [ { "index": "0xCE", "value": 0 } ], "programmableRatioLimits": true } })"));
    // The register is given as 0 in the same profile, and the switch still sets bit 28, so it is
    // applied on top of the listed value.
    EXPECT_EQ(ReadMsr(0xCE), 0x10000000ull);
}

TEST_F(MsrCpuidTest, RegistersStoreWritesAndUnknownIndexesAreErrorsInStrictMode)
{
    WriteMsr(0x1A2, 0x2222222211111111ull);
    EXPECT_EQ(ReadMsr(0x1A2), 0x2222222211111111ull);

    EXPECT_EQ(ReadMsr(0x12345), 0u);
    EXPECT_EQ(TheBoard().Log().Records().back().note, "unknown MSR");
    WriteMsr(0x12345, 7);
    EXPECT_EQ(TheBoard().Log().Records().back().note, "unknown MSR: write ignored");
    EXPECT_EQ(ReadMsr(0x12345), 0u) << "a write to an unknown MSR does not create it";
    EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre("Hwacc_ReadMSR of unknown MSR 0x12345",
                                                     "Hwacc_WriteMSR of unknown MSR 0x12345 (value 0x7)",
                                                     "Hwacc_ReadMSR of unknown MSR 0x12345"));
}

// Answers the even indexes of its range only.
class EvenRegisters : public sim::MsrDevice {
public:
    // One value shared by all even indexes: what is written to 0x1A0 is also seen at 0x1A2.
    std::uint64_t last = 0;
    std::optional<std::uint64_t> Read(std::uint32_t index) override
    {
        // Adds the index to the value, so a read shows which index reached the device. An odd
        // index gives no value and falls to the next device.
        return index % 2 == 0 ? std::optional<std::uint64_t>(last | index) : std::nullopt;
    }
    bool Write(std::uint32_t index, std::uint64_t value) override
    {
        if (index % 2 != 0) {
            return false;
        }
        // The low 12 bits are cleared to make room for the index that Read puts there.
        last = value & ~0xFFFull;
        return true;
    }
};

TEST_F(MsrCpuidTest, NewerDeviceAnswersFirstAndLeavesWhatItDeclinesToOlderOnes)
{
    auto device = std::make_shared<EvenRegisters>();
    // The range covers 0x1A2, which the processor has too, and 0x1A1, which neither of them knows.
    TheBoard().Msrs().Attach(0x1A0, 0x1A3, device, "even");
    WriteMsr(0x1A0, 0x8000000080001000ull);
    // The written low word 0x80001000 combined with the index 0x1A0 gives 0x800011A0.
    EXPECT_EQ(ReadMsr(0x1A0), 0x80000000800011A0ull);
    EXPECT_EQ(ReadMsr(0x1A2), 0x80000000800011A2ull) << "the newer device hides the CPU's register";
    EXPECT_EQ(ReadMsr(0x1A1), 0u);
    EXPECT_THAT(TheBoard().TakeErrors(), ElementsAre("Hwacc_ReadMSR of unknown MSR 0x1A1"))
        << "declined by the device, unknown to the CPU";
    TheBoard().Msrs().Detach(device.get());
    // The processor's register kept its own value while it was hidden and shows again after the
    // detach.
    EXPECT_EQ(ReadMsr(0x1A2), 0x640000u);
}

// CPUID spreads the vendor text over EBX, EDX and ECX in that order, hence the indexes 1, 3, 2.
std::string Vendor(const std::uint32_t regs[4])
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
    EXPECT_EQ(Vendor(regs), "GenuineIntel");
    // The highest basic leaf must reach 0x1A, the leaf that tells the core types of a hybrid
    // processor apart.
    EXPECT_GE(regs[0], 0x1Au);

    Hwacc_Cpuid(1, 0, regs);
    // Bits 8 to 11 of EAX in leaf 1 are the family.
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
    std::optional<sim::CpuidRegs> Cpuid(std::uint32_t leaf, std::uint32_t subleaf) override
    {
        if (leaf == 0x1A) {
            // The subleaf goes into the low bits, so the 3 asked for below comes back as
            // 0x20000003 and shows that it was passed on.
            return sim::CpuidRegs{0x20000000u | subleaf, 0, 0, 0}; // an efficient core
        }
        return std::nullopt;
    }
};

TEST_F(MsrCpuidTest, SubleafEntriesAndDeviceOverrides)
{
    auto &cpu = TheBoard().Get<sim::Cpu>();
    cpu.SetCpuid(4, 1, {1, 2, 3, 4});
    // The entry for any subleaf is set after the one for subleaf 1, yet the exact entry wins for 1
    // and this one answers 2.
    cpu.SetCpuid(4, sim::kAnySubleaf, {9, 9, 9, 9});
    std::uint32_t regs[4] = {};
    Hwacc_Cpuid(4, 1, regs);
    EXPECT_THAT(regs, ElementsAre(1u, 2u, 3u, 4u));
    Hwacc_Cpuid(4, 2, regs);
    EXPECT_THAT(regs, ElementsAre(9u, 9u, 9u, 9u));
    Hwacc_Cpuid(0x99, 0, regs);
    EXPECT_THAT(regs, ElementsAre(0u, 0u, 0u, 0u));
    EXPECT_EQ(TheBoard().Log().Records().back().note, "unknown leaf");

    TheBoard().Cpuid().AddDevice(std::make_shared<LeafOverride>());
    Hwacc_Cpuid(0x1A, 3, regs);
    EXPECT_EQ(regs[0], 0x20000003u);
    Hwacc_Cpuid(0, 0, regs);
    EXPECT_EQ(Vendor(regs), "GenuineIntel") << "leaves the device does not answer fall through";
}

} // namespace
