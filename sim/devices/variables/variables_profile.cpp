// The "variables" section: a list of
//   { "name", "guid", "size", "bytes": hex, "remove": bool,
//     "fields": [ { "offset", "size" (1, 2, 4 or 8), "label", "value" } ] }.
#include <algorithm>

#include "sim/core/profile_reading.h"
#include "sim/core/utf16.h"
#include "sim/devices/variables/variable_store.h"

namespace sim {

namespace {

const Field<FieldEntry> kFieldFields[] = {
    {"offset", true,
     [](FieldEntry &e, const Json &v, const Where &w) {
         // The highest offset is 0xFFFF, the last byte of a variable of the largest size. Whether
         // the field fits its own variable is checked when the store is built, once all layers are
         // merged.
         e.offset = ReadNumberAs<std::uint32_t>(v, w, VariableStore::kMaxSize - 1);
     }},
    {"size", false,
     [](FieldEntry &e, const Json &v, const Where &w) {
         e.size = ReadNumberAs<std::uint32_t>(v, w, 8);
         // The limit of 8 above still lets 0, 3, 5, 6 and 7 through; these are refused here.
         if (e.size != 1 && e.size != 2 && e.size != 4 && e.size != 8) {
             ProfileFail(w, "a field is 1, 2, 4 or 8 bytes");
         }
     }},
    {"label", true, [](FieldEntry &e, const Json &v, const Where &w) { e.label = ReadText(v, w); }},
    {"value", false, [](FieldEntry &e, const Json &v, const Where &w) { e.value = ReadNumber(v, w); }},
};

const Field<VariableEntry> kVariableFields[] = {
    {"name", true,
     [](VariableEntry &e, const Json &v, const Where &w) {
         e.name = ReadText(v, w);
         // Converted only to check it; the entry keeps the UTF-8 text, and the store converts it
         // again.
         std::u16string name;
         try {
             name = Utf16FromUtf8(e.name);
         } catch (const std::invalid_argument &error) {
             ProfileFail(w, error.what());
         }
         // The length counts UTF-16 units, so a character outside the basic plane counts as two.
         // With its NUL a 255-unit name exactly fills the variable service's 512-byte name buffer,
         // and a NUL inside would end the name early for that service.
         if (name.empty() || name.size() > VariableStore::kMaxNameCharacters ||
             name.find(u'\0') != std::u16string::npos) {
             ProfileFail(w, "a variable name has 1 to " + std::to_string(VariableStore::kMaxNameCharacters) +
                                " characters and no NUL");
         }
     }},
    {"guid", true,
     [](VariableEntry &e, const Json &v, const Where &w) {
         const std::string text = ReadText(v, w);
         auto guid = Guid::Parse(text);
         if (!guid) {
             ProfileFail(w, "\"" + text + "\" is not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)");
         }
         e.guid = *guid;
     }},
    {"size", false,
     [](VariableEntry &e, const Json &v, const Where &w) {
         // The same limit the variable service applies to a set, so a default cannot be larger
         // than what a guest could store.
         e.size = ReadNumberAs<std::uint32_t>(v, w, VariableStore::kMaxSize);
     }},
    {"bytes", false, [](VariableEntry &e, const Json &v, const Where &w) { e.bytes = ReadHexBytes(v, w); }},
    {"remove", false, [](VariableEntry &e, const Json &v, const Where &w) { e.remove = ReadBool(v, w); }},
    {"fields", false,
     [](VariableEntry &e, const Json &v, const Where &w) {
         ReadList(e.fields, v, w, kFieldFields);
         // These checks wait until the list is read, because a value can only be judged once its
         // field's size is known, whatever order the keys came in.
         for (std::size_t i = 0; i < e.fields.size(); ++i) {
             const FieldEntry &field = e.fields[i];
             const Where at = w + "[" + std::to_string(i) + "]";
             // Size 8 is left out because shifting a 64-bit value by 64 is undefined, and any
             // value fits there. For size 1, 0xFF shifts to 0 and passes, while 0x1FF leaves 1 and
             // is refused.
             if (field.value && field.size < 8 && *field.value >> (8 * field.size) != 0) {
                 ProfileFail(Inside(at, "value"), "does not fit in " + std::to_string(field.size) + " byte(s)");
             }
             for (std::size_t k = 0; k < i; ++k) {
                 // The offset is what Merge identifies a field by, so it has to be unique within
                 // an entry.
                 if (e.fields[k].offset == field.offset) {
                     ProfileFail(at, "offset " + std::to_string(field.offset) + " is given twice");
                 }
             }
         }
     }},
};

// Applies a later layer's entry to the one already held. Keys that were not given leave the held
// value alone, whereas given bytes replace the old ones as a whole and are not overlaid. Name and
// GUID are left out because the caller matched on them.
void Merge(VariableEntry &into, VariableEntry &&from)
{
    if (from.size) {
        into.size = from.size;
    }
    if (from.bytes) {
        into.bytes = std::move(from.bytes);
    }
    for (auto &field : from.fields) {
        auto same = std::find_if(into.fields.begin(), into.fields.end(),
                                 [&](const FieldEntry &held) { return held.offset == field.offset; });
        // The whole field is replaced, including its label and value: a new field without a value
        // drops the earlier layer's value, and the byte default applies again.
        if (same != into.fields.end()) {
            *same = std::move(field);
        } else {
            into.fields.push_back(std::move(field));
        }
    }
}

} // namespace

// Reads one layer's list and applies it to config, which holds the result of the layers before it.
// Entries take effect in list order.
void ParseVariablesSection(VariablesConfig &config, const Json &value, const Where &where)
{
    std::vector<VariableEntry> entries;
    ReadList(entries, value, where, kVariableFields);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        VariableEntry &entry = entries[i];
        const Where at = where + "[" + std::to_string(i) + "]";
        for (std::size_t k = 0; k < i; ++k) {
            if (entries[k].name == entry.name && entries[k].guid == entry.guid) {
                ProfileFail(at, "variable \"" + entry.name + "\" " + entry.guid.Text() + " is given twice");
            }
        }
        // A variable is the same only if both name and GUID match; names are compared as exact
        // UTF-8 text, so case matters.
        auto held = std::find_if(config.variables.begin(), config.variables.end(), [&](const VariableEntry &v) {
            return v.name == entry.name && v.guid == entry.guid;
        });
        // Removing a variable no earlier layer has is accepted and does nothing. The other keys of
        // a removing entry are ignored.
        if (entry.remove) {
            if (held != config.variables.end()) {
                config.variables.erase(held);
            }
            continue;
        }
        if (held != config.variables.end()) {
            Merge(*held, std::move(entry));
        } else {
            // Size is checked here and not in the key table, because an entry that changes an
            // earlier layer's variable may leave it out; only a new variable needs it.
            if (!entry.size) {
                ProfileFail(at, "missing key \"size\"");
            }
            config.variables.push_back(std::move(entry));
        }
    }
}

} // namespace sim
