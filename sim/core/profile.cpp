/*
 * Turns profile JSON into a Profile. ParseWithBase starts from an empty profile or a copy of the
 * built-in one, sends each key that a device factory knows to that device's section, and collects
 * the rest for the board-wide field table. The tables pair a key with a small function that
 * converts and checks its value, and failures surface as ProfileError. LoadProfile adds file
 * reading and puts the path into the message.
 */
#include "sim/core/profile.h"

#include "sim/core/file_reading.h"
#include "sim/core/firmware_table_service.h"
#include "sim/core/physical_memory.h"

namespace sim {

namespace {

// A four-character code as text (in the given reading) or a number.
std::uint32_t ReadCode(const Json &value, const Where &where, std::uint32_t (*fromText)(std::string_view))
{
    // The 0x test matters because "0x1F" also has four characters; it is read as the number 31.
    // Four digits without the prefix, such as "1234", are taken as a code, not as a number.
    if (value.is_string() && value.get<std::string>().size() == 4 &&
        !value.get<std::string>().starts_with("0x")) {
        return fromText(value.get<std::string>());
    }
    return ReadNumberAs<std::uint32_t>(value, where);
}

const Field<MemoryBlob> kMemoryFields[] = {
    {"address", true, [](MemoryBlob &e, const Json &v, const Where &w) { e.address = ReadNumber(v, w); }},
    {"bytes", true, [](MemoryBlob &e, const Json &v, const Where &w) { e.bytes = ReadHexBytes(v, w); }},
};

const Field<FirmwareTableEntry> kFirmwareTableFields[] = {
    {"provider", true,
     [](FirmwareTableEntry &e, const Json &v, const Where &w) { e.provider = ReadCode(v, w, ProviderCode); }},
    {"id", true,
     [](FirmwareTableEntry &e, const Json &v, const Where &w) { e.id = ReadCode(v, w, TableSignature); }},
    {"bytes", true,
     [](FirmwareTableEntry &e, const Json &v, const Where &w) { e.bytes = ReadHexBytes(v, w); }},
};

const Field<AllocationPool> kPoolFields[] = {
    {"base", true,
     [](AllocationPool &e, const Json &v, const Where &w) {
         // The highest base allowed leaves one page below the limit, so the later subtraction of
         // base from the limit cannot wrap.
         e.base = ReadNumber(v, w, PhysicalMemory::kLimit - PhysicalMemory::kPageSize);
         if (e.base % PhysicalMemory::kPageSize != 0) {
             ProfileFail(w, "must start on a page boundary");
         }
     }},
    {"size", true,
     [](AllocationPool &e, const Json &v, const Where &w) {
         e.size = ReadNumber(v, w, PhysicalMemory::kLimit);
         if (e.size == 0) {
             ProfileFail(w, "must not be 0: an empty pool holds no allocation");
         }
     }},
};

// The board-wide keys; every other key names a device section.
const Field<Profile> kBoardFields[] = {
    {"name", false, [](Profile &p, const Json &v, const Where &w) { p.name = ReadText(v, w); }},
    {"memory", false,
     [](Profile &p, const Json &v, const Where &w) { ReadList(p.memory, v, w, kMemoryFields); }},
    {"firmwareTables", false,
     [](Profile &p, const Json &v, const Where &w) {
         ReadList(p.firmwareTables, v, w, kFirmwareTableFields);
     }},
    {"tickQuantumMs", false,
     [](Profile &p, const Json &v, const Where &w) {
         p.tickQuantumMs = ReadNumberAs<std::uint32_t>(v, w);
         // A tick count that never moves would hold every wait on it forever.
         if (p.tickQuantumMs == 0) {
             ProfileFail(w, "the tick count moves by at least 1 ms");
         }
     }},
    {"clockStartMs", false,
     [](Profile &p, const Json &v, const Where &w) { p.clockStartMs = ReadNumber(v, w); }},
    {"allocationPool", false,
     [](Profile &p, const Json &v, const Where &w) {
         // Starts from an empty pool, so a profile that gives this key replaces an inherited pool
         // instead of merging with it.
         AllocationPool pool;
         ReadObject(pool, v, w, kPoolFields);
         // This rule ties two fields together, so it waits until both are read. Comparing with the
         // space left above base avoids an overflowing sum.
         if (pool.size > PhysicalMemory::kLimit - pool.base) {
             ProfileFail(w, "the pool runs past the decoded space");
         }
         p.allocationPool = pool;
     }},
};

const DeviceFactory *FactoryFor(std::string_view section)
{
    for (const auto &factory : DeviceFactories()) {
        if (factory.section == section) {
            return &factory;
        }
    }
    return nullptr;
}

Profile ParseWithBase(std::string_view jsonText, const Profile *base)
{
    const Json document = ParseProfileJson(jsonText);
    if (!document.is_object()) {
        ProfileFail({}, "expected an object");
    }
    Profile profile;
    if (document.contains("extends")) {
        const std::string parent = ReadText(document["extends"], "extends");
        if (parent != "default") {
            ProfileFail("extends", "only \"default\" can be extended, not \"" + parent + "\"");
        }
        // base is null only while the built-in profile itself is parsed. Asking for DefaultProfile
        // there would re-enter the initialisation of its own static.
        if (base) {
            profile = *base;
        }
    }
    Json boardKeys = Json::object();
    for (const auto &[key, value] : document.items()) {
        if (key == "extends") {
            continue;
        }
        const DeviceFactory *factory = FactoryFor(key);
        if (!factory) {
            // Set aside so that ReadObject sees the board-wide keys as one object, without the
            // device sections.
            boardKeys[key] = value;
            continue;
        }
        if (value.is_null()) {
            // Erasing a section that is not there does nothing, so null is also accepted for a
            // device the profile never had.
            profile.devices.erase(key);
            continue;
        }
        auto it = profile.devices.find(key);
        // The copied profile shares its sections with the base through shared pointers. Applying
        // the changes to a clone keeps the built-in board as it was for the next profile. With no
        // inherited section, the factory makes a new one.
        std::unique_ptr<DeviceSection> section =
            it != profile.devices.end() ? it->second->Clone() : factory->make();
        section->Apply(value, key);
        profile.devices[key] = std::move(section);
    }
    // Runs on top of the inherited values, so a board key given here replaces the one from the
    // base.
    ReadObject(profile, boardKeys, {}, kBoardFields);
    return profile;
}

} // namespace

Profile ParseProfile(std::string_view jsonText)
{
    return ParseWithBase(jsonText, &DefaultProfile());
}

Profile LoadProfile(const std::filesystem::path &path)
{
    std::string content;
    try {
        content = ReadRegularFile(path, kMaxProfileBytes);
    } catch (const FileError &error) {
        // Converted so that callers meet a read failure and a bad profile as the same exception
        // type.
        throw ProfileError(std::string("profile ") + error.what());
    }
    try {
        Profile profile = ParseProfile(content);
        profile.source = path.string();
        return profile;
    } catch (const ProfileError &error) {
        throw ProfileError(path.string() + ": " + error.what());
    }
}

const Profile &DefaultProfile()
{
    // Parsed on the first call and kept for the life of the program; each later profile is handed
    // a reference to this one object.
    static const Profile profile = ParseWithBase(DefaultProfileJson(), nullptr);
    return profile;
}

} // namespace sim
