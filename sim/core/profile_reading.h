// Reading the board profile's JSON: strict numbers, texts and byte blobs,
// objects through tables of known keys. Every message names the key where
// the problem sits ("acpi.fadt.length").
#ifndef SIM_CORE_PROFILE_READING_H
#define SIM_CORE_PROFILE_READING_H

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct ProfileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Json = nlohmann::json;
// Where a value sits, for messages: "cpu.msr[2].value"; empty at the top.
using Where = std::string;

Where Inside(const Where &where, std::string_view key);
[[noreturn]] void ProfileFail(const Where &where, const std::string &what);

// JSON text to a document; a key given twice in one object is refused.
Json ParseProfileJson(std::string_view text);

// A whole number, as a JSON integer or a string of decimal digits ("206",
// no leading zero) or 0x-hex ("0xCE"), in [0, max].
std::uint64_t ReadNumber(const Json &value, const Where &where,
                         std::uint64_t max = std::numeric_limits<std::uint64_t>::max());
template <class T>
T ReadNumberAs(const Json &value, const Where &where, std::uint64_t max = std::numeric_limits<T>::max())
{
    return static_cast<T>(ReadNumber(value, where, max));
}
bool ReadBool(const Json &value, const Where &where);
std::string ReadText(const Json &value, const Where &where);
// Four printable ASCII characters ("FACP", "RAMB").
std::string ReadFourCharacters(const Json &value, const Where &where);
// A hex string, white space ignored ("52 53 44").
std::vector<std::uint8_t> ReadHexBytes(const Json &value, const Where &where);
std::vector<std::uint8_t> ParseHexBytes(std::string_view text);

// One known key of an object and how to read it into Target.
template <typename Target>
struct Field {
    std::string_view key;
    bool required;
    void (*read)(Target &target, const Json &value, const Where &where);
};

template <typename Target, std::size_t N>
void ReadObject(Target &target, const Json &object, const Where &where, const Field<Target> (&fields)[N])
{
    if (!object.is_object()) {
        ProfileFail(where, "expected an object");
    }
    for (const auto &[key, value] : object.items()) {
        const Field<Target> *field = nullptr;
        for (const auto &candidate : fields) {
            if (candidate.key == key) {
                field = &candidate;
            }
        }
        if (!field) {
            ProfileFail(where, "unknown key \"" + key + "\"");
        }
        field->read(target, value, Inside(where, key));
    }
    for (const auto &field : fields) {
        if (field.required && !object.contains(std::string(field.key))) {
            ProfileFail(where, "missing key \"" + std::string(field.key) + "\"");
        }
    }
}

// Each element read into a fresh Entry and added to out.
template <typename Entry, std::size_t N>
void ReadList(std::vector<Entry> &out, const Json &list, const Where &where, const Field<Entry> (&fields)[N])
{
    if (!list.is_array()) {
        ProfileFail(where, "expected a list");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        Entry entry{};
        ReadObject(entry, list[i], where + "[" + std::to_string(i) + "]", fields);
        out.push_back(std::move(entry));
    }
}

} // namespace sim

#endif
