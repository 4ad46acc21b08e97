// CMOS RAM behind ports 0x70/0x71 and the firmware's POST and trace ports,
// as the update flow uses them.
#include <cstdint>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/profile.h"
#include "sim/devices/cmos/cmos.h"
#include "sim/tests/temp_folder.h"

namespace {

using ::testing::ElementsAre;

// Selects the byte through the index port, then reads it through the data port. The selection
// stays in the device, so the two accesses must not be separated by another index write.
std::uint8_t ReadCmos(std::uint8_t index)
{
    SetPortVal(0x70, index, 1);
    std::uint32_t value = 0;
    GetPortVal(0x71, &value, 1);
    return static_cast<std::uint8_t>(value);
}

// Uses the same index-then-data order as ReadCmos and leaves the index selected afterwards.
void WriteCmos(std::uint8_t index, std::uint8_t value)
{
    SetPortVal(0x70, index, 1);
    SetPortVal(0x71, value, 1);
}

class CmosTest : public BoardTest {
protected:
    sim::Cmos &Cmos() { return TheBoard().Get<sim::Cmos>(); }
};

TEST_F(CmosTest, IndexSelectsTheByteAndTheNmiBitIsNotPartOfIt)
{
    WriteCmos(0x6E, 0x5A);
    // Bit 7 of the index port is the NMI mask, so 0xF8 selects byte 0x78.
    WriteCmos(0x78 | 0x80, 0x11);
    EXPECT_EQ(ReadCmos(0x6E), 0x5A);
    EXPECT_EQ(ReadCmos(0x78), 0x11) << "written with NMI masked";
    EXPECT_EQ(ReadCmos(0x77), 0x00);
    WriteCmos(0x6E, 0x00);
    // The write history keeps both values in order, although the byte itself now holds just the
    // last one.
    EXPECT_THAT(Cmos().WritesTo(0x6E), ElementsAre(0x5A, 0x00));
    std::uint32_t index = 0;
    GetPortVal(0x70, &index, 1);
    // 0x6E is the index left by the last WriteCmos, which came after the read of 0x77.
    EXPECT_EQ(index, 0x6Eu) << "the index port reads back";
}

TEST_F(CmosTest, ProfileDefaultsAndStateFolderKeepTheBytes)
{
    TempFolder folder;
    TheBoard().Configure(
        sim::ParseProfile(
            R"({ "extends": "default", "cmos": { "bytes": [ { "index": "0x10", "value": 7 } ] } })"),
        folder.Path());
    EXPECT_EQ(ReadCmos(0x10), 7);
    WriteCmos(0x6E, 0x5A);
    // The default profile replaces the one that supplied 7, so both bytes must now come from the
    // folder.
    TheBoard().Configure(sim::DefaultProfile(), folder.Path());
    EXPECT_EQ(ReadCmos(0x6E), 0x5A) << "battery-backed";
    EXPECT_EQ(ReadCmos(0x10), 7) << "the stored image wins over the defaults";
}

TEST_F(CmosTest, PostCodeAndTracePortsAreClaimedAndLogged)
{
    for (std::uint32_t value : {0xF0u, 0xCCu}) {
        SetPortVal(0x80, value, 1);
    }
    SetPortVal(0xE0, 0x22, 1);
    SetPortVal(0xE0, 0x23, 1);
    // The log keeps the writes in order, each as port, width in bytes and value.
    EXPECT_THAT(TheBoard().Log().Port(0x80),
                ElementsAre(sim::PortWrite(0x80, 1, 0xF0), sim::PortWrite(0x80, 1, 0xCC)));
    EXPECT_THAT(TheBoard().Log().Port(0xE0),
                ElementsAre(sim::PortWrite(0xE0, 1, 0x22), sim::PortWrite(0xE0, 1, 0x23)));
    // Strict mode: the fixture fails on unclaimed ports; none was.
}

} // namespace
