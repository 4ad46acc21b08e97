// JSON forms of an item and of a get or set answer. Nothing in them is a
// process address: the descriptor's name and options words appear as the
// texts they point to, so the same board gives the same bytes. Plug-in
// texts are escaped as in the text output (item_text.h).
#ifndef TOOLS_BOARDCTL_ITEM_JSON_H
#define TOOLS_BOARDCTL_ITEM_JSON_H

#include <nlohmann/json.hpp>

#include "tools/item_client/item_client.h"

namespace boardctl {

// {"raw": word, "number": value in the unit or null, "unit": symbol or null,
//  "text": as shown}; option lists add "option", switches "on".
nlohmann::ordered_json ValueJson(const itemhost::ItemView &item, uint32_t word);

nlohmann::ordered_json ItemJson(const itemhost::HostItem &item);
// {"result": code, "result_name": ..., "default": bool, "value": ValueJson}
// ("default" and "value" only for an answer that carries a value).
nlohmann::ordered_json StatusJson(const itemhost::HostItem &item, const ItemStatus &status);

} // namespace boardctl

#endif
