#include "sim/devices/variables/variable_store.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "sim/core/machine.h"
#include "sim/core/profile_reading.h"
#include "sim/core/utf16.h"

namespace sim {

namespace {

constexpr std::string_view kStatePrefix = "variable/";

// "variable/<GUID>/<name>" back to its parts.
std::optional<std::pair<std::u16string, Guid>> FromStateKey(const std::string &key)
{
    // 38 is the 36-character GUID text, the slash and at least one name character, so the shortest
    // usable key has 9 + 38 = 47 characters and the indexing below stays inside it.
    if (!key.starts_with(kStatePrefix) || key.size() < kStatePrefix.size() + 38) {
        return std::nullopt;
    }
    auto guid = Guid::Parse(std::string_view(key).substr(kStatePrefix.size(), 36));
    if (!guid || key[kStatePrefix.size() + 36] != '/') {
        return std::nullopt;
    }
    try {
        // The name is everything after the fixed-width GUID and its slash, so a name that itself
        // contains a slash comes back whole. Invalid UTF-8 makes the key unusable rather than
        // ending the load.
        return std::make_pair(Utf16FromUtf8(key.substr(kStatePrefix.size() + 37)), *guid);
    } catch (const std::invalid_argument &) {
        return std::nullopt;
    }
}

} // namespace

std::string VariableStore::StateKey(std::u16string_view name, const Guid &guid)
{
    return std::string(kStatePrefix) + guid.Text() + "/" + Utf8FromUtf16(name);
}

VariableStore::VariableStore(Machine &machine, const VariablesConfig &config)
    : Device("variables"), machine_(machine)
{
    for (const auto &entry : config.variables) {
        const Where where = "variables \"" + entry.name + "\"";
        Variable variable;
        variable.name = Utf16FromUtf8(entry.name);
        variable.guid = entry.guid;
        // Starts as zeros at the full size, so bytes may cover just the beginning: size 8 with two
        // bytes given leaves six zeros.
        variable.data.assign(entry.size.value_or(0), 0);
        if (entry.bytes) {
            if (entry.bytes->size() > variable.data.size()) {
                ProfileFail(where, "bytes run past the variable's size");
            }
            std::copy(entry.bytes->begin(), entry.bytes->end(), variable.data.begin());
        }
        for (const auto &field : entry.fields) {
            // Summed in 64 bits, because a 32-bit offset plus size could wrap and pass the check.
            if (std::uint64_t{field.offset} + field.size > variable.data.size()) {
                ProfileFail(where, "field \"" + field.label + "\" at offset " + std::to_string(field.offset) +
                                       " runs past the variable's size " +
                                       std::to_string(variable.data.size()));
            }
            // Runs after the bytes are copied, so a field's value overrides them where both cover
            // the same place. The lowest byte goes first: 0x1234 in two bytes is stored as 34 12.
            if (field.value) {
                for (std::uint32_t i = 0; i < field.size; ++i) {
                    variable.data[field.offset + i] = static_cast<std::uint8_t>(*field.value >> (8 * i));
                }
            }
            variable.fields.push_back(DocumentedField{field.offset, field.size, field.label});
        }
        std::sort(variable.fields.begin(), variable.fields.end(),
                  [](const auto &a, const auto &b) { return a.offset < b.offset; });
        // The key takes its own copy of the name, since the variable is moved from on the next
        // line.
        Key key{variable.name, variable.guid};
        variables_[key] = std::move(variable);
    }
    // What an earlier run stored wins over the defaults; variables that only
    // the state folder knows (made by a set-variable service) are kept too.
    for (const auto &stateKey : machine.state.Keys()) {
        auto parts = FromStateKey(stateKey);
        // Keys that do not have the variable format are passed over, as the state store is shared
        // by the whole machine.
        if (!parts) {
            continue;
        }
        // For a variable from the profile this finds the existing entry and keeps its documented
        // fields; for one known only to the state store it creates an entry without fields.
        Variable &variable = variables_[*parts];
        variable.name = parts->first;
        variable.guid = parts->second;
        variable.data = *machine.state.Get(stateKey);
        // A copy too short for the fields the firmware reads is damaged, not a value.
        for (const auto &field : variable.fields) {
            if (std::uint64_t{field.offset} + field.size > variable.data.size()) {
                ProfileFail("variables", "the stored variable \"" + machine.state.PathOf(stateKey).string() +
                                             "\" holds " + std::to_string(variable.data.size()) +
                                             " bytes: too short for its field \"" + field.label +
                                             "\" at offset " + std::to_string(field.offset));
            }
        }
    }
}

VariableStore::Map::iterator VariableStore::Slot(std::u16string_view name, const Guid &guid) const
{
    if (last_ != variables_.end() && last_->first.second == guid && last_->first.first == name) {
        return last_;
    }
    auto it = variables_.find(KeyOrder::View{name, guid});
    if (it != variables_.end()) {
        last_ = it;
    }
    return it;
}

const Variable *VariableStore::Find(std::u16string_view name, const Guid &guid) const
{
    auto it = Slot(name, guid);
    return it == variables_.end() ? nullptr : &it->second;
}

std::vector<const Variable *> VariableStore::All() const
{
    std::vector<const Variable *> out;
    for (const auto &[key, variable] : variables_) {
        (void)key;
        out.push_back(&variable);
    }
    return out;
}

std::optional<std::uint64_t> VariableStore::ReadField(std::u16string_view name, const Guid &guid,
                                                      std::uint32_t offset, std::uint32_t size) const
{
    const Variable *variable = Find(name, guid);
    // More than 8 bytes would not fit the result and would shift past its 64 bits.
    if (!variable || size == 0 || size > 8 || std::uint64_t{offset} + size > variable->data.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        value |= std::uint64_t{variable->data[offset + i]} << (8 * i);
    }
    return value;
}

bool VariableStore::WriteField(std::u16string_view name, const Guid &guid, std::uint32_t offset,
                               std::uint32_t size, std::uint64_t value)
{
    auto it = Slot(name, guid);
    if (it == variables_.end() || size == 0 || size > 8) {
        return false;
    }
    // The field is written into the variable as the state folder holds it
    // now, so that a field another run stored meanwhile is kept. Stored
    // first: a write that fails (or is interrupted) leaves the variable as
    // it was, in memory and in the folder.
    bool inside = false;
    const auto stored =
        machine_.state.Update(StateKey(name, guid), [&](const std::optional<std::vector<std::uint8_t>> &now) {
            std::vector<std::uint8_t> data = now ? *now : it->second.data;
            if (std::uint64_t{offset} + size > data.size()) {
                return std::optional<std::vector<std::uint8_t>>();
            }
            inside = true;
            for (std::uint32_t i = 0; i < size; ++i) {
                data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
            }
            return std::optional<std::vector<std::uint8_t>>(std::move(data));
        });
    if (stored) {
        it->second.data = *stored;
    }
    return inside;
}

void VariableStore::SetVariable(std::u16string_view name, const Guid &guid, std::vector<std::uint8_t> data)
{
    Key key{std::u16string(name), guid};
    auto it = variables_.find(key);
    if (it == variables_.end()) {
        Variable fresh;
        fresh.name = key.first;
        fresh.guid = guid;
        // Comes before the move of data and before the map changes: if storing throws, the new
        // variable does not appear in memory.
        machine_.state.Set(StateKey(name, guid), data);
        fresh.data = std::move(data);
        variables_.emplace(std::move(key), std::move(fresh));
        return;
    }
    // An existing variable gets new bytes but keeps its documented fields.
    Persist(it->second, std::move(data));
}

bool VariableStore::Delete(std::u16string_view name, const Guid &guid)
{
    auto it = Slot(name, guid);
    if (it == variables_.end()) {
        return false;
    }
    machine_.state.Erase(StateKey(name, guid));
    if (it == last_) {
        last_ = variables_.end();
    }
    variables_.erase(it);
    return true;
}

void VariableStore::Persist(Variable &variable, std::vector<std::uint8_t> data)
{
    // Stored first: a write that fails (or is interrupted) leaves the
    // variable as it was, in memory and in the folder.
    machine_.state.Set(StateKey(variable.name, variable.guid), data);
    variable.data = std::move(data);
}

nlohmann::ordered_json VariableStore::Describe() const
{
    auto list = nlohmann::ordered_json::array();
    for (const auto &[key, variable] : variables_) {
        // Lists sizes and field counts, not contents; names become UTF-8 because JSON text needs
        // it.
        list.push_back({{"name", Utf8FromUtf16(variable.name)},
                        {"guid", variable.guid.Text()},
                        {"size", variable.data.size()},
                        {"documentedFields", variable.fields.size()}});
    }
    return {{"count", variables_.size()}, {"variables", list}};
}

} // namespace sim
