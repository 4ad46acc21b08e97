#include "components/hwacc_linux/library_state.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "components/hwacc_linux/firmware_locations.h"

namespace hwacc_linux {
namespace {

std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mailbox's request command, read from physical memory for the read
// table's check of a variable SMI.
bool ReadMailboxCommand(uint64_t physical, uint32_t *command, void *context)
{
    uint8_t bytes[4] = {};
    if (!static_cast<PhysicalMemory *>(context)->Read(physical, bytes, 4))
        return false;
    *command = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

std::string HexText(uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

const char *SpaceName(hwacc_policy::Space space)
{
    return space == hwacc_policy::Space::kPort ? "port" : space == hwacc_policy::Space::kMsr ? "MSR" : "memory";
}

} // namespace

LibraryState::LibraryState()
    : settings(ReadSettings()), machine(settings.root), memory(settings.root),
      table_(firmware_, &ReadMailboxCommand, &memory)
{
    std::string reason;
    if (!recorder.Open(settings.recordFile, reason))
        Log("cannot record: " + reason);
    recorder.Comment("machine real");
    recorder.Comment("root " + (settings.root.empty() ? std::string("/") : settings.root));

    haveDescription_ = hwacc_board::LoadDescription(settings.boardFile, description_, reason);
    hwacc_board::Identity found;
    if (!haveDescription_) {
        unavailable_ = "no board description: " + reason;
    } else if (!hwacc_board::ReadIdentity(settings.root, found, reason)) {
        unavailable_ = "no board identity: " + reason;
    } else if (!hwacc_board::Matches(description_, found)) {
        unavailable_ = "not the described board: " + hwacc_board::MismatchText(description_, found);
    } else {
        identityMatches_ = true;
    }
    recorder.Comment("identity found \"" + found.vendor + "\" \"" + found.name + "\"" +
                     (identityMatches_ ? ", the described board" : ": " + unavailable_));
    recorder.Comment(settings.allowWrites && identityMatches_ ? "writes enabled" : "writes not enabled");
    if (identityMatches_)
        FindFirmware();
    table_ = hwacc_policy::ReadTable(firmware_, &ReadMailboxCommand, &memory);
}

void LibraryState::FindFirmware()
{
    const std::string tables = settings.Path("/sys/firmware/acpi/tables/");
    firmware_ = hwacc_policy::FirmwareFromTables(
        ReadFileBytes(tables + "FACP"), ReadFileBytes(tables + "DSDT"),
        ReadFileBytes(settings.Path("/sys/bus/pci/devices/0000:00:1f.4/config")));
    recorder.Comment("firmware: SMBus " + HexText(firmware_.smbusBase) + ", PM1a " + HexText(firmware_.pm1aEvent) +
                     ", SMI command " + HexText(firmware_.smiCommand) + ", FACS " + HexText(firmware_.facs) + ", mailbox " +
                     HexText(firmware_.mailbox));
}

void LibraryState::Log(const std::string &text)
{
    std::fprintf(stderr, "hwacc: %s\n", text.c_str());
}

void LibraryState::LogOnce(const std::string &text)
{
    if (said_.insert(text).second)
        Log(text);
}

bool LibraryState::Available(std::string &reason)
{
    if (identityMatches_)
        return true;
    reason = "unavailable: " + unavailable_;
    if (!unavailableLogged_) {
        unavailableLogged_ = true;
        Log("no port or MSR access: " + unavailable_);
    }
    return false;
}

bool LibraryState::WriteAllowed(hwacc_policy::Space space, uint64_t address, uint64_t value, uint32_t length,
                                const char *operation, std::string &note)
{
    if (!Available(note))
        return false;
    // Asked of the table first, always: its guards follow every write asked.
    // Its port rows are byte writes.
    const bool byRow = table_.Allows(space, address, value) != nullptr;
    if (byRow && (space != hwacc_policy::Space::kPort || length == 1))
        return true;
    if (settings.allowWrites && description_.Covers(space, address, length))
        return true;
    note = settings.allowWrites ? "refused: outside the board description" : "refused: writes are not enabled";
    Log(std::string(operation) + " " + SpaceName(space) + " " + HexText(address) + " value " + HexText(value) + " " + note);
    return false;
}

bool LibraryState::MappingShared(uint64_t physical, uint32_t length)
{
    if (!identityMatches_)
        return false;
    return table_.AllowsMapping(physical, length) != nullptr ||
           (settings.allowWrites && description_.Covers(hwacc_policy::Space::kMemory, physical, length));
}

LibraryState &State()
{
    static LibraryState state;
    return state;
}

} // namespace hwacc_linux
