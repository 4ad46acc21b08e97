/*
 * Checks how port reads and writes are routed to the device that claims the port, and what happens
 * when none does. Devices are attached to inclusive port ranges, where a later one hides an
 * earlier one until it is detached. Values are cut to the access size in both directions, and
 * unclaimed reads give all ones. In strict mode an unclaimed access is also an error, which a test
 * must collect with TakeErrors to compare it.
 */
#include <cstdint>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "sim/devices/latch/latch_device.h"
#include "include/hwacc.h"

namespace {

using ::testing::ElementsAre;

// Records what reached it and answers a fixed pattern (port + size).
class RecordingDevice : public sim::PortDevice {
public:
    struct Access {
        bool write;
        std::uint32_t port, value, size;
        // Lets ElementsAre compare whole accesses. Reads are recorded with value 0, so an expected
        // read must say 0 too.
        bool operator==(const Access &) const = default;
    };
    std::vector<Access> accesses;

    std::uint32_t Read(std::uint32_t port, std::uint32_t size) override
    {
        accesses.push_back({false, port, 0, size});
        // The answer depends only on the port's low byte. The upper bytes are nonzero on purpose
        // to show whether a narrow read cuts them off.
        return 0xA5A5A500u | (port & 0xFF);
    }
    void Write(std::uint32_t port, std::uint32_t value, std::uint32_t size) override
    {
        accesses.push_back({true, port, value, size});
    }
};

using PortSpaceTest = BoardTest;

TEST_F(PortSpaceTest, UnclaimedPortsReadAllOnesIgnoreWritesAndAreErrorsInStrictMode)
{
    std::uint32_t value = 0;
    GetPortVal(0x300, &value, 4);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    SetPortVal(0x300, 0x12, 1);
    // A byte read leaves the upper three bytes of the variable alone, so they are cleared first.
    // Otherwise the earlier 0xFFFFFFFF would remain and hide the width of the read.
    value = 0;
    GetPortVal(0x300, &value, 1);
    EXPECT_EQ(value, 0xFFu);
    EXPECT_EQ(TheBoard().Log().Records().back().note, "unclaimed port");
    // A dword read at the POST port reaches three ports nobody decodes.
    GetPortVal(0x80, &value, 4);
    // Taking the errors also empties the list, which the check for no errors after strict mode is
    // switched off relies on.
    EXPECT_THAT(TheBoard().TakeErrors(),
                ElementsAre("GetPortVal of unclaimed port 0x300 (size 4)",
                            "SetPortVal of unclaimed port 0x300 (size 1, value 0x12)",
                            "GetPortVal of unclaimed port 0x300 (size 1)",
                            "GetPortVal of unclaimed port 0x80 (size 4)"));

    TheBoard().SetStrict(false);
    GetPortVal(0x300, &value, 1);
    SetPortValReg(0x301, 1, 1, HwaccRegisterImage{});
    EXPECT_TRUE(TheBoard().Errors().empty()) << "outside strict mode the access is only noted";
    EXPECT_EQ(TheBoard().Log().Records().back().note, "unclaimed port");
}

TEST_F(PortSpaceTest, ByteReadStoresOnlyTheLowByteOfTheVariable)
{
    std::uint32_t value = 0x11223344;
    TheBoard().Get<sim::LatchDevice>().Set(0x80, 0x5A);
    GetPortVal(0x80, &value, 1);
    EXPECT_EQ(value, 0x1122335Au);
}

TEST_F(PortSpaceTest, DeviceSeesItsPortsWithSizesAndMaskedValues)
{
    auto device = std::make_shared<RecordingDevice>();
    TheBoard().Ports().Attach(0x2E, 0x2F, device, "sio");
    std::uint32_t value = 0;
    GetPortVal(0x2F, &value, 1);
    EXPECT_EQ(value, 0x2Fu) << "a byte read keeps only the low byte of the device's answer";
    // The value is wider than the access, so the device must receive 0x87, without bit 8.
    SetPortVal(0x2E, 0x187, 1);
    SetPortVal(0x30, 0x55, 1); // next to the range: not the device's
    EXPECT_THAT(device->accesses, ElementsAre(RecordingDevice::Access{false, 0x2F, 0, 1},
                                              RecordingDevice::Access{true, 0x2E, 0x87, 1}));
    EXPECT_THAT(TheBoard().TakeErrors(),
                ElementsAre("SetPortVal of unclaimed port 0x30 (size 1, value 0x55)"));
}

TEST_F(PortSpaceTest, LaterDeviceOverridesAndDetachRestores)
{
    auto first = std::make_shared<RecordingDevice>();
    auto second = std::make_shared<sim::LatchDevice>();
    TheBoard().Ports().Attach(0x290, 0x29F, first);
    // Lies inside the first device's range, so ports 0x295 and 0x296 now go to the latch. The
    // first device must see neither the write nor the read.
    TheBoard().Ports().Attach(0x295, 0x296, second);
    SetPortVal(0x295, 0x4E, 1);
    std::uint32_t value = 0;
    GetPortVal(0x295, &value, 1);
    EXPECT_EQ(value, 0x4Eu);
    EXPECT_TRUE(first->accesses.empty());
    TheBoard().Ports().Detach(second.get());
    GetPortVal(0x295, &value, 1);
    // The first device answers again with the low byte of port 0x295. It was never attached a
    // second time, so detaching uncovered its old claim.
    EXPECT_EQ(value, 0x95u);
}

TEST_F(PortSpaceTest, LatchCoversConsecutivePortsLowByteFirstAndHonoursReadOnly)
{
    auto latch = std::make_shared<sim::LatchDevice>();
    // The last argument makes the port read only for port writes. Set itself still stores the
    // 0x12.
    latch->Set(0xA3C, 0x12, true);
    TheBoard().Ports().Attach(0xA38, 0xA3F, latch);
    // The dword is spread over four ports, 0xAA at 0xA38 up to 0xDD at 0xA3B.
    SetPortVal(0xA38, 0xDDCCBBAAu, 4);
    SetPortVal(0xA3C, 0x99, 1); // read-only: stays 0x12
    std::uint32_t value = 0;
    GetPortVal(0xA38, &value, 4);
    EXPECT_EQ(value, 0xDDCCBBAAu);
    GetPortVal(0xA3C, &value, 4);
    EXPECT_EQ(value, 0xFFFFFF12u) << "ports never written read 0xFF";
}

TEST_F(PortSpaceTest, ProfilePortValuesAreReadable)
{
    // Starts as all ones so that the 0 must come from the read. Only the low byte is compared,
    // since a byte read leaves the others as they were.
    std::uint32_t value = 0xFFFFFFFF;
    GetPortVal(0x80, &value, 1);
    EXPECT_EQ(value & 0xFF, 0x00u) << "the default board's POST port latch";
}

} // namespace
