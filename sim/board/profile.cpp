/*
 * Turns JSON text into a Profile, checking it strictly on the way. loadProfile() reads a file and
 * hands it to parseProfile(), which calls parseWithBase() with the default profile at hand for
 * "extends". From there parseObject() and parseList() walk the document through constant tables
 * that pair each allowed key with a small parse function. A Where string grows along the way, so
 * that an error names the exact spot, as in "top level.msr[0].index". Adding a key means adding a
 * row to the right table.
 */
#include "sim/board/profile.h"

#include <fstream>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

#include "sim/board/firmware_tables.h"

namespace sim {

using nlohmann::json;

namespace {

// Where a value sits in the profile, for messages: "cpuid[2].eax".
using Where = std::string;

[[noreturn]] void fail(const Where &where, const std::string &what)
{
    throw ProfileError("profile: " + where + ": " + what);
}

std::uint64_t number(const json &value, const Where &where, std::uint64_t max)
{
    std::uint64_t result = 0;
    // The order of these tests matters: is_number_integer() is true for unsigned values too, so
    // they must be taken out first for the next branch to mean a negative number. Fractions reach
    // the last branch and are refused.
    if (value.is_number_unsigned()) {
        result = value.get<std::uint64_t>();
    } else if (value.is_number_integer()) {
        fail(where, "negative number");
    } else if (value.is_string()) {
        const auto text = value.get<std::string>();
        std::size_t used = 0;
        try {
            // Base 0 lets the prefix choose: "16" is 16, "0x10" is 16 and "010" is octal 8.
            // Strings are accepted because JSON itself has no hexadecimal numbers.
            result = std::stoull(text, &used, 0);
        } catch (const std::exception &) {
            fail(where, "not a number: \"" + text + "\"");
        }
        // stoull stops quietly at the first odd character and wraps "-1" to the largest value, so
        // "12ab" and a leading minus are refused here.
        if (used != text.size() || text.empty() || text[0] == '-') {
            fail(where, "not a number: \"" + text + "\"");
        }
    } else {
        fail(where, "expected a number or a numeric string");
    }
    // Checking against max here is what makes the narrowing casts in callers such as number32()
    // lossless.
    if (result > max) {
        fail(where, "value out of range");
    }
    return result;
}

std::uint32_t number32(const json &value, const Where &where)
{
    return static_cast<std::uint32_t>(number(value, where, std::numeric_limits<std::uint32_t>::max()));
}

std::string text(const json &value, const Where &where)
{
    if (!value.is_string()) {
        fail(where, "expected a string");
    }
    return value.get<std::string>();
}

std::vector<std::uint8_t> hexBytes(const json &value, const Where &where)
{
    try {
        // parseHexBytes() knows nothing of the profile, so its error is caught and thrown again
        // with the location added.
        return parseHexBytes(text(value, where));
    } catch (const std::invalid_argument &error) {
        fail(where, error.what());
    }
}

// A four-character code as text (in the given reading) or a number.
std::uint32_t code(const json &value, const Where &where, std::uint32_t (*fromText)(std::string_view))
{
    // Four characters win over digits: the string "1234" becomes a character code, while the JSON
    // number 1234 stays a number. "0x10" also has four characters, but its prefix sends it to
    // number32(), giving 16.
    if (value.is_string() && value.get<std::string>().size() == 4 &&
        !value.get<std::string>().starts_with("0x")) {
        return fromText(value.get<std::string>());
    }
    return number32(value, where);
}

// Parses the members of one object through a table of known keys.
template <typename Target>
struct Field {
    // A parse function sees the value of its own key and nothing of the others. A rule that spans
    // two keys therefore has to be checked after parseObject() returns.
    std::string_view key;
    bool required;
    void (*parse)(Target &target, const json &value, const Where &where);
};

template <typename Target, std::size_t N>
void parseObject(Target &target, const json &object, const Where &where, const Field<Target> (&fields)[N])
{
    if (!object.is_object()) {
        fail(where, "expected an object");
    }
    // json keeps object keys sorted by default, so fields are parsed in alphabetical order, not in
    // the order of the text. No field may rely on another having been parsed before it.
    for (const auto &[key, value] : object.items()) {
        const Field<Target> *field = nullptr;
        for (const auto &candidate : fields) {
            if (candidate.key == key) {
                field = &candidate;
            }
        }
        if (!field) {
            fail(where, "unknown key \"" + key + "\"");
        }
        field->parse(target, value, where + "." + key);
    }
    // Runs after the loop, so an unknown key or a bad value is reported before a missing key.
    // Optional keys left out keep whatever the target held, which may come from the extended
    // profile.
    for (const auto &field : fields) {
        if (field.required && !object.contains(std::string(field.key))) {
            fail(where, "missing key \"" + std::string(field.key) + "\"");
        }
    }
}

template <typename Entry, std::size_t N>
void parseList(std::vector<Entry> &out, const json &list, const Where &where, const Field<Entry> (&fields)[N])
{
    if (!list.is_array()) {
        fail(where, "expected a list");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        Entry entry{};
        parseObject(entry, list[i], where + "[" + std::to_string(i) + "]", fields);
        // Appends and never clears: in a profile that extends the default, the default's entries
        // stay in front. Three inherited entries plus one listed here make four.
        out.push_back(std::move(entry));
    }
}

// The register names map to regs in the order eax, ebx, ecx, edx.
const Field<CpuidEntry> kCpuidFields[] = {
    {"leaf", true, [](CpuidEntry &e, const json &v, const Where &w) { e.leaf = number32(v, w); }},
    {"subleaf", false, [](CpuidEntry &e, const json &v, const Where &w) { e.subleaf = number32(v, w); }},
    {"eax", false, [](CpuidEntry &e, const json &v, const Where &w) { e.regs[0] = number32(v, w); }},
    {"ebx", false, [](CpuidEntry &e, const json &v, const Where &w) { e.regs[1] = number32(v, w); }},
    {"ecx", false, [](CpuidEntry &e, const json &v, const Where &w) { e.regs[2] = number32(v, w); }},
    {"edx", false, [](CpuidEntry &e, const json &v, const Where &w) { e.regs[3] = number32(v, w); }},
};

const Field<MsrEntry> kMsrFields[] = {
    {"index", true, [](MsrEntry &e, const json &v, const Where &w) { e.index = number32(v, w); }},
    {"value", true,
     [](MsrEntry &e, const json &v, const Where &w) {
         e.value = number(v, w, std::numeric_limits<std::uint64_t>::max());
     }},
};

const Field<PortEntry> kPortFields[] = {
    {"port", true,
     [](PortEntry &e, const json &v, const Where &w) {
         // The limit of 0xFFFF is the whole x86 I/O port space, so the cast loses nothing.
         e.port = static_cast<std::uint32_t>(number(v, w, 0xFFFF));
     }},
    {"value", true, [](PortEntry &e, const json &v, const Where &w) { e.value = number32(v, w); }},
    {"size", false,
     [](PortEntry &e, const json &v, const Where &w) {
         e.size = number32(v, w);
         if (e.size != 1 && e.size != 2 && e.size != 4) {
             fail(w, "size must be 1, 2 or 4");
         }
     }},
    {"readOnly", false,
     [](PortEntry &e, const json &v, const Where &w) {
         if (!v.is_boolean())
             fail(w, "expected true or false");
         e.readOnly = v.get<bool>();
     }},
};

const Field<MemoryBlob> kMemoryFields[] = {
    {"address", true,
     [](MemoryBlob &e, const json &v, const Where &w) {
         e.address = number(v, w, std::numeric_limits<std::uint64_t>::max());
     }},
    {"bytes", true, [](MemoryBlob &e, const json &v, const Where &w) { e.bytes = hexBytes(v, w); }},
};

// The two codes are read in opposite byte orders: provider "ACPI" becomes 0x41435049, but id
// "FACP" becomes 0x50434146. Swapping the functions would make lookups by the usual numbers miss.
const Field<FirmwareTableEntry> kFirmwareTableFields[] = {
    {"provider", true,
     [](FirmwareTableEntry &e, const json &v, const Where &w) { e.provider = code(v, w, providerCode); }},
    {"id", true,
     [](FirmwareTableEntry &e, const json &v, const Where &w) { e.id = code(v, w, tableSignature); }},
    {"bytes", true, [](FirmwareTableEntry &e, const json &v, const Where &w) { e.bytes = hexBytes(v, w); }},
};

const Field<AllocationPool> kPoolFields[] = {
    {"base", true,
     [](AllocationPool &e, const json &v, const Where &w) {
         e.base = number(v, w, std::numeric_limits<std::uint64_t>::max());
     }},
    {"size", true,
     [](AllocationPool &e, const json &v, const Where &w) {
         e.size = number(v, w, std::numeric_limits<std::uint64_t>::max());
     }},
};

// The top level. Device sections join this table as devices arrive.
const Field<Profile> kProfileFields[] = {
    {"name", false, [](Profile &p, const json &v, const Where &w) { p.name = text(v, w); }},
    {"extends", false, [](Profile &, const json &, const Where &) { /* handled before the fields */ }},
    {"cpuid", false,
     [](Profile &p, const json &v, const Where &w) { parseList(p.cpuid, v, w, kCpuidFields); }},
    {"msr", false, [](Profile &p, const json &v, const Where &w) { parseList(p.msr, v, w, kMsrFields); }},
    {"ports", false,
     [](Profile &p, const json &v, const Where &w) { parseList(p.ports, v, w, kPortFields); }},
    {"memory", false,
     [](Profile &p, const json &v, const Where &w) { parseList(p.memory, v, w, kMemoryFields); }},
    {"firmwareTables", false,
     [](Profile &p, const json &v, const Where &w) {
         parseList(p.firmwareTables, v, w, kFirmwareTableFields);
     }},
    {"tickQuantumMs", false,
     [](Profile &p, const json &v, const Where &w) { p.tickQuantumMs = number32(v, w); }},
    {"clockStartMs", false,
     [](Profile &p, const json &v, const Where &w) {
         p.clockStartMs = number(v, w, std::numeric_limits<std::uint64_t>::max());
     }},
    {"allocationPool", false,
     [](Profile &p, const json &v, const Where &w) {
         // Parsed into a fresh pool, so an inherited one is replaced as a whole; both base and
         // size have to be given again.
         AllocationPool pool;
         parseObject(pool, v, w, kPoolFields);
         p.allocationPool = pool;
     }},
};

// base is null just while the default profile itself is being parsed; "extends" is then accepted
// but copies nothing.
Profile parseWithBase(std::string_view jsonText, const Profile *base)
{
    json document;
    try {
        document = json::parse(jsonText);
    } catch (const json::parse_error &error) {
        throw ProfileError(std::string("profile: not valid JSON: ") + error.what());
    }
    Profile profile;
    // A document that is not an object skips this block and gets its error from parseObject().
    // Without "extends" nothing is inherited, and parsing starts from the initial values of
    // Profile.
    if (document.is_object() && document.contains("extends")) {
        const std::string parent = text(document["extends"], "top level.extends");
        if (parent != "default") {
            fail("top level.extends", "only \"default\" can be extended, not \"" + parent + "\"");
        }
        if (base) {
            // Has to come before parseObject(), because the copy overwrites the whole profile.
            profile = *base;
        }
    }
    // The document still contains "extends" here, which is why kProfileFields needs its empty row:
    // without it the key would be refused as unknown.
    parseObject(profile, document, "top level", kProfileFields);
    return profile;
}

} // namespace

std::vector<std::uint8_t> parseHexBytes(std::string_view textIn)
{
    std::vector<std::uint8_t> out;
    // Holds the first digit of a pair, or -1 between pairs. For "4F", 4 is kept and then 4 * 16 +
    // 15 = 79 is stored.
    int high = -1;
    for (char c : textIn) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            // Skipping leaves high alone, so a space may even split a byte: "4 F" also gives 0x4F.
            // A "0x" prefix is refused, since x is not a hex digit.
            continue;
        }
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) {
            throw std::invalid_argument(std::string("not a hex digit: '") + c + "'");
        }
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    // A digit left over means that the last byte is incomplete. Empty or blank text ends here with
    // no bytes and no error.
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    return out;
}

Profile parseProfile(std::string_view jsonText)
{
    return parseWithBase(jsonText, &defaultProfile());
}

Profile loadProfile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw ProfileError("profile: cannot open " + path.string());
    }
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return parseProfile(content);
    } catch (const ProfileError &error) {
        // Puts the file name in front, since parseProfile() sees just the text and cannot name its
        // source.
        throw ProfileError(path.string() + ": " + error.what());
    }
}

const Profile &defaultProfile()
{
    // Parsed once, on the first call. It passes nullptr instead of using parseProfile(), which
    // would call defaultProfile() again while this static is still being initialised.
    static const Profile profile = parseWithBase(defaultProfileJson(), nullptr);
    return profile;
}

} // namespace sim
