// The "acpi" section:
//   "rsdp":   { "address" (in 0xE0000-0xFFFFF, any alignment), "omit", "badChecksum" }
//   "rsdt":   { "address", "omit", "badChecksum", "length", "leadingEntries", "trailingEntries" }
//   "fadt":   { "address", "omit", "badChecksum", "length", "signature",
//               "smiCommandPort", "pm1aEventBlock", "facs", "dsdt" }
//   "facs":   { "address" (64-byte aligned), "omit", "length", "globalLock" }
//   "dsdt":   { "address", "omit", "badChecksum", "length",
//               "names": { "NAME": value }, "omitNames": [ "NAME" ] }
//   "filler": { "address" } (the table that leading and trailing RSDT entries point at)
//   "firmwareTableService": bool
//   "firmwareTableServiceHasTables": bool (false: the service answers 0 for every ACPI table)
#include "sim/core/profile_reading.h"
#include "sim/devices/acpi/acpi_tables.h"

namespace sim {

namespace {

using TableField = Field<AcpiTableConfig>;

// 32 bits are enough because the RSDP's pointer and the RSDT's entries are 32-bit fields.
void ReadAddress(AcpiTableConfig &c, const Json &v, const Where &w)
{
    c.address = ReadNumberAs<std::uint32_t>(v, w);
}

// An omitted table is not written to memory. Pointers that would lead to it by default become 0,
// and an omitted FADT gets no RSDT entry.
void ReadOmit(AcpiTableConfig &c, const Json &v, const Where &w)
{
    c.omit = ReadBool(v, w);
}

// The flag makes TableBytes::Finish add 1 to the checksum, so the covered bytes sum to 1 instead
// of 0.
void ReadBadChecksum(AcpiTableConfig &c, const Json &v, const Where &w)
{
    c.badChecksum = ReadBool(v, w);
}

// This changes only the number in the table's length field. The bytes written and the size
// recorded for the table stay the real ones, and the checksum is computed over the changed field.
void ReadLength(AcpiTableConfig &c, const Json &v, const Where &w)
{
    c.length = ReadNumberAs<std::uint32_t>(v, w);
}

// An RSDT of more than 256 entries must be possible; a million is plenty.
constexpr std::uint64_t kMaxExtraEntries = 1u << 20;

// There is no "length" key because the 20-byte RSDP of revision 0 has no length field.
const TableField kRsdpFields[] = {
    {"address", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         // The bound is 0x100000 - 20 = 0xFFFEC, the last start at which all 20 bytes still end
         // within the area.
         c.address = ReadNumberAs<std::uint32_t>(v, w, AcpiTables::kBiosAreaEnd - AcpiTables::kRsdpSize);
         if (c.address < AcpiTables::kBiosAreaStart) {
             ProfileFail(w, "the RSDP lies in 0xE0000-0xFFFFF");
         }
     }},
    {"omit", false, ReadOmit},
    {"badChecksum", false, ReadBadChecksum},
};

const TableField kRsdtFields[] = {
    {"address", false, ReadAddress},
    {"omit", false, ReadOmit},
    {"badChecksum", false, ReadBadChecksum},
    {"length", false, ReadLength},
    {"leadingEntries", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         // These entries all hold the filler's address; a count above 0 here or in
         // "trailingEntries" is also what causes the filler table to be written.
         c.leadingEntries = ReadNumberAs<std::uint32_t>(v, w, kMaxExtraEntries);
     }},
    {"trailingEntries", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         // At the default addresses the RSDT has 4096 bytes before the FADT begins, room for (4096
         // - 36) / 4 = 1015 entries including the FADT's own. Larger counts need other addresses,
         // or AcpiTables::Place reports an overlap.
         c.trailingEntries = ReadNumberAs<std::uint32_t>(v, w, kMaxExtraEntries);
     }},
};

// "facs" and "dsdt" here change only the pointers stored in the FADT; where those tables lie is
// set in their own sections.
const TableField kFadtFields[] = {
    {"address", false, ReadAddress},
    {"omit", false, ReadOmit},
    {"badChecksum", false, ReadBadChecksum},
    {"length", false, ReadLength},
    {"signature", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) { c.signature = ReadFourCharacters(v, w); }},
    {"smiCommandPort", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         // Left unset, the port comes from what the devices announced, or is 0 when none did.
         c.smiCommandPort = ReadNumberAs<std::uint32_t>(v, w);
     }},
    {"pm1aEventBlock", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         // The PM1a control, PM timer and GPE0 addresses are derived from this value, so an
         // override moves them along; 0 leaves them empty.
         c.pm1aEventBlock = ReadNumberAs<std::uint32_t>(v, w);
     }},
    {"facs", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) { c.facs = ReadNumberAs<std::uint32_t>(v, w); }},
    {"dsdt", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) { c.dsdt = ReadNumberAs<std::uint32_t>(v, w); }},
};

// "badChecksum" is missing because the FACS carries no checksum.
const TableField kFacsFields[] = {
    {"address", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         ReadAddress(c, v, w);
         // The lock word is changed atomically; the FACS is 64-byte aligned.
         if (c.address % 64 != 0) {
             // For example 0x7FF02020 leaves a remainder of 32 and is refused, while 0x7FF02040
             // passes.
             ProfileFail(w, "the FACS is 64-byte aligned");
         }
     }},
    {"omit", false, ReadOmit},
    {"length", false, ReadLength},
    {"globalLock", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         c.globalLock = ReadNumberAs<std::uint32_t>(v, w);
     }},
};

// "names" is applied over the announced names before "omitNames" removes any, so a name given in
// both is absent from the DSDT.
const TableField kDsdtFields[] = {
    {"address", false, ReadAddress},
    {"omit", false, ReadOmit},
    {"badChecksum", false, ReadBadChecksum},
    {"length", false, ReadLength},
    {"names", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         // Checked before the loop because items() on an array would hand out the indexes as
         // names.
         if (!v.is_object()) {
             ProfileFail(w, "expected an object of names and values");
         }
         for (const auto &[name, value] : v.items()) {
             // Called for its check alone. BuildDsdt copies the name into the AML unpadded, where
             // a name segment takes exactly four bytes.
             ReadFourCharacters(name, Inside(w, name));
             c.names[name] = ReadNumberAs<std::uint32_t>(value, Inside(w, name));
         }
     }},
    {"omitNames", false,
     [](AcpiTableConfig &c, const Json &v, const Where &w) {
         if (!v.is_array()) {
             ProfileFail(w, "expected a list of names");
         }
         for (std::size_t i = 0; i < v.size(); ++i) {
             // The index goes into the location, so a bad third name is reported at the list's
             // path followed by [2].
             c.omitNames.push_back(ReadFourCharacters(v[i], w + "[" + std::to_string(i) + "]"));
         }
     }},
};

// The filler has no "omit" key: whether it is written follows from the RSDT's extra entry counts.
const TableField kFillerFields[] = {
    {"address", false, ReadAddress},
};

// N is deduced from the array, so field lists of different lengths can be passed without a
// separate count.
template <std::size_t N>
void ReadTable(AcpiTableConfig &table, const Json &v, const Where &w, const TableField (&fields)[N])
{
    ReadObject(table, v, w, fields);
}

const Field<AcpiConfig> kAcpiFields[] = {
    {"rsdp", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { ReadTable(c.rsdp, v, w, kRsdpFields); }},
    {"rsdt", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { ReadTable(c.rsdt, v, w, kRsdtFields); }},
    {"fadt", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { ReadTable(c.fadt, v, w, kFadtFields); }},
    {"facs", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { ReadTable(c.facs, v, w, kFacsFields); }},
    {"dsdt", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { ReadTable(c.dsdt, v, w, kDsdtFields); }},
    {"filler", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { ReadTable(c.filler, v, w, kFillerFields); }},
    {"firmwareTableService", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { c.firmwareTableService = ReadBool(v, w); }},
    {"firmwareTableServiceHasTables", false,
     [](AcpiConfig &c, const Json &v, const Where &w) { c.firmwareTableServiceHasTables = ReadBool(v, w); }},
};

} // namespace

// Values are checked here one by one; a clash between the address ranges of two tables shows only
// when AcpiTables places them.
void ParseAcpiSection(AcpiConfig &config, const Json &value, const Where &where)
{
    ReadObject(config, value, where, kAcpiFields);
}

} // namespace sim
