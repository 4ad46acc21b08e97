/*
 * Gathers the simulated board's devices with their states and shows them as JSON or as indented
 * text. ShowBoard takes the one name given or collects them all, and StateOf finds the device for
 * a name and parses the JSON text with which it describes itself. Both kinds of output are made
 * from the resulting array, the text by Render, which calls itself for nested values. Output is
 * written after the last state was read, so a Failure leaves no half answer.
 */
#include "tools/boardctl/board_command.h"

#include <cctype>
#include <vector>

#include "tools/common/exit_codes.h"
#include "tools/item_format/item_text.h"

namespace boardctl {
namespace {

using Json = nlohmann::ordered_json;

// Serves the listing of names and the descriptions alike: context is the caller's vector, and the
// text is copied into it, so it need not outlive the call.
void CollectText(const char *text, void *context)
{
    static_cast<std::vector<std::string> *>(context)->emplace_back(text != nullptr ? text : "");
}

// A device name as a user may type it: case and '-' or '_' ignored
// ("super-io" names "superIo").
std::string Loose(const std::string &name)
{
    std::string loose;
    for (const char c : name) {
        if (c != '-' && c != '_')
            loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return loose;
}

Json StateOf(const BoardDump &dump, const std::string &typed)
{
    std::vector<std::string> names;
    dump.forEachDevice(&CollectText, &names);
    std::string device = typed;
    for (const std::string &name : names) {
        // When no name matches, the device keeps the typed text and describeDevice is asked for
        // that, which leads to the Failure with the list of names.
        if (Loose(name) == Loose(typed))
            device = name;
    }
    std::vector<std::string> texts;
    // A device has to describe itself in exactly one text; none or several are treated like an
    // unknown device.
    if (dump.describeDevice(device.c_str(), &CollectText, &texts) == 0 || texts.size() != 1) {
        std::string list;
        for (const std::string &name : names)
            list += (list.empty() ? "" : ", ") + name;
        throw Failure(kExitBadItem,
                      "no simulated device '" + itemhost::EscapeText(typed) + "' (devices: " + list + ")");
    }
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and is reported as a Failure below.
    Json state = Json::parse(texts.front(), nullptr, false);
    if (state.is_discarded())
        throw Failure(kExitBoard, "the simulated device '" + device + "' described itself in malformed JSON");
    return state;
}

std::string Scalar(const Json &value)
{
    return value.is_string() ? itemhost::EscapeText(value.get<std::string>()) : value.dump();
}

// One nested object or list is enough to make Render give each element its own entry. An empty
// list counts as scalar.
bool IsScalarList(const Json &value)
{
    for (const Json &element : value) {
        if (element.is_structured())
            return false;
    }
    return true;
}

// Objects as indented "key: value" lines, lists of scalars on one line,
// lists of objects as "-" entries.
void Render(const Json &value, const std::string &indent, std::string &text)
{
    // For an array items() gives the indexes as keys, and the label "-" replaces them.
    for (const auto &[key, element] : value.items()) {
        const std::string label = value.is_array() ? "-" : itemhost::EscapeText(key) + ":";
        if (element.is_object() && !element.empty()) {
            text += indent + label + "\n";
            Render(element, indent + "  ", text);
        } else if (element.is_array() && !element.empty() && !IsScalarList(element)) {
            text += indent + label + "\n";
            Render(element, indent + "  ", text);
        } else if (element.is_array()) {
            // A list [1,2] under key a gives "a: 1, 2", an empty one "a: (none)".
            std::string list;
            for (const Json &scalar : element)
                list += (list.empty() ? "" : ", ") + Scalar(scalar);
            text += indent + label + (list.empty() ? " (none)" : " " + list) + "\n";
        } else if (element.is_object()) {
            text += indent + label + " (none)\n";
        } else {
            text += indent + label + " " + Scalar(element) + "\n";
        }
    }
}

} // namespace

int ShowBoard(const BoardDump &dump, const std::string &device, const Output &out)
{
    if (dump.forEachDevice == nullptr || dump.describeDevice == nullptr)
        throw Failure(kExitBoard, "board needs the simulated board; these providers are not it");
    std::vector<std::string> names;
    if (device.empty())
        dump.forEachDevice(&CollectText, &names);
    else
        names.push_back(device);
    Json devices = Json::array();
    for (const std::string &name : names)
        devices.push_back({{"name", name}, {"state", StateOf(dump, name)}});
    if (out.Json()) {
        // One named device is answered as a bare object, without the count and list that surround
        // them all.
        out.WriteJson(device.empty() ? Json{{"count", devices.size()}, {"devices", devices}}
                                     : devices.front());
        return kExitOk;
    }
    std::string text;
    for (const Json &entry : devices) {
        text += (text.empty() ? "" : "\n") + entry["name"].get<std::string>() + "\n";
        Render(entry["state"], "  ", text);
    }
    if (devices.empty())
        text = "the board has no devices\n";
    out.Write(text);
    return kExitOk;
}

} // namespace boardctl
