#include "components/hwacc_linux/read_table.h"

#include <iterator>

namespace hwacc_policy {
namespace {

constexpr uint16_t kSioIndex = 0x2E, kSioData = 0x2F;
constexpr uint8_t kSioDeviceSelect = 0x07;
constexpr uint16_t kHwmIndex = 0x295, kHwmData = 0x296;
constexpr uint8_t kHwmBankSelect = 0x4E;
constexpr uint16_t kSmbusControl = 2, kSmbusAddress = 4;
constexpr uint8_t kSmbusStart = 0x40;

// MSR 0x150: the interface word is the high half (run bit 31, command bits
// 7-0, parameters bits 23-8), the data word the low half. A read command
// goes with the run bit, any parameters and a data word of 0.
constexpr uint32_t kOcMailbox = 0x150;
constexpr uint64_t kOcReadMask = 0xFF0000FFFFFFFFFFull;
constexpr uint64_t OcRead(uint8_t command)
{
    return (uint64_t{0x80000000u} | command) << 32;
}

constexpr ReadRow Port(Base base, uint64_t offset, uint32_t count, const char *read, uint64_t mask = 0,
                       uint64_t match = 0, Guard guard = Guard::kNone, uint16_t indexPort = 0, uint8_t index = 0)
{
    return ReadRow{Space::kPort, base, offset, count, mask, match, guard, indexPort, index, read};
}

constexpr ReadRow Msr(uint64_t match, const char *read)
{
    return ReadRow{Space::kMsr, Base::kFixed, kOcMailbox, 1, kOcReadMask, match, Guard::kNone, 0, 0, read};
}

constexpr ReadRow Memory(Base base, uint32_t count, const char *read)
{
    return ReadRow{Space::kMemory, base, 0, count, 0, 0, Guard::kNone, 0, 0, read};
}

constexpr ReadRow kReadRows[] = {
    // Super I/O configuration: entry (0x87 twice), exit (0xAA) and register
    // selects all go to the index port; the data port takes only the
    // logical device number.
    Port(Base::kFixed, kSioIndex, 1, "Super I/O configuration entry, exit and register select"),
    Port(Base::kFixed, kSioData, 1, "Super I/O logical device select", 0, 0, Guard::kAfterIndex, kSioIndex,
         kSioDeviceSelect),
    // Hardware monitor: register select, and the bank select register.
    Port(Base::kFixed, kHwmIndex, 1, "hardware-monitor register select"),
    Port(Base::kFixed, kHwmData, 1, "hardware-monitor bank select", 0, 0, Guard::kAfterIndex, kHwmIndex,
         kHwmBankSelect),
    // SMBus host controller: status (claim, clear), control (only a start of
    // a read), command, address, auxiliary control; the pacing and block
    // ports of the block protocol. The data registers are never written.
    Port(Base::kSmbus, 0, 1, "SMBus status: claim and clear"),
    Port(Base::kSmbus, kSmbusControl, 1, "SMBus control: protocol, start of a read, kill, last byte", 0, 0,
         Guard::kReadAddress),
    Port(Base::kSmbus, 3, 1, "SMBus command (register of the device)"),
    Port(Base::kSmbus, kSmbusAddress, 1, "SMBus device address"),
    Port(Base::kSmbus, 0x0D, 1, "SMBus auxiliary control (PEC)"),
    Port(Base::kFixed, 0xED, 1, "SMBus byte pacing"),
    Port(Base::kFixed, 0x406, 1, "SMBus block transfer", 0xFF, 0x02),
    // ACPI global lock release: PM1 enable, PM1 status, SMI enable bytes.
    Port(Base::kPm1aEvent, 0, 1, "global lock release: PM1 status"),
    Port(Base::kPm1aEvent, 2, 1, "global lock release: PM1 enable"),
    Port(Base::kPm1aEvent, 0x30, 1, "global lock release: BIOS release"),
    // Firmware variable mailbox: the SMI of a field read.
    Port(Base::kSmiCommand, 0, 1, "firmware variable read SMI", 0xFF, 0x90, Guard::kMailboxRead),
    // Overclocking mailbox read commands.
    Msr(OcRead(0x01), "overclocking capabilities"),
    Msr(OcRead(0x10), "voltage/frequency settings"),
    Msr(OcRead(0x14), "FIVR configuration"),
    Msr(OcRead(0x1A), "AVX offset"),
    Msr(OcRead(0x22), "base clock"),
    // Memory the reads write: the global lock word and the mailbox block.
    Memory(Base::kFacs, 64, "global lock word (FACS)"),
    Memory(Base::kMailbox, 0x10000, "firmware variable mailbox request block"),
};

} // namespace

uint64_t ReadTable::BaseOf(Base base) const
{
    switch (base) {
    case Base::kFixed:
        return 0;
    case Base::kSmbus:
        return firmware_.smbusBase;
    case Base::kPm1aEvent:
        return firmware_.pm1aEvent;
    case Base::kSmiCommand:
        return firmware_.smiCommand;
    case Base::kFacs:
        return firmware_.facs;
    case Base::kMailbox:
        return firmware_.mailbox;
    }
    return 0;
}

bool ReadTable::GuardHolds(const ReadRow &row, uint64_t value) const
{
    switch (row.guard) {
    case Guard::kNone:
        return true;
    case Guard::kAfterIndex:
        return (row.indexPort == kSioIndex ? lastSioIndex_ : lastHwmIndex_) == row.index;
    case Guard::kReadAddress:
        return (value & kSmbusStart) == 0 || (lastSmbusAddress_ & 1) != 0;
    case Guard::kMailboxRead: {
        uint32_t command = 0;
        return firmware_.mailbox != 0 && reader_ != nullptr &&
               reader_(uint64_t{firmware_.mailbox} + kMailboxCommandOffset, &command, context_) &&
               command == kMailboxReadCommand;
    }
    }
    return false;
}

void ReadTable::Note(Space space, uint64_t address, uint64_t value)
{
    if (space != Space::kPort)
        return;
    if (address == kSioIndex)
        lastSioIndex_ = uint8_t(value);
    else if (address == kHwmIndex)
        lastHwmIndex_ = uint8_t(value);
    else if (firmware_.smbusBase != 0 && address == uint64_t{firmware_.smbusBase} + kSmbusAddress)
        lastSmbusAddress_ = uint8_t(value);
}

const ReadRow *ReadTable::Allows(Space space, uint64_t address, uint64_t value)
{
    const ReadRow *allowed = nullptr;
    for (const ReadRow &row : kReadRows) {
        if (row.space != space || row.space == Space::kMemory)
            continue;
        if (row.base != Base::kFixed && BaseOf(row.base) == 0)
            continue;
        const uint64_t first = BaseOf(row.base) + row.offset;
        if (address < first || address - first >= row.count)
            continue;
        if ((value & row.mask) != row.match || !GuardHolds(row, value))
            continue;
        allowed = &row;
        break;
    }
    Note(space, address, value);
    return allowed;
}

const ReadRow *ReadTable::AllowsMapping(uint64_t address, uint64_t length) const
{
    const uint64_t span = length == 0 ? 1 : length;
    for (const ReadRow &row : kReadRows) {
        if (row.space != Space::kMemory || BaseOf(row.base) == 0)
            continue;
        const uint64_t first = BaseOf(row.base) + row.offset;
        if (address >= first && address - first + span <= row.count)
            return &row;
    }
    return nullptr;
}

} // namespace hwacc_policy
