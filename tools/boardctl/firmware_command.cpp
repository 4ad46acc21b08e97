/*
 * Turns the simulated firmware's variables into one answer, as JSON or text. ShowFirmware copies
 * the variables, narrows the copy by name and passes each one left to VariableJson or
 * VariableText. Both take field values from the copied bytes, and a field that reaches past them
 * is reported as such instead of being read. Filtering only removes entries, so the order of the
 * board's visit is kept.
 */
#include "tools/boardctl/firmware_command.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "tools/common/exit_codes.h"
#include "tools/boardctl/firmware_variables.h"
#include "tools/boardctl/firmware_view.h"
#include "tools/item_format/item_text.h"
#include "tools/boardctl/text_table.h"

namespace boardctl {
namespace {

using Json = nlohmann::ordered_json;

using Field = VariableField;
using Variable = FirmwareVariable;

bool ContainsNoCase(const std::string &text, const std::string &part)
{
    // tolower is undefined for negative char values, which the bytes of a non-ASCII UTF-8 name can
    // be, hence the casts to unsigned char.
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return found != text.end();
}

std::string Hex4(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

Json VariableJson(const Variable &variable)
{
    Json fields = Json::array();
    for (const Field &field : variable.fields) {
        Json json;
        json["label"] = itemhost::EscapeText(field.label);
        json["offset"] = field.offset;
        json["size"] = field.size;
        uint64_t number = 0;
        // Three cases, shown with 12 bytes of data: offset 8, size 4 gives a number; offset 0,
        // size 12 is too long for one and gives 24 hex digits; offset 10, size 4 runs past the end
        // and gives null. The second test subtracts only after checking the offset, so it can't
        // wrap.
        if (FieldNumber(variable.data, field.offset, field.size, number))
            json["value"] = number;
        else if (field.offset <= variable.data.size() && field.size <= variable.data.size() - field.offset)
            json["value"] = HexString(std::span(variable.data).subspan(field.offset, field.size));
        else
            json["value"] = nullptr;
        fields.push_back(json);
    }
    Json json;
    json["name"] = itemhost::EscapeText(variable.name);
    json["guid"] = GuidText(variable.guid);
    json["size"] = variable.data.size();
    json["fields"] = fields;
    json["data"] = HexString(variable.data);
    return json;
}

std::string VariableText(const Variable &variable)
{
    std::string text = itemhost::EscapeText(variable.name) + "  {" + GuidText(variable.guid) + "}  " +
                       std::to_string(variable.data.size()) + " bytes\n";
    if (!variable.fields.empty()) {
        TextTable table({"  FIELD", "OFFSET", "SIZE", "VALUE"});
        for (const Field &field : variable.fields) {
            const std::string value = FieldText(variable.data, field.offset, field.size);
            table.Add({"  " + itemhost::EscapeText(field.label), Hex4(field.offset),
                       std::to_string(field.size), value.empty() ? "(outside the data)" : value});
        }
        text += table.Text();
    }
    for (const std::string &row : HexRows(variable.data))
        text += "  " + row + "\n";
    return text;
}

} // namespace

int ShowFirmware(decltype(&SimBoard_ForEachVariable) forEachVariable, const std::string &filter,
                 const Output &out)
{
    // Checked before reading, because ReadVariables returns an empty list for null, which would
    // pass for a board without variables.
    if (forEachVariable == nullptr)
        throw Failure(kExitBoard, "firmware needs the simulated board; these providers are not it");
    std::vector<Variable> variables = ReadVariables(forEachVariable);
    if (!filter.empty()) {
        std::erase_if(variables, [&](const Variable &v) { return !ContainsNoCase(v.name, filter); });
        // Only a filter that matches nothing is a failure; without a filter an empty list is a
        // normal answer with kExitOk.
        if (variables.empty()) {
            throw Failure(kExitBadItem,
                          "no firmware variable's name contains '" + itemhost::EscapeText(filter) + "'");
        }
    }
    if (out.Json()) {
        Json list = Json::array();
        for (const Variable &variable : variables)
            list.push_back(VariableJson(variable));
        out.WriteJson({{"count", list.size()}, {"variables", list}});
        return kExitOk;
    }
    std::string text;
    for (const Variable &variable : variables)
        text += (text.empty() ? "" : "\n") + VariableText(variable);
    if (variables.empty())
        text = "no firmware variables\n";
    out.Write(text);
    return kExitOk;
}

} // namespace boardctl
