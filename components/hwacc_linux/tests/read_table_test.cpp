// The read table: exactly the writes reads need pass, in the order the
// reads make them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "components/hwacc_linux/read_table.h"

namespace {

using hwacc_policy::Space;

// Both the firmware description and the fake command reader use this base, so the table and the
// reader agree on where the request block sits.
constexpr uint32_t kMailbox = 0x7FE00000;

hwacc_policy::Firmware BoardFirmware()
{
    hwacc_policy::Firmware firmware;
    firmware.smbusBase = 0xEFA0;
    firmware.pm1aEvent = 0x1800;
    firmware.smiCommand = 0xB2;
    firmware.facs = 0x7FF02000;
    firmware.mailbox = kMailbox;
    return firmware;
}

// The request block's command as a test sets it.
uint32_t gCommand = 0;
// Stands in for a read of physical memory. It answers only for the command word's own address, so
// a table that asked for another address would get false and no command.
bool ReadCommand(uint64_t physical, uint32_t *command, void *)
{
    if (physical != kMailbox + hwacc_policy::kMailboxCommandOffset)
        return false;
    *command = gCommand;
    return true;
}

// One step of a sequence, with the verdict expected at that point. The same write can have
// different verdicts at different steps.
struct Write {
    Space space;
    uint64_t address;
    uint64_t value;
    bool allowed;
};

// Runs the whole sequence through one table, because a verdict can depend on the writes before it.
// Each call builds a new table, so no selected register carries over. The command is fixed for the
// whole sequence.
void ExpectSequence(const char *what, const std::vector<Write> &writes, uint32_t command = 0)
{
    gCommand = command;
    hwacc_policy::ReadTable table(BoardFirmware(), &ReadCommand, nullptr);
    for (size_t i = 0; i < writes.size(); ++i) {
        const Write &w = writes[i];
        // A non-null result means the write passes. Refused writes are also put to the table, and
        // the sequence goes on after them.
        EXPECT_EQ(table.Allows(w.space, w.address, w.value) != nullptr, w.allowed)
            << what << ": write " << i << " to 0x" << std::hex << w.address << " value 0x" << w.value;
    }
}

constexpr Space P = Space::kPort, M = Space::kMsr;

TEST(ReadTableTest, SuperIoDataPortTakesOnlyTheDeviceNumber)
{
    ExpectSequence("read of a configuration register",
                   {{P, 0x2E, 0x87, true}, {P, 0x2E, 0x87, true}, {P, 0x2E, 0x07, true}, {P, 0x2F, 0x0B, true},
                    {P, 0x2E, 0xF0, true}, {P, 0x2E, 0xAA, true}});
    // The last index written to 0x2E decides what 0x2F takes: after 0x07 the data 0x08 passes,
    // after 0x30 the data 0x01 is refused, and refused again when repeated.
    ExpectSequence("a register write", {{P, 0x2E, 0x87, true}, {P, 0x2E, 0x07, true}, {P, 0x2F, 0x08, true},
                                        {P, 0x2E, 0x30, true}, {P, 0x2F, 0x01, false}, {P, 0x2F, 0x01, false}});
    ExpectSequence("hardware monitor", {{P, 0x295, 0x4E, true}, {P, 0x296, 0x81, true}, {P, 0x295, 0x20, true},
                                        {P, 0x296, 0x00, false}});
}

TEST(ReadTableTest, SmbusStartsOnlyReads)
{
    ExpectSequence("byte read", {{P, 0xEFA0, 0x40, true}, {P, 0xEFA0, 0xBF, true}, {P, 0xEFA3, 0x29, true},
                                 {P, 0xEFA4, 0x91, true}, {P, 0xEFA2, 0x08, true}, {P, 0xEFA2, 0x48, true},
                                 {P, 0xEFA0, 0xBF, true}, {P, 0xEFAD, 0x00, true}, {P, 0xEFA0, 0x40, true}});
    // Bit 0 of the address byte at base + 4 gives the direction: 0x91 reads, 0x90 writes. Writing
    // 0x90 still passes; the refusal comes at the start, when 0x48 goes to base + 2, which passed
    // after 0x91 above.
    ExpectSequence("byte write", {{P, 0xEFA3, 0x29, true}, {P, 0xEFA4, 0x90, true}, {P, 0xEFA5, 0x12, false},
                                  {P, 0xEFA2, 0x08, true}, {P, 0xEFA2, 0x48, false}, {P, 0xEFA2, 0x02, true}});
    ExpectSequence("block write data", {{P, 0xEFA4, 0x91, true}, {P, 0xEFA7, 0x12, false}, {P, 0xEFA6, 0, false},
                                        {P, 0x406, 0x02, true}, {P, 0x406, 0x03, false}});
}

TEST(ReadTableTest, OverclockingMailboxTakesReadCommandsWithoutData)
{
    // Bits 32 to 39 hold the command: 0x8000021000000000 is command 0x10 with 0x02 in the next
    // byte. Command 0x1A passes with the low half zero but not with 0x20 there, and command 0x10
    // is refused when bit 63 is clear.
    ExpectSequence("commands", {
                                   {M, 0x150, 0x8000000100000000, true},
                                   {M, 0x150, 0x8000021000000000, true},
                                   {M, 0x150, 0x8000001400000000, true},
                                   {M, 0x150, 0x8000001A00000000, true},
                                   {M, 0x150, 0x8000002200000000, true},
                                   {M, 0x150, 0x8000001100000000, false},
                                   {M, 0x150, 0x8000001500000000, false},
                                   {M, 0x150, 0x8000002300000000, false},
                                   {M, 0x150, 0x8000001A00000020, false},
                                   {M, 0x150, 0x8000001000000001, false},
                                   {M, 0x150, 0x0000001000000000, false},
                                   {M, 0x151, 0x8000001000000000, false},
                                   {M, 0x1AD, 0x2A2A2A2A2A2A2A2A, false},
                               });
}

TEST(ReadTableTest, MailboxSmiOnlyForAReadRequest)
{
    ExpectSequence("read", {{P, 0xB2, 0x90, true}}, hwacc_policy::kMailboxReadCommand);
    // Port and value are the same as in the read above; only the command in the request block
    // changes the verdict.
    ExpectSequence("write", {{P, 0xB2, 0x90, false}}, 0x80000007);
    ExpectSequence("flash and variable services", {{P, 0xB2, 0x20, false}, {P, 0xB2, 0xEF, false}},
                   hwacc_policy::kMailboxReadCommand);
    ExpectSequence("CMOS, POST code", {{P, 0x70, 0x6E, false}, {P, 0x71, 0x5A, false}, {P, 0x80, 0x10, false}});
    // These ports are offsets from the PM1a base 0x1800: 2, 0 and 0x30 pass with the values given,
    // while offset 4 is refused.
    ExpectSequence("global lock release", {{P, 0x1802, 0x20, true}, {P, 0x1800, 0x20, true}, {P, 0x1830, 0x80, true},
                                           {P, 0x1804, 0x00, false}});
}

TEST(ReadTableTest, UnknownFirmwareLocationsAllowNothing)
{
    // All locations are zero here. Taken as real bases, zero would turn port 0x04 into SMBus base
    // + 4, where 0x91 passes on the board.
    hwacc_policy::ReadTable table(hwacc_policy::Firmware{}, &ReadCommand, nullptr);
    gCommand = hwacc_policy::kMailboxReadCommand;
    EXPECT_EQ(table.Allows(P, 0x04, 0x91), nullptr) << "SMBus base 0";
    EXPECT_EQ(table.Allows(P, 0x00, 0x20), nullptr) << "PM1a 0";
    EXPECT_EQ(table.Allows(P, 0xB2, 0x90), nullptr) << "no mailbox";
    EXPECT_EQ(table.AllowsMapping(0, 24), nullptr);
    // The 0x2E index port does not depend on the firmware locations, so it still passes.
    EXPECT_NE(table.Allows(P, 0x2E, 0x87), nullptr);
}

TEST(ReadTableTest, MappingsWritableOnlyInsideTheLockWordAndTheMailbox)
{
    const hwacc_policy::ReadTable table(BoardFirmware());
    EXPECT_NE(table.AllowsMapping(0x7FF02000, 24), nullptr);
    EXPECT_NE(table.AllowsMapping(kMailbox, 0x10000), nullptr);
    // The range must fit as a whole: 0x10000 bytes from the base pass, one byte more does not, nor
    // does a range that starts one byte early.
    EXPECT_EQ(table.AllowsMapping(kMailbox, 0x10001), nullptr);
    EXPECT_EQ(table.AllowsMapping(kMailbox - 1, 2), nullptr);
    EXPECT_EQ(table.AllowsMapping(0xC0000000, 4096), nullptr);
    EXPECT_EQ(table.AllowsMapping(0xFF000000, 0x1000000), nullptr) << "the flash window";
}

} // namespace
