/*
 * Builds each table as a byte image, writes it into the machine's physical memory and remembers
 * its signature, address and size. The constructor drives it all: it merges what the devices
 * announced with the profile's values, has each builder fill a TableBytes and close it with
 * Finish, and passes the result to Place. The announcements are read once there, so devices must
 * have made theirs before this one is built. Lookups and the firmware-table provider work from the
 * list Place keeps, and the provider fetches the bytes from memory again at each request.
 */
#include "sim/devices/acpi/acpi_tables.h"
#include "sim/core/device.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "sim/core/firmware_table_service.h"
#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"

namespace sim {

namespace {

// These texts fill their header fields exactly: 6 bytes at offset 10, 8 at 16 and 4 at 28. PutText
// neither pads nor cuts, so a longer text would run into the next field.
constexpr char kOemId[] = "SIMBRD";
constexpr char kOemTableId[] = "SIMBOARD";
constexpr char kCreatorId[] = "SIMB";

// AML of a named 32-bit integer: NameOp, the name, DWordPrefix, the value.
constexpr std::uint8_t kNameOp = 0x08;
constexpr std::uint8_t kDWordPrefix = 0x0C;

// Offsets of the FADT fields written (ACPI 6 layout).
constexpr std::size_t kFadtFacs = 36;
constexpr std::size_t kFadtDsdt = 40;
constexpr std::size_t kFadtPreferredProfile = 45;
constexpr std::size_t kFadtSciInterrupt = 46;
constexpr std::size_t kFadtSmiCommand = 48;
constexpr std::size_t kFadtAcpiEnable = 52;
constexpr std::size_t kFadtAcpiDisable = 53;
constexpr std::size_t kFadtPm1aEvent = 56;
constexpr std::size_t kFadtPm1aControl = 64;
constexpr std::size_t kFadtPmTimer = 76;
constexpr std::size_t kFadtGpe0 = 80;
constexpr std::size_t kFadtPm1EventLength = 88;
constexpr std::size_t kFadtPm1ControlLength = 89;
constexpr std::size_t kFadtPmTimerLength = 91;
constexpr std::size_t kFadtGpe0Length = 92;
constexpr std::size_t kFadtFlags = 112;
constexpr std::size_t kFadtResetRegister = 116;
constexpr std::size_t kFadtResetValue = 128;
constexpr std::size_t kFadtMinorVersion = 131;
constexpr std::size_t kFadtExtendedDsdt = 140;
constexpr std::size_t kFadtExtendedPm1aEvent = 148;

// The bytes of one table, little-endian fields.
class TableBytes {
public:
    // All bytes start at zero, so a builder writes just the fields that differ from zero. The
    // Append methods grow the table past this size.
    explicit TableBytes(std::size_t size) : bytes_(size, 0) {}

    // Stores the low size bytes of value, lowest first: Put(46, 2, 9) leaves 09 at 46 and 00 at
    // 47. The field must lie within the current bytes, and size may be at most 8, the width of
    // value.
    void Put(std::size_t at, std::uint32_t size, std::uint64_t value)
    {
        for (std::uint32_t i = 0; i < size; ++i) {
            bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    void PutText(std::size_t at, std::string_view text)
    {
        std::copy(text.begin(), text.end(), bytes_.begin() + at);
    }
    void Append(std::initializer_list<std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes); }
    void AppendText(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    // Adds four bytes at the end, lowest first: 0x7FF01000 becomes 00 10 F0 7F.
    void Append32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    // The common header of a system description table; length and checksum
    // come with Finish.
    void Header(std::string_view signature, std::uint8_t revision)
    {
        // Bytes 4 to 7 (length) and 9 (checksum) stay zero here, since the final size is not known
        // until the body has been appended.
        PutText(0, signature);
        bytes_[8] = revision;
        PutText(10, kOemId);
        PutText(16, kOemTableId);
        Put(24, 4, 1);
        PutText(28, kCreatorId);
        Put(32, 4, 1);
    }

    // Writes the length field (or the profile's) and makes the bytes sum to
    // 0 at the checksum (or not, when the profile breaks it).
    std::vector<std::uint8_t> Finish(const AcpiTableConfig &config, std::size_t lengthAt,
                                     std::size_t checksumAt, std::size_t checksummed)
    {
        // The length goes in before the sum is taken, because the checksum covers it. A length
        // from the profile changes this field alone, not how many bytes are summed.
        if (lengthAt != kNone) {
            Put(lengthAt, 4, config.length.value_or(static_cast<std::uint32_t>(bytes_.size())));
        }
        if (checksumAt != kNone) {
            // The old checksum byte must not count in the sum, so it is cleared first.
            bytes_[checksumAt] = 0;
            std::uint8_t sum = 0;
            for (std::size_t i = 0; i < std::min(checksummed, bytes_.size()); ++i) {
                sum = static_cast<std::uint8_t>(sum + bytes_[i]);
            }
            // The negated sum brings the total to 0 modulo 256: a sum of 0x30 stores 0xD0. With
            // badChecksum it stores 0xD1, and the total is 1.
            bytes_[checksumAt] = static_cast<std::uint8_t>(-sum + (config.badChecksum ? 1 : 0));
        }
        return bytes_;
    }

    std::size_t size() const { return bytes_.size(); }

    // Stands for a field the table lacks: the RSDP built here has no length, and the FACS has no
    // checksum.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

private:
    std::vector<std::uint8_t> bytes_;
};

// The RSDP has its own layout, so Header is not used: the signature takes 8 bytes, the checksum
// follows at 8 and the OEM id at 9. A length set for it in the profile has no effect.
std::vector<std::uint8_t> BuildRsdp(const AcpiTableConfig &rsdp, std::uint32_t rsdtAddress)
{
    TableBytes table(AcpiTables::kRsdpSize);
    table.PutText(0, "RSD PTR ");
    table.PutText(9, kOemId);
    table.Put(15, 1, 0); // revision 0: ACPI 1.0 layout, no XSDT
    table.Put(16, 4, rsdtAddress);
    return table.Finish(rsdp, TableBytes::kNone, 8, AcpiTables::kRsdpSize);
}

std::vector<std::uint8_t> BuildRsdt(const AcpiTableConfig &rsdt, const std::vector<std::uint32_t> &entries)
{
    TableBytes table(AcpiTables::kHeaderSize);
    table.Header("RSDT", 1);
    for (std::uint32_t entry : entries) {
        table.Append32(entry);
    }
    // Taken after the entries are appended so that the checksum covers them: one entry gives 36 +
    // 4 = 40 bytes.
    const std::size_t size = table.size();
    return table.Finish(rsdt, 4, 9, size);
}

struct FadtFields {
    std::uint32_t facs = 0;
    std::uint32_t dsdt = 0;
    std::uint32_t smiCommandPort = 0;
    std::uint32_t pm1aEventBlock = 0;
};

std::vector<std::uint8_t> BuildFadt(const AcpiTableConfig &fadt, const FadtFields &fields)
{
    TableBytes table(AcpiTables::kFadtSize);
    table.Header(fadt.signature.value_or("FACP"), 6);
    table.Put(kFadtFacs, 4, fields.facs);
    table.Put(kFadtDsdt, 4, fields.dsdt);
    table.Put(kFadtPreferredProfile, 1, 1); // desktop
    table.Put(kFadtSciInterrupt, 2, 9);
    table.Put(kFadtSmiCommand, 4, fields.smiCommandPort);
    table.Put(kFadtAcpiEnable, 1, 0xA0);
    table.Put(kFadtAcpiDisable, 1, 0xA1);
    table.Put(kFadtPm1aEvent, 4, fields.pm1aEventBlock);
    // Without an event block these fields, their lengths included, stay zero. With a block at
    // 0x1800, control is at 0x1804, the timer at 0x1808 and GPE0 at 0x1860.
    if (fields.pm1aEventBlock != 0) {
        // The rest of the chipset's power-management block, at its usual offsets.
        table.Put(kFadtPm1aControl, 4, fields.pm1aEventBlock + 0x04);
        table.Put(kFadtPmTimer, 4, fields.pm1aEventBlock + 0x08);
        table.Put(kFadtGpe0, 4, fields.pm1aEventBlock + 0x60);
        table.Put(kFadtPm1EventLength, 1, 4);
        table.Put(kFadtPm1ControlLength, 1, 2);
        table.Put(kFadtPmTimerLength, 1, 4);
        table.Put(kFadtGpe0Length, 1, 0x20);
        // Generic address: system I/O, 32 bits, dword access.
        table.Put(kFadtExtendedPm1aEvent, 1, 1);
        table.Put(kFadtExtendedPm1aEvent + 1, 1, 32);
        table.Put(kFadtExtendedPm1aEvent + 3, 1, 3);
        table.Put(kFadtExtendedPm1aEvent + 4, 8, fields.pm1aEventBlock);
    }
    table.Put(kFadtFlags, 4, 0x000005A5);
    // Reset register: system I/O port 0xCF9, byte access, value 6.
    table.Put(kFadtResetRegister, 1, 1);
    table.Put(kFadtResetRegister + 1, 1, 8);
    table.Put(kFadtResetRegister + 3, 1, 1);
    table.Put(kFadtResetRegister + 4, 8, 0xCF9);
    table.Put(kFadtResetValue, 1, 6);
    table.Put(kFadtMinorVersion, 1, 3);
    // The 64-bit field repeats the 32-bit DSDT address, so a reader of either one reaches the same
    // table.
    table.Put(kFadtExtendedDsdt, 8, fields.dsdt);
    return table.Finish(fadt, 4, 9, AcpiTables::kFadtSize);
}

// The FACS lacks the common header but also keeps its length at offset 4. It has no checksum, so
// badChecksum changes nothing here.
std::vector<std::uint8_t> BuildFacs(const AcpiTableConfig &facs)
{
    TableBytes table(AcpiTables::kFacsSize);
    table.PutText(0, "FACS");
    table.Put(8, 4, 0x5B0A8D21); // hardware signature
    table.Put(AcpiTables::kGlobalLockOffset, 4, facs.globalLock);
    table.Put(32, 1, 2); // version
    return table.Finish(facs, 4, TableBytes::kNone, 0);
}

std::vector<std::uint8_t> BuildDsdt(const AcpiTableConfig &dsdt,
                                    const std::map<std::string, std::uint32_t> &names)
{
    TableBytes table(AcpiTables::kHeaderSize);
    table.Header("DSDT", 2);
    // A four-character name takes 1 + 4 + 1 + 4 = 10 bytes, so two names make a table of 56 bytes.
    // The name is copied as given and must already be in AML form. The map's sorted order makes
    // the bytes the same for the same names.
    for (const auto &[name, value] : names) {
        table.Append({kNameOp});
        table.AppendText(name);
        table.Append({kDWordPrefix});
        table.Append32(value);
    }
    const std::size_t size = table.size();
    return table.Finish(dsdt, 4, 9, size);
}

std::vector<std::uint8_t> BuildFiller(const AcpiTableConfig &filler)
{
    TableBytes table(AcpiTables::kHeaderSize);
    table.Header("SSDT", 2); // an empty definition block
    return table.Finish(filler, 4, 9, AcpiTables::kHeaderSize);
}

} // namespace

// GetSystemFirmwareTable's "ACPI" provider: every table written, by its
// signature in memory order, as the memory holds it at the time of the call.
class AcpiTables::Provider : public FirmwareTableProvider {
public:
    // Keeps a reference, so the AcpiTables object must stay alive and in place for as long as the
    // service may call this provider.
    explicit Provider(const AcpiTables &tables) : tables_(tables) {}

    std::optional<Bytes> Table(std::uint32_t provider, std::uint32_t id) override
    {
        if (provider != ProviderCode("ACPI")) {
            return std::nullopt;
        }
        for (const auto &table : tables_.tables_) {
            // The length test leaves out the RSDP, whose signature has eight characters. If two
            // tables share a signature, the first one placed answers.
            if (table.signature.size() == 4 && TableSignature(table.signature) == id) {
                // The size is the number of bytes written, so a false length in the header does
                // not change how much is returned.
                return tables_.machine_.memory.Read(table.address, table.size);
            }
        }
        return std::nullopt;
    }

private:
    const AcpiTables &tables_;
};

AcpiTables::AcpiTables(Machine &machine, const AcpiConfig &config) : Device("acpi"), machine_(machine)
{
    const AcpiAnnouncements &announced = machine.announcements;

    // The order decides who wins: a profile value replaces an announced one, and a name in
    // omitNames goes last, whichever side it came from.
    std::map<std::string, std::uint32_t> names = announced.dsdtNames;
    for (const auto &[name, value] : config.dsdt.names) {
        names[name] = value;
    }
    for (const auto &name : config.dsdt.omitNames) {
        names.erase(name);
    }

    FadtFields fields;
    // A value in the profile wins even when the table it points to is omitted; otherwise an
    // omitted table gives address 0.
    fields.facs = config.fadt.facs.value_or(config.facs.omit ? 0 : config.facs.address);
    fields.dsdt = config.fadt.dsdt.value_or(config.dsdt.omit ? 0 : config.dsdt.address);
    fields.smiCommandPort = config.fadt.smiCommandPort.value_or(announced.smiCommandPort.value_or(0));
    fields.pm1aEventBlock = config.fadt.pm1aEventBlock.value_or(announced.pm1aEventBlock.value_or(0));

    // With 2 leading and 1 trailing entries the list is filler, filler, FADT, filler, and the RSDT
    // takes 36 + 16 = 52 bytes. FACS and DSDT are not listed, as they are reached through the
    // FADT.
    std::vector<std::uint32_t> entries(config.rsdt.leadingEntries, config.filler.address);
    if (!config.fadt.omit) {
        entries.push_back(config.fadt.address);
    }
    entries.insert(entries.end(), config.rsdt.trailingEntries, config.filler.address);

    if (!config.rsdp.omit) {
        Place("RSD PTR ", config.rsdp.address,
              BuildRsdp(config.rsdp, config.rsdt.omit ? 0 : config.rsdt.address));
    }
    if (!config.rsdt.omit) {
        Place("RSDT", config.rsdt.address, BuildRsdt(config.rsdt, entries));
    }
    if (!config.fadt.omit) {
        // Recorded under the replaced signature too, so Table("FACP") finds nothing when the
        // profile gives another.
        Place(config.fadt.signature.value_or("FACP"), config.fadt.address, BuildFadt(config.fadt, fields));
    }
    if (!config.facs.omit) {
        Place("FACS", config.facs.address, BuildFacs(config.facs));
    }
    if (!config.dsdt.omit) {
        Place("DSDT", config.dsdt.address, BuildDsdt(config.dsdt, names));
    }
    // One filler table serves all the entries that point at it; without such entries its address
    // stays free.
    if (config.rsdt.leadingEntries + config.rsdt.trailingEntries > 0) {
        Place("SSDT", config.filler.address, BuildFiller(config.filler));
    }

    // The two switches are independent: the service can be present while this device gives it no
    // tables.
    if (config.firmwareTableServiceHasTables) {
        machine.firmwareTables.AddProvider(std::make_shared<Provider>(*this));
    }
    machine.firmwareTables.SetAvailable(config.firmwareTableService);
}

void AcpiTables::Place(const std::string &signature, std::uint32_t address,
                       const std::vector<std::uint8_t> &bytes)
{
    const auto size = static_cast<std::uint32_t>(bytes.size());
    for (const auto &other : tables_) {
        // Compares half-open ranges, so tables may touch: a FADT at 0x7FF01000 ends at 0x7FF01114,
        // where another may begin. The 64-bit sums keep a table near the top of the 32-bit range
        // from wrapping to a low end.
        if (std::uint64_t{address} < std::uint64_t{other.address} + other.size &&
            std::uint64_t{other.address} < std::uint64_t{address} + size) {
            ProfileFail("acpi", "the " + signature + " table at " + HexText(address) + " overlaps the " +
                                    other.signature + " table at " + HexText(other.address));
        }
    }
    machine_.memory.Write(address, bytes);
    tables_.push_back(AcpiTable{signature, address, size});
}

// The whole signature must match, including the RSDP's trailing space.
std::optional<AcpiTable> AcpiTables::Table(const std::string &signature) const
{
    for (const auto &table : tables_) {
        if (table.signature == signature) {
            return table;
        }
    }
    return std::nullopt;
}

// Tells where a FACS was placed, not what the FADT says: a profile's facs address for the FADT
// does not show here.
std::optional<std::uint32_t> AcpiTables::FacsAddress() const
{
    if (auto facs = Table("FACS")) {
        return facs->address;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> AcpiTables::GlobalLockAddress() const
{
    // With the default FACS address 0x7FF02000 the lock word is at 0x7FF02010.
    if (auto facs = FacsAddress()) {
        return *facs + kGlobalLockOffset;
    }
    return std::nullopt;
}

void AcpiTables::SetFirmwareTableService(bool available)
{
    machine_.firmwareTables.SetAvailable(available);
}

nlohmann::ordered_json AcpiTables::Describe() const
{
    auto tables = nlohmann::ordered_json::array();
    for (const auto &table : tables_) {
        tables.push_back(
            {{"signature", table.signature}, {"address", HexText(table.address, 8)}, {"size", table.size}});
    }
    return {{"tables", tables}};
}

} // namespace sim
