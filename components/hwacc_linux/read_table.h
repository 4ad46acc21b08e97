// The writes that reading items needs, and nothing else: what a machine
// whose identity matches lets through while writes are not enabled. Each
// row names a space, an address (a constant, or an offset from a location
// the firmware announces), the values it allows and the read that needs it.
#ifndef COMPONENTS_HWACC_LINUX_READ_TABLE_H
#define COMPONENTS_HWACC_LINUX_READ_TABLE_H

#include <cstdint>

#include "components/hwacc_linux/board_description.h"

namespace hwacc_policy {

using hwacc_board::Space;

// Where a row's address is counted from.
enum class Base : uint8_t {
    kFixed,      // the row's offset is the address
    kSmbus,      // the SMBus host controller's I/O base (PCI 0:31.4, register 0x20)
    kPm1aEvent,  // the FADT's PM1a event block port
    kSmiCommand, // the FADT's SMI command port
    kFacs,       // the FADT's FACS address
    kMailbox,    // the firmware variable mailbox buffer (DSDT "RAMB")
};

// A condition on what was asked before.
enum class Guard : uint8_t {
    kNone,
    kAfterIndex,   // the last value asked for the row's index port was the row's index
    kReadAddress,  // a start: the last SMBus address byte asked had the read bit
    kMailboxRead,  // the mailbox request block asks to read a field
};

struct ReadRow {
    Space space;
    Base base;
    uint64_t offset;
    uint32_t count;    // addresses from base + offset
    uint64_t mask;     // value & mask must equal match; mask 0 allows any value
    uint64_t match;
    Guard guard;
    uint16_t indexPort;
    uint8_t index;
    const char *read;  // the read that needs it
};

// The locations the firmware announces; 0 where unknown (rows based on an
// unknown location allow nothing).
struct Firmware {
    uint32_t smbusBase = 0;
    uint32_t pm1aEvent = 0;
    uint32_t smiCommand = 0;
    uint32_t facs = 0;
    uint32_t mailbox = 0;
};

// Reads the command word of the mailbox request block at physical
// (offset 12 of the block); false when it cannot.
using MailboxCommandReader = bool (*)(uint64_t physical, uint32_t *command, void *context);

inline constexpr uint32_t kMailboxReadCommand = 0x80000006;
inline constexpr uint32_t kMailboxCommandOffset = 12;

class ReadTable {
public:
    explicit ReadTable(const Firmware &firmware, MailboxCommandReader reader = nullptr, void *context = nullptr)
        : firmware_(firmware), reader_(reader), context_(context)
    {
    }

    // The row that allows the port or MSR write, or null. Every write asked
    // is noted (allowed or not) for the guards of the writes after it.
    const ReadRow *Allows(Space space, uint64_t address, uint64_t value);

    // Whether a mapping of [address, address + length) may reach the
    // hardware for writes: it lies inside a memory row.
    const ReadRow *AllowsMapping(uint64_t address, uint64_t length) const;

private:
    uint64_t BaseOf(Base base) const;
    bool GuardHolds(const ReadRow &row, uint64_t value) const;
    void Note(Space space, uint64_t address, uint64_t value);

    Firmware firmware_;
    MailboxCommandReader reader_;
    void *context_;
    // The last value asked for each index port of a row (by row index port).
    uint8_t lastSioIndex_ = 0xFF;
    uint8_t lastHwmIndex_ = 0xFF;
    uint8_t lastSmbusAddress_ = 0;
};

} // namespace hwacc_policy

#endif
