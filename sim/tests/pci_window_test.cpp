// The PCI configuration window and the graphics ratio bytes, reached as a
// driver reaches them: map the page, one access, unmap.
#include <cstdint>
#include <cstring>
#include <string>

#include <gmock/gmock.h>

#include "sim/tests/board_fixture.h"
#include "include/hwacc.h"
#include "sim/core/profile.h"
#include "sim/devices/flash/flash_chip.h"
#include "sim/devices/graphics_ratio/graphics_ratio.h"
#include "sim/devices/pci/pci_window.h"

namespace {

// One access of size bytes at a physical address through a mapping of its page.
std::uint32_t ReadPhysical(std::uint64_t address, std::uint32_t size)
{
    uintptr_t handle = 0;
    // Rounds the address down to its page and adds the offset back for the copy: 0xC00FC020 maps
    // 0xC00FC000 and reads at 0x020. The access must not run past the end of that page.
    auto *page = static_cast<std::uint8_t *>(
        MapPhysToLin(static_cast<uintptr_t>(address & ~0xFFFull), 0x1000, &handle));
    EXPECT_NE(page, nullptr);
    // A read of 1 or 2 bytes fills only the low bytes, so starting from zero lets callers compare
    // the whole 32-bit value.
    std::uint32_t value = 0;
    std::memcpy(&value, page + (address & 0xFFF), size);
    UnmapPhysicalMemory(handle, page);
    return value;
}

void WritePhysical(std::uint64_t address, std::uint32_t value, std::uint32_t size)
{
    uintptr_t handle = 0;
    auto *page = static_cast<std::uint8_t *>(
        MapPhysToLin(static_cast<uintptr_t>(address & ~0xFFFull), 0x1000, &handle));
    // ASSERT_NE may be used here because the function returns void. It leaves only this helper,
    // and the calling test goes on.
    ASSERT_NE(page, nullptr);
    std::memcpy(page + (address & 0xFFF), &value, size);
    // The mapping is closed before the helper returns, so whatever a test checks next, registers
    // or log, it sees after the unmap.
    UnmapPhysicalMemory(handle, page);
}

// Each bus takes 1 MiB of the window, each device 32 KiB and each function one 4 KiB page.
// Config(0, 31, 4, 0x20) is 0xC0000000 + 0xF8000 + 0x4000 + 0x20 = 0xC00FC020, the address some
// cases below spell out. An offset of 0x1000 or more would land in the next function.
std::uint64_t Config(std::uint8_t bus, std::uint8_t device, std::uint8_t function, std::uint32_t offset)
{
    return 0xC0000000ull + bus * 0x100000ull + device * 0x8000ull + function * 0x1000ull + offset;
}

class PciWindowTest : public BoardTest {
protected:
    sim::PciWindow &Window() { return TheBoard().Get<sim::PciWindow>(); }
    // The argument is a run of JSON members without outer braces. It is spliced in after
    // "extends", so what it leaves out keeps the default board's values.
    void Configure(const std::string &sections)
    {
        TheBoard().Configure(sim::ParseProfile(R"({ "extends": "default", )" + sections + " }"));
    }
};

// The expected value is compared as a full dword, so for a 1 or 2 byte read its upper bytes must
// be zero. That is why an absent function is 0xFFFF at size 2 and 0xFFFFFFFF at size 4.
struct ReadCase {
    const char *what;
    std::uint64_t address;
    std::uint32_t size;
    std::uint32_t expected;
};

class PciDefaultBoardTest : public PciWindowTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PciDefaultBoardTest, ReadsWhatTheDefaultBoardHolds)
{
    const auto &c = GetParam();
    EXPECT_EQ(ReadPhysical(c.address, c.size), c.expected) << c.what;
}

// Some registers appear both through Config and as a literal address, which also checks the
// address arithmetic: the SMBus base is read at 0:31.4 offset 0x20 and again at 0xC00FC020.
INSTANTIATE_TEST_SUITE_P(
    Registers, PciDefaultBoardTest,
    ::testing::Values(ReadCase{"host bridge vendor and device", Config(0, 0, 0, 0), 4, 0xA7008086},
                      ReadCase{"graphics control", Config(0, 0, 0, 0x50), 4, 0x000001C1},
                      ReadCase{"device enable", 0xC0000054, 4, 0x000024BB},
                      ReadCase{"graphics vendor id", 0xC0010000, 2, 0x8086},
                      ReadCase{"graphics class code", Config(0, 2, 0, 0x0B), 1, 0x03},
                      ReadCase{"SMBus base (I/O indicator set)", Config(0, 31, 4, 0x20), 4, 0x0000EFA1},
                      ReadCase{"SMBus base as the word at 0xFC020", 0xC00FC020, 2, 0xEFA1},
                      ReadCase{"SMBus host enabled", Config(0, 31, 4, 0x40), 1, 0x01},
                      ReadCase{"absent function", Config(0, 1, 0, 0), 4, 0xFFFFFFFF},
                      ReadCase{"absent function of a present device", Config(0, 2, 1, 0), 2, 0xFFFF},
                      ReadCase{"undefined register of a present function", Config(0, 0, 0, 0x60), 4,
                               0xFFFFFFFF},
                      ReadCase{"another bus", Config(3, 0, 0, 0), 4, 0xFFFFFFFF},
                      ReadCase{"graphics ratio limit", 0xFEDC5994, 1, 0xFF},
                      ReadCase{"graphics maximum ratio", 0xFEDC5998, 1, 33}));

TEST_F(PciWindowTest, TheSmbusBaseComesThroughAMegabyteMappingAsTheDriverReadsIt)
{
    uintptr_t handle = 0;
    // One mapping of 1 MiB covers all of bus 0, 32 devices of 0x8000 bytes. Offset 0xFC020 lies in
    // function 0:31.4, and 0x8000 is the start of the absent 0:1.0, so a single mapping has to
    // serve present and absent functions alike.
    auto *window = static_cast<std::uint8_t *>(MapPhysToLin(0xC0000000, 0x100000, &handle));
    ASSERT_NE(window, nullptr);
    std::uint16_t base = 0, absent = 0;
    std::memcpy(&base, window + 0xFC020, 2);
    std::memcpy(&absent, window + 0x8000, 2);
    UnmapPhysicalMemory(handle, window);
    // The register holds 0xEFA1. The mask drops the low four bits, the I/O indicator in bit 0
    // among them, and leaves the base.
    EXPECT_EQ(base & 0xFFF0, 0xEFA0);
    EXPECT_EQ(absent, 0xFFFF);
    EXPECT_TRUE(TheBoard().Accounting().Clean());
}

TEST_F(PciWindowTest, WritesReachTheFunctionThroughItsMasksAndAreLogged)
{
    WritePhysical(Config(0, 0, 0, 0x54), 0x00000000, 4);
    WritePhysical(Config(0, 0, 0, 0), 0x12345678, 4);     // identity: read only
    WritePhysical(Config(0, 31, 4, 0x20), 0x0000F001, 4); // base moves, low bits stay
    WritePhysical(Config(0, 5, 0, 0), 0x0, 4);            // nobody there
    EXPECT_EQ(ReadPhysical(Config(0, 0, 0, 0x54), 4), 0u);
    EXPECT_EQ(ReadPhysical(Config(0, 0, 0, 0), 4), 0xA7008086u);
    EXPECT_EQ(ReadPhysical(Config(0, 31, 4, 0x20), 4), 0x0000F001u);
    EXPECT_EQ(ReadPhysical(Config(0, 5, 0, 0), 4), 0xFFFFFFFFu);

    const auto &log = Window().Log().Records();
    // The four writes give 1 + 2 + 1 + 0 records. The identity dword spans two registers, vendor
    // id and device id, and each is logged although its value stays. The write to the absent 0:5.0
    // leaves no record.
    ASSERT_EQ(log.size(), 4u) << "only the changed bytes of each register are written";
    EXPECT_EQ(log[0].address, sim::PciWindow::kHostBridge);
    EXPECT_EQ(log[0].access.name, "device enable");
    EXPECT_EQ(log[0].access.before, 0x000024BBu);
    EXPECT_EQ(log[0].access.mask, 0x0000FFFFu) << "bytes 0 and 1 changed";
    EXPECT_EQ(log[1].access.name, "vendor id");
    EXPECT_EQ(log[2].access.name, "device id");
    EXPECT_EQ(log[3].address.Text(), "0:31.4");
    EXPECT_EQ(log[3].access.after, 0x0000F001u);
}

TEST_F(PciWindowTest, EachFunctionIsOptionalAndTheProfileSetsItsRegisters)
{
    Configure(R"("pci": { "hostBridge": { "graphicsControl": 2, "deviceEnable": "0x10" }, "graphics": null,
                          "smbus": { "base": "0x0580", "hostEnabled": false } },
                 "graphicsRatio": { "limit": 20, "maximum": 40 })");
    EXPECT_EQ(ReadPhysical(0xC0000050, 4), 2u);
    EXPECT_EQ(ReadPhysical(0xC0000054, 4), 0x10u);
    EXPECT_EQ(ReadPhysical(0xC0000000, 2), 0x8086u) << "the rest of the host bridge stays";
    EXPECT_EQ(ReadPhysical(0xC0010000, 2), 0xFFFFu) << "no integrated graphics";
    // The profile gives the bare base 0x0580, and the register reads it with the I/O indicator bit
    // set, hence 0x0581.
    EXPECT_EQ(ReadPhysical(Config(0, 31, 4, 0x20), 2), 0x0581u);
    EXPECT_EQ(ReadPhysical(Config(0, 31, 4, 0x40), 1), 0u);
    EXPECT_EQ(ReadPhysical(0xFEDC5994, 1), 20u);
    EXPECT_EQ(ReadPhysical(0xFEDC5998, 1), 40u);

    Configure(R"("pci": null, "graphicsRatio": null)");
    // Find is used because it gives null for a device the board lacks. With the window gone, the
    // address reads 0 like untouched memory, not the all ones of an absent function.
    EXPECT_EQ(TheBoard().Find<sim::PciWindow>(), nullptr);
    EXPECT_EQ(ReadPhysical(0xC0000000, 4), 0u) << "without the window, plain memory";

    // 0xEFA8 differs from the accepted 0xEFA0 only in bit 3. The refusals come last, so nothing
    // here depends on the board's state after a failed Configure.
    EXPECT_THROW(Configure(R"("pci": { "smbus": { "base": "0xEFA8" } })"), sim::ProfileError);
    EXPECT_THROW(Configure(R"("pci": { "graphics": { "class": 3 } })"), sim::ProfileError);
}

TEST_F(PciWindowTest, DevicesRegisterTheirOwnFunctions)
{
    sim::PciFunction nic("network", {.vendorId = 0x8086, .deviceId = 0x15F3, .classCode = 0x020000});
    // The low 17 bits are read only, so writing all ones reads back 0xFFFE0000. The lowest bit
    // that can be set, bit 17, gives the size: 2^17 bytes = 128 KiB.
    nic.Registers().Define({.offset = 0x10, .width = 4, .name = "BAR0", .readOnly = 0x0001FFFF});
    int hooked = 0;
    nic.Registers().OnWrite(0x10, [&](const sim::RegisterAccess &) { ++hooked; });
    // The window keeps referring to this nic, as Function returning &nic shows. It is a local
    // object, so the Unregister at the end has to come before it goes out of scope.
    Window().Register({0, 28, 0}, nic);
    EXPECT_EQ(ReadPhysical(Config(0, 28, 0, 0), 4), 0x15F38086u);
    WritePhysical(Config(0, 28, 0, 0x10), 0xFFFFFFFF, 4);
    EXPECT_EQ(ReadPhysical(Config(0, 28, 0, 0x10), 4), 0xFFFE0000u) << "a 128 KiB BAR sizes itself";
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(Window().Function({0, 28, 0}), &nic);
    // Registering the same function again must not add a second log hook. The first write gave one
    // record and the write of 0 gives one more, so the count is 2 and not 3.
    Window().Register({0, 28, 0}, nic);
    WritePhysical(Config(0, 28, 0, 0x10), 0, 4);
    EXPECT_EQ(Window().Log().Records().size(), 2u) << "registered twice, logged once";
    Window().Unregister({0, 28, 0});
    EXPECT_EQ(ReadPhysical(Config(0, 28, 0, 0), 4), 0xFFFFFFFFu);
}

TEST_F(PciWindowTest, TheRatioBytesAreWrittenThroughTheirPageAndTheFlashWindowStaysTheFlash)
{
    auto &ratio = TheBoard().Get<sim::GraphicsRatio>();
    WritePhysical(0xFEDC5994, 0x1E, 1);
    WritePhysical(0xFEDC5998, 0x05, 1);
    EXPECT_EQ(ratio.Limit(), 0x1E);
    EXPECT_EQ(ratio.Maximum(), 33) << "read only";
    EXPECT_EQ(ReadPhysical(0xFEDC5994, 1), 0x1Eu);
    // Both writes are logged, including the one to the read-only maximum that changed nothing.
    ASSERT_EQ(ratio.Log().Records().size(), 2u);
    EXPECT_EQ(ratio.Log().Records()[0].access.after, 0x1Eu);

    uintptr_t handle = 0;
    // This range runs from 0xFE800000 up to 4 GiB and so contains the ratio page. The same address
    // therefore gives the ratio byte through a mapping of its page and the flash byte, at offset
    // 0x5C5994, through this large one.
    auto *flash = static_cast<std::uint8_t *>(MapPhysToLin(0xFE800000, 0x1800000, &handle));
    ASSERT_NE(flash, nullptr);
    const std::uint8_t inWindow = flash[0xFEDC5994 - 0xFE800000];
    UnmapPhysicalMemory(handle, flash);
    EXPECT_EQ(inWindow, TheBoard().Get<sim::FlashChip>().Bytes()[0xFEDC5994 - 0xFE800000])
        << "the flash's byte, not the ratio byte";
    // Opening and closing the flash mapping must leave the ratio byte as it was written.
    EXPECT_EQ(ReadPhysical(0xFEDC5994, 1), 0x1Eu);
}

} // namespace
