// The firmware's ACPI tables in physical memory, written by one builder
// from the profile: an RSDP in the BIOS area 0xE0000-0xFFFFF, an RSDT, a
// FADT ("FACP") with the FACS and DSDT addresses, the SMI command port and
// the PM1a event block, a FACS with the global-lock word, and a DSDT whose
// AML holds the named 32-bit integers the devices announce ("RAMB" for the
// variable mailbox). Checksums and lengths are valid unless the profile
// breaks them. The tables are also served by signature through the OS
// service GetSystemFirmwareTable (provider "ACPI"), unless the profile
// leaves the service out.
#ifndef SIM_DEVICES_ACPI_ACPI_TABLES_H
#define SIM_DEVICES_ACPI_ACPI_TABLES_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"

namespace sim {

struct Machine;

// What the profile can say about one table; each table takes the keys that
// make sense for it.
struct AcpiTableConfig {
    std::uint32_t address = 0;
    bool omit = false;
    bool badChecksum = false;
    std::optional<std::uint32_t> length;  // the header's length field, over the real one
    std::optional<std::string> signature; // FADT: another signature
    // RSDT: entries pointing at a filler table, before and after the real ones.
    std::uint32_t leadingEntries = 0;
    std::uint32_t trailingEntries = 0;
    // FADT fields, over what the devices announce.
    std::optional<std::uint32_t> smiCommandPort;
    std::optional<std::uint32_t> pm1aEventBlock;
    std::optional<std::uint32_t> facs;
    std::optional<std::uint32_t> dsdt;
    // FACS: the lock word at the start.
    std::uint32_t globalLock = 0;
    // DSDT: named integers over the announced ones, and names left out.
    std::map<std::string, std::uint32_t> names;
    std::vector<std::string> omitNames;
};

inline AcpiTableConfig AcpiTableAt(std::uint32_t address)
{
    AcpiTableConfig table;
    table.address = address;
    return table;
}

struct AcpiConfig {
    AcpiTableConfig rsdp = AcpiTableAt(0xF05B0);
    AcpiTableConfig rsdt = AcpiTableAt(0x7FF00000);
    AcpiTableConfig fadt = AcpiTableAt(0x7FF01000);
    AcpiTableConfig facs = AcpiTableAt(0x7FF02000);
    AcpiTableConfig dsdt = AcpiTableAt(0x7FF03000);
    AcpiTableConfig filler = AcpiTableAt(0x7FF04000);
    bool firmwareTableService = true;
    // The service answers for the ACPI tables; false: it is there but
    // serves none of them (as some systems' services do).
    bool firmwareTableServiceHasTables = true;
};

void ParseAcpiSection(AcpiConfig &config, const nlohmann::json &value, const std::string &where);

struct AcpiTable {
    std::string signature; // in memory ("RSD PTR " for the RSDP)
    std::uint32_t address = 0;
    std::uint32_t size = 0; // bytes written (the header's length may say otherwise)
};

class AcpiTables : public Device {
public:
    static constexpr std::uint32_t kBiosAreaStart = 0xE0000;
    static constexpr std::uint32_t kBiosAreaEnd = 0x100000;
    static constexpr std::uint32_t kRsdpSize = 20;
    static constexpr std::uint32_t kHeaderSize = 36;
    static constexpr std::uint32_t kFadtSize = 276;
    static constexpr std::uint32_t kFacsSize = 64;
    static constexpr std::uint32_t kGlobalLockOffset = 16;

    AcpiTables(Machine &machine, const AcpiConfig &config);

    nlohmann::ordered_json Describe() const override;

    // Every table written, in the order of building.
    const std::vector<AcpiTable> &Tables() const { return tables_; }
    // The table written with this signature ("RSD PTR ", "RSDT", "FACP", ...).
    std::optional<AcpiTable> Table(const std::string &signature) const;
    std::optional<std::uint32_t> FacsAddress() const;
    std::optional<std::uint32_t> GlobalLockAddress() const;

    // Test hook: GetProcAddress finds GetSystemFirmwareTable or not.
    void SetFirmwareTableService(bool available);

private:
    class Provider;

    void Place(const std::string &signature, std::uint32_t address, const std::vector<std::uint8_t> &bytes);

    Machine &machine_;
    std::vector<AcpiTable> tables_;
};

} // namespace sim

#endif
