// The register-file helper: the write rules of each kind of bit, accesses
// split over registers, hooks and observers, and the two port decoders on
// the board's port space.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/memory_registers.h"
#include "sim/core/physical_memory.h"
#include "sim/core/register_file.h"
#include "sim/core/signal.h"

// A namespace of its own: its helpers' names meet other test files' in a
// unity build.
namespace register_file_test {

namespace {

using ::testing::ElementsAre;

// One write to a file holding a single register, and the value that register must hold afterwards.
struct WriteCase {
    const char *what;
    sim::RegisterLayout layout; // offset 0
    // The access as the file sees it: byte offset, raw value and size in bytes. It may start
    // inside the register or reach past it.
    std::uint32_t offset, value, size;
    std::uint32_t expected;
};

class RegisterWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RegisterWriteTest, KeepsTheBitsItsKindAllows)
{
    const auto &c = GetParam();
    sim::RegisterFile file(8);
    file.Define(c.layout);
    file.Write(c.offset, c.value, c.size);
    EXPECT_EQ(file.Get(0), c.expected) << c.what;
}

// The new value is worked out bit by bit. Read-only: 0x81 with mask 0xF0 keeps its 8 and takes the
// E of 0x7E, giving 0x8E. Write-1-to-clear: 0x8421 loses the bits of 0x0401 and becomes 0x8020.
// Mixed: the low half of 0x0F loses bit 0 while the high half takes the F of 0xF1, giving 0xFE.
// The last case writes beside its one-byte register, so 0x7F comes from Define alone.
INSTANTIATE_TEST_SUITE_P(
    Bits, RegisterWriteTest,
    ::testing::Values(
        WriteCase{"plain", {.width = 2, .value = 0x1234}, 0, 0xBEEF, 2, 0xBEEF},
        WriteCase{"high byte only", {.width = 2, .value = 0x1234}, 1, 0xAB, 1, 0xAB34},
        WriteCase{
            "wider access keeps the register's width", {.width = 2, .value = 0}, 0, 0xFFFFFFFF, 4, 0xFFFF},
        WriteCase{"read-only bits stay", {.width = 1, .value = 0x81, .readOnly = 0xF0}, 0, 0x7E, 1, 0x8E},
        WriteCase{"a 1 clears, a 0 keeps",
                  {.width = 2, .value = 0x8421, .writeOneToClear = 0xFFFF},
                  0,
                  0x0401,
                  2,
                  0x8020},
        WriteCase{"write-1-to-clear beside plain bits",
                  {.width = 1, .value = 0x0F, .writeOneToClear = 0x0F},
                  0,
                  0xF1,
                  1,
                  0xFE},
        WriteCase{"read-only wins over write-1-to-clear",
                  {.width = 1, .value = 0x03, .readOnly = 0x01, .writeOneToClear = 0x03},
                  0,
                  0x03,
                  1,
                  0x01},
        WriteCase{"self-clearing bits never stay",
                  {.width = 4, .value = 0x23, .selfClearing = 0x80},
                  0,
                  0xA3,
                  1,
                  0x23},
        WriteCase{"defined value drops self-clearing bits",
                  {.width = 1, .value = 0xFF, .selfClearing = 0x80},
                  1,
                  0,
                  1,
                  0x7F}));

TEST(RegisterFileTest, AnAccessIsSplitOverTheRegistersItCovers)
{
    sim::RegisterFile file(8);
    file.Define({.offset = 0, .width = 2, .name = "status", .value = 0x0021, .writeOneToClear = 0xFFFF});
    file.Define({.offset = 2, .width = 2, .name = "enable", .value = 0x0100});
    file.Define({.offset = 5, .width = 1, .name = "lone"});
    std::vector<sim::RegisterAccess> seen;
    file.Observe([&](const sim::RegisterAccess &a) { seen.push_back(a); });

    // Lower offsets fill the lower bytes: status gives 0x0021 and enable, two bytes on, gives
    // 0x0100 as the upper half.
    EXPECT_EQ(file.Read(0, 4), 0x01000021u);
    // Byte by byte from offset 3: 0x01 from enable, 0xFF for the gap, 0x00 from lone, 0xFF for the
    // second gap.
    EXPECT_EQ(file.Read(3, 4), 0xFF00FF01u) << "bytes no register covers read 0xFF";
    file.Write(1, 0x2000FF, 4); // status high byte, enable both bytes, byte 4 (none)
    EXPECT_EQ(file.Get(0), 0x0021u) << "status high byte: nothing set there to clear";
    EXPECT_EQ(file.Get(2), 0x2000u);

    // Two records for each of the three accesses, one per register touched in order of offset.
    // Bytes without a register leave no record.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_FALSE(seen[0].write);
    EXPECT_EQ(seen[0].name, "status");
    EXPECT_EQ(seen[2].offset, 2u) << "the second read starts inside enable";
    // Mask and value are given in the register's own position, so an access to the high byte alone
    // shows as 0xFF00 whatever byte of the access it was.
    EXPECT_EQ(seen[2].mask, 0xFF00u);
    EXPECT_EQ(seen[3].name, "lone");
    EXPECT_TRUE(seen[4].write);
    EXPECT_EQ(seen[4].mask, 0xFF00u);
    EXPECT_EQ(seen[4].value, 0xFF00u);
    EXPECT_EQ(seen[5].name, "enable");
    EXPECT_EQ(seen[5].mask, 0xFFFFu);
    EXPECT_EQ(seen[5].value, 0x2000u);
    EXPECT_EQ(seen[5].before, 0x0100u);
    EXPECT_EQ(seen[5].after, 0x2000u);
}

TEST(RegisterFileTest, HooksSeeTheWriteAndMayChangeWhatTheObserversSee)
{
    sim::RegisterFile file(4);
    file.Define({.offset = 0, .width = 1, .name = "command", .selfClearing = 0x80});
    file.Define({.offset = 1, .width = 1, .name = "done"});
    file.Define({.offset = 2, .width = 2, .name = "sensor"});
    std::vector<std::uint32_t> hooked;
    // The hook is given the raw value, in which bit 7 is still set although the register does not
    // keep it. That is how a self-clearing command bit can start something.
    file.OnWrite(0, [&](const sim::RegisterAccess &a) {
        hooked.push_back(a.value);
        if (a.value & 0x80) {
            file.Set(0, a.after | 0x01); // the command ran: bit 0 reports it
        }
    });
    std::uint32_t lastAfter = 0;
    file.Observe([&](const sim::RegisterAccess &a) { lastAfter = a.after; });
    file.Write(0, 0x80, 1);
    EXPECT_THAT(hooked, ElementsAre(0x80u));
    EXPECT_EQ(file.Get(0), 0x01u);
    // Observers run after the hook and get the value it left behind, so they see 0x01 and not the
    // 0x00 of the plain write.
    EXPECT_EQ(lastAfter, 0x01u);

    std::uint64_t now = 0;
    const auto temperature = sim::Signal::Ramp(200, 300, 0, 100);
    // The read hook supplies the whole register and the file cuts out the bytes asked for. It
    // captures `now` by reference, so moving `now` to 50 moves the reading halfway up the ramp, to
    // 250.
    file.OnRead(2, [&](std::uint32_t) { return static_cast<std::uint32_t>(temperature.RoundedAt(now)); });
    EXPECT_EQ(file.Read(2, 2), 200u);
    now = 50;
    EXPECT_EQ(file.Read(2, 2), 250u);
    EXPECT_EQ(file.Read(3, 1), 0u) << "high byte of 250";
    EXPECT_EQ(file.Get(2), 0u) << "the stored value is left alone";
}

TEST(RegisterFileTest, RefusesLayoutsThatDoNotFit)
{
    sim::RegisterFile file(4);
    // Takes bytes 1 and 2 of the four. Offset 2 is therefore occupied, and two bytes from offset 3
    // would need a byte 4 that does not exist.
    file.Define({.offset = 1, .width = 2, .name = "a"});
    EXPECT_THROW(file.Define({.offset = 2, .width = 1, .name = "over"}), std::logic_error);
    EXPECT_THROW(file.Define({.offset = 3, .width = 2, .name = "past the end"}), std::logic_error);
    EXPECT_THROW(file.Define({.offset = 0, .width = 3, .name = "odd"}), std::logic_error);
    EXPECT_THROW(file.OnWrite(2, {}), std::logic_error) << "inside a register, not at its start";
    // No register starts at 0, and Set does not create one.
    EXPECT_THROW(file.Set(0, 1), std::logic_error);
    EXPECT_TRUE(file.Defines(1));
    EXPECT_FALSE(file.Defines(2));
    // Makes one-byte registers named by their position in the block, so the first of "tail" is
    // "tail[0]".
    file.DefineBytes(3, 1, "tail");
    EXPECT_EQ(file.Layouts().front().name, "a");
    EXPECT_EQ(file.Layouts().back().name, "tail[0]");
}

// Reads a port and cuts the result to the size asked for. Size 4 is handled apart because shifting
// a 32-bit value by 32 is undefined.
std::uint32_t In(std::uint32_t port, std::uint32_t size)
{
    std::uint32_t value = 0;
    GetPortVal(port, &value, size);
    return size == 4 ? value : value & ((1u << (8 * size)) - 1);
}

class RegisterPortsTest : public BoardTest {};

TEST_F(RegisterPortsTest, IndexAndDataPortsReachTheSelectedFile)
{
    sim::RegisterFile bank0(0x80), bank1(0x80);
    bank0.DefineBytes(0, 0x80, "bank0");
    // Only the lower half of bank 1 gets registers, so index 0x50 is within the file's size and
    // still reads 0xFF.
    bank1.DefineBytes(0, 0x40, "bank1");
    bank0.Set(0x10, 0x55);
    bank1.Set(0x10, 0x66);
    sim::IndexDataPorts ports(bank0, 0x4E, 0x4F, 0x7F);
    TheBoard().Ports().Attach(0x4E, 0x4F, sim::Unowned<sim::PortDevice>(&ports));

    SetPortVal(0x4E, 0x90, 1); // index 0x10 with bit 7 outside the mask
    EXPECT_EQ(In(0x4F, 1), 0x55u);
    EXPECT_EQ(In(0x4E, 1), 0x90u) << "the index reads back as written";
    SetPortVal(0x4F, 0xA5, 1);
    EXPECT_EQ(bank0.Get(0x10), 0xA5u);
    // Switching the file leaves the index alone: 0x90 still selects register 0x10, now in bank 1.
    ports.Select(bank1);
    EXPECT_EQ(In(0x4F, 1), 0x66u);
    SetPortVal(0x4E, 0x50, 1);
    EXPECT_EQ(In(0x4F, 1), 0xFFu) << "past bank 1's registers";
    SetPortVal(0x4E, 0x1110, 2); // index 0x10, then 0x11 into the data port
    EXPECT_EQ(bank1.Get(0x10), 0x11u);
    EXPECT_EQ(In(0x4E, 2), 0x1110u);

    // The log holds a write as the caller made it, so the two-byte access to 0x4E counts once and
    // the total is four.
    const auto writes = TheBoard().Log().Select({sim::AccessKind::kPortWrite});
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[1].address, 0x4Fu);
    EXPECT_EQ(writes[1].value, 0xA5u);
}

TEST_F(RegisterPortsTest, APortBlockDecodesTheFileAtItsBase)
{
    sim::RegisterFile file(0x34);
    file.Define({.offset = 0, .width = 2, .name = "status", .value = 0x8001, .writeOneToClear = 0xFFFF});
    file.Define({.offset = 0x30, .width = 4, .name = "control", .value = 0x23});
    // The register offset is the port less this base: port 0x1C30 reaches offset 0x30. One object
    // serves both ranges attached below, and the ports between them stay unattached.
    sim::RegisterPorts ports(file, 0x1C00);
    TheBoard().Ports().Attach(0x1C00, 0x1C01, sim::Unowned<sim::PortDevice>(&ports));
    TheBoard().Ports().Attach(0x1C30, 0x1C33, sim::Unowned<sim::PortDevice>(&ports));
    EXPECT_EQ(In(0x1C00, 2), 0x8001u);
    // Hits the high byte of status, where 0x80 is bit 15 and clears it; bit 0 lies in the other
    // byte and stays.
    SetPortVal(0x1C01, 0x80, 1);
    EXPECT_EQ(file.Get(0), 0x0001u);
    SetPortVal(0x1C30, 0x12345678, 4);
    // Reads the upper half of the four-byte register just written.
    EXPECT_EQ(In(0x1C32, 2), 0x1234u);
}

// Registers seen through memory: when a mapping closes, the bytes the
// caller changed become register writes, and every register shows what a
// read of it gives now (a hook's reading moves on between open and close),
// whether or not the caller wrote anything.
TEST(MemoryRegistersTest, AClosedMappingShowsEachRegisterAsItReadsNow)
{
    constexpr std::uint64_t kBase = 0x90000000;
    sim::PhysicalMemory memory;
    sim::RegisterFile file(0x10);
    file.Define({.offset = 0, .width = 2, .name = "control"});
    file.Define({.offset = 4, .width = 4, .name = "counter", .readOnly = 0xFFFFFFFF});
    std::uint32_t counter = 0x11111111;
    file.OnRead(4, [&](std::uint32_t) { return counter; });
    std::vector<std::uint32_t> written;
    file.Observe([&](const sim::RegisterAccess &access) {
        if (access.write) {
            written.push_back(access.offset);
        }
    });
    memory.Claim(kBase, file.Size(), std::make_shared<sim::MemoryRegisters>(file, kBase), "registers");
    struct Case {
        const char *what;
        bool write;
    } cases[] = {{"nothing written", false}, {"the control register written", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        written.clear();
        const sim::Mapping *mapping = memory.Map(kBase, 0x10);
        ASSERT_NE(mapping, nullptr);
        auto *bytes = static_cast<std::uint8_t *>(mapping->linear);
        EXPECT_EQ(bytes[4], static_cast<std::uint8_t>(counter));
        if (c.write) {
            bytes[0] = 0x5A;
        }
        counter += 0x01010101;
        ASSERT_TRUE(memory.Unmap(mapping->handle, mapping->linear));
        EXPECT_EQ(memory.Read32(kBase + 4), counter);
        EXPECT_EQ(memory.ReadValue(kBase, 2), c.write ? 0x5Au : 0u);
        EXPECT_EQ(memory.Read32(kBase + 8), 0xFFFFFFFFu) << "no register: the fill byte";
        EXPECT_EQ(written, c.write ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{});
    }
}

} // namespace

} // namespace register_file_test
