// The item commands of boardctl over the loaded items. Each writes its
// answer to the output (text or JSON) and returns the exit code; unknown
// items, bad values and failure answers throw Failure.
#ifndef TOOLS_BOARDCTL_COMMANDS_H
#define TOOLS_BOARDCTL_COMMANDS_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/item_client/item_client.h"
#include "tools/boardctl/output.h"
#include "include/simboard_control.h"

namespace boardctl {

struct ListRequest {
    bool all = false;   // hidden items too
    bool names = false; // only the qualified names, one a line (with --json too)
};
int ListItems(const itemhost::ItemClient &client, const ListRequest &request, const Output &out);
int DescribeItem(const itemhost::ItemClient &client, const std::string &key, const Output &out);
// parts: a block item's key=value words (the fan of a source list).
int GetItem(const itemhost::ItemClient &client, const std::string &key, const std::vector<std::string> &parts,
            const Output &out);

struct SetRequest {
    std::string key;
    std::vector<std::string> values; // one value, or a block item's key=value words
    bool raw = false;       // value is the value word itself
    uint32_t operation = 0; // OPERATION_STORE and/or OPERATION_APPLY, or 0 (nothing kept)
    // The simulated firmware's variables, to say what a store kept; null
    // with other providers.
    decltype(&SimBoard_ForEachVariable) forEachVariable = nullptr;
    // Where the originals of changed items are kept (change_journal.h);
    // empty: nowhere (a set that changes nothing).
    std::filesystem::path journal;
    // The simulated board without a state folder: a store lasts until the
    // run ends.
    bool keepsNothing = false;
};
int SetItem(const itemhost::ItemClient &client, const SetRequest &request, const Output &out);

// The simulated board without a state folder keeps nothing, so it has no
// journal: Failure(kExitBoard) saying to give --state.
void RequireJournal(bool keepsNothing);

// The items that differ from their originals in the journal.
int ListChanges(const itemhost::ItemClient &client, const std::filesystem::path &journal, const Output &out);
// Sets the named items (all in the journal when none is named) back to their
// originals, the way each was set, and forgets them; an entry that cannot be
// restored is named, stays, and makes the exit code kExitNotRestored once
// the others are done. forget: drops the entries without setting anything.
struct RestoreRequest {
    std::filesystem::path journal;
    std::vector<std::string> keys;
    bool forget = false;
};
int RestoreItems(const itemhost::ItemClient &client, const RestoreRequest &request, const Output &out);

// The value as list and watch show it: a single value in its unit, a data
// block's parts, or the failure code's name; JSON: the get object, with the
// block's parts.
std::string ShownValue(const itemhost::ItemClient &client, const itemhost::HostItem &item);
nlohmann::ordered_json ShownValueJson(const itemhost::ItemClient &client, const itemhost::HostItem &item);

// The item a key names; Failure(kExitBadItem) when none or several.
const itemhost::HostItem &FindItem(const itemhost::ItemClient &client, const std::string &key);
// "0x06040013 CPU Fan" (name escaped, "-" for none).
std::string ItemLabel(const itemhost::HostItem &item);
// The value column: the value in its unit ("[default]" when the item says
// so), or the failure code's name.
std::string StatusText(const itemhost::HostItem &item, const ItemStatus &status);

} // namespace boardctl

#endif
