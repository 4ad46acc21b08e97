// The real machine's read table over firmware tables of any content: the
// locations it counts from are read from the FADT, DSDT and SMBus
// configuration bytes (any lengths), then a run of writes is asked of it.
// A write it allows lies inside the row that allows it, in that row's
// space, with a value the row matches; nothing is allowed that counts from
// a location the tables did not give.
#include <cstdint>
#include <vector>

#include "components/hwacc_linux/firmware_locations.h"
#include "components/hwacc_linux/read_table.h"
#include "fuzz/support/fuzz_target.h"

namespace {

struct Input {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at = 0;

    std::uint64_t Take(std::size_t bytes)
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes && at < size; ++i)
            value |= std::uint64_t{data[at++]} << (8 * i);
        return value;
    }
    std::vector<std::uint8_t> Block()
    {
        const std::size_t length = std::size_t(Take(2)) % 512;
        std::vector<std::uint8_t> block;
        while (block.size() < length && at < size)
            block.push_back(data[at++]);
        return block;
    }
};

// The mailbox's command word: taken from the input when the guard asks.
bool MailboxCommand(std::uint64_t, std::uint32_t *command, void *context)
{
    *command = std::uint32_t(static_cast<Input *>(context)->Take(4));
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Input input{data, size};
    const std::vector<std::uint8_t> fadt = input.Block(), dsdt = input.Block(), config = input.Block();
    const hwacc_policy::Firmware firmware = hwacc_policy::FirmwareFromTables(fadt, dsdt, config);
    FuzzCheck((firmware.smbusBase & 0xF) == 0, "an SMBus base off its 16-byte alignment");
    FuzzCheck(firmware.smiCommand <= 0xFFFF && firmware.pm1aEvent <= 0xFFFF, "a port beyond 0xFFFF");
    hwacc_policy::ReadTable table(firmware, &MailboxCommand, &input);
    while (input.at < input.size) {
        const auto space = hwacc_policy::Space(input.Take(1) % 3);
        const std::uint64_t address = space == hwacc_policy::Space::kPort ? input.Take(2) : input.Take(4);
        const std::uint64_t value = input.Take(space == hwacc_policy::Space::kMsr ? 8 : 1);
        if (space == hwacc_policy::Space::kMemory) {
            const std::uint64_t length = input.Take(2);
            const hwacc_policy::ReadRow *row = table.AllowsMapping(address, length);
            FuzzCheck(row == nullptr || row->space == hwacc_policy::Space::kMemory, "a memory row of another space");
            FuzzCheck(row == nullptr || firmware.facs != 0 || firmware.mailbox != 0,
                      "memory allowed with no location given");
            continue;
        }
        const hwacc_policy::ReadRow *row = table.Allows(space, address, value);
        if (row == nullptr)
            continue;
        FuzzCheck(row->space == space, "a write allowed by a row of another space");
        FuzzCheck((value & row->mask) == row->match, "a value the row does not match");
        std::uint64_t base = 0;
        switch (row->base) {
        case hwacc_policy::Base::kFixed: base = 0; break;
        case hwacc_policy::Base::kSmbus: base = firmware.smbusBase; break;
        case hwacc_policy::Base::kPm1aEvent: base = firmware.pm1aEvent; break;
        case hwacc_policy::Base::kSmiCommand: base = firmware.smiCommand; break;
        case hwacc_policy::Base::kFacs: base = firmware.facs; break;
        case hwacc_policy::Base::kMailbox: base = firmware.mailbox; break;
        }
        FuzzCheck(row->base == hwacc_policy::Base::kFixed || base != 0, "a row allowed from an unknown location");
        FuzzCheck(address >= base + row->offset && address - (base + row->offset) < row->count,
                  "a write outside the row that allows it");
    }
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    // A FADT with the FACS, SMI command port 0xB2 and PM1a 0x1800; a DSDT
    // with the mailbox region; an SMBus base of 0xEFA0; then a few writes.
    std::vector<std::uint8_t> seed;
    const auto put16 = [&seed](unsigned v) { seed.push_back(std::uint8_t(v)), seed.push_back(std::uint8_t(v >> 8)); };
    const auto put32 = [&](unsigned v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(60);
    for (unsigned i = 0; i < 60; i += 4)
        put32(i == 36 ? 0x8AF3A000u : i == 48 ? 0xB2u : i == 56 ? 0x1800u : 0u);
    put16(9);
    for (char c : {'R', 'A', 'M', 'B'})
        seed.push_back(std::uint8_t(c));
    seed.push_back(0);
    put32(0x8AF30000u);
    put16(0x24);
    for (unsigned i = 0; i < 0x24; i += 4)
        put32(i == 0x20 ? 0xEFA1u : 0u);
    const auto write = [&](unsigned space, unsigned address, unsigned value) {
        seed.push_back(std::uint8_t(space));
        space == 0 ? put16(address) : put32(address);
        seed.push_back(std::uint8_t(value));
    };
    write(0, 0x2E, 0x87);
    write(0, 0x2E, 0x07);
    write(0, 0x2F, 0x0B);
    write(0, 0xEFA4, 0xA1);
    write(0, 0xEFA2, 0x48);
    return {FuzzSeed{"board", seed}};
}
