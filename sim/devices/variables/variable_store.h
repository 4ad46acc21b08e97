// The firmware's UEFI variable store: variables (name, vendor GUID, bytes),
// each with the fields the firmware documents (offset, size, label) for
// display. The profile gives the variables and their default contents;
// with a state folder every change is stored there, one file per variable,
// written atomically, and a later run starts from what was stored.
#ifndef SIM_DEVICES_VARIABLES_VARIABLE_STORE_H
#define SIM_DEVICES_VARIABLES_VARIABLE_STORE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device.h"
#include "sim/core/guid.h"

namespace sim {

struct Machine;

struct FieldEntry {
    std::uint32_t offset = 0;
    std::uint32_t size = 1;
    std::string label;
    std::optional<std::uint64_t> value; // the default; absent: from bytes, else 0
};

struct VariableEntry {
    std::string name; // UTF-8
    Guid guid;
    std::optional<std::uint32_t> size;
    std::optional<std::vector<std::uint8_t>> bytes; // leading default bytes; the rest is 0
    std::vector<FieldEntry> fields;
    bool remove = false;
};

struct VariablesConfig {
    std::vector<VariableEntry> variables;
};

// Entries naming a variable of an earlier layer change it: size and bytes
// replace, a field at the same offset replaces that field, "remove" drops it.
void ParseVariablesSection(VariablesConfig &config, const nlohmann::json &value, const std::string &where);

struct DocumentedField {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::string label;
};

struct Variable {
    std::u16string name;
    Guid guid;
    std::vector<std::uint8_t> data;
    std::vector<DocumentedField> fields; // by offset
};

class VariableStore : public Device {
public:
    static constexpr std::uint32_t kMaxSize = 0x10000;
    static constexpr std::size_t kMaxNameCharacters = 255;

    VariableStore(Machine &machine, const VariablesConfig &config);

    nlohmann::ordered_json Describe() const override;

    const Variable *Find(std::u16string_view name, const Guid &guid) const;
    // Every variable, by name then GUID.
    std::vector<const Variable *> All() const;

    // size bytes (1..8) at offset, little-endian; nothing when the variable
    // is unknown or the field runs past its end.
    std::optional<std::uint64_t> ReadField(std::u16string_view name, const Guid &guid, std::uint32_t offset,
                                           std::uint32_t size) const;
    // Stores the low size bytes of value; false (and nothing stored) for an
    // unknown variable or a field past its end.
    bool WriteField(std::u16string_view name, const Guid &guid, std::uint32_t offset, std::uint32_t size,
                    std::uint64_t value);
    // Creates or replaces a whole variable (as a set-variable service would).
    void SetVariable(std::u16string_view name, const Guid &guid, std::vector<std::uint8_t> data);
    // Removes a variable (as a set-variable service does for size 0);
    // false when there is none.
    bool Delete(std::u16string_view name, const Guid &guid);

    // The state store key of a variable.
    static std::string StateKey(std::u16string_view name, const Guid &guid);

private:
    using Key = std::pair<std::u16string, Guid>;
    // By name then GUID; a name is looked up as a view, without a copy.
    struct KeyOrder {
        using is_transparent = void;
        struct View {
            std::u16string_view name;
            const Guid &guid;
        };
        static bool Less(std::u16string_view aName, const Guid &aGuid, std::u16string_view bName, const Guid &bGuid)
        {
            const int order = aName.compare(bName);
            return order != 0 ? order < 0 : aGuid < bGuid;
        }
        bool operator()(const Key &a, const Key &b) const { return Less(a.first, a.second, b.first, b.second); }
        bool operator()(const Key &a, const View &b) const { return Less(a.first, a.second, b.name, b.guid); }
        bool operator()(const View &a, const Key &b) const { return Less(a.name, a.guid, b.first, b.second); }
    };
    using Map = std::map<Key, Variable, KeyOrder>;

    // The variable's place, or end(). The last one found is tried first: a
    // caller asks for the same variable field after field.
    Map::iterator Slot(std::u16string_view name, const Guid &guid) const;
    void Persist(Variable &variable, std::vector<std::uint8_t> data);

    Machine &machine_;
    mutable Map variables_;
    mutable Map::iterator last_ = variables_.end();
};

} // namespace sim

#endif
