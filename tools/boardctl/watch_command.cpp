#include "tools/boardctl/watch_command.h"

#include "tools/boardctl/commands.h"
#include "tools/common/exit_codes.h"
#include "tools/common/interrupts.h"
#include "tools/item_format/item_format.h"
#include "tools/boardctl/item_json.h"
#include "tools/item_format/item_text.h"
#include "tools/common/terminal.h"
#include "tools/boardctl/text_table.h"

namespace boardctl {
namespace {

using itemhost::HostItem;
using Json = nlohmann::ordered_json;

std::vector<const HostItem *> Watched(const itemhost::ItemClient &client, const WatchRequest &request)
{
    std::vector<const HostItem *> items;
    for (const std::string &key : request.keys)
        items.push_back(&FindItem(client, key));
    if (!request.keys.empty())
        return items;
    for (const HostItem &item : client.Items()) {
        const uint32_t flags = item.view.raw.flags;
        if ((flags & ITEM_FLAG_MONITOR) != 0 && (request.all || (flags & ITEM_FLAG_HIDDEN) == 0))
            items.push_back(&item);
    }
    if (items.empty()) {
        throw Failure(kExitBadItem, request.all
                                        ? "no item is a reading (monitor flag); name the items to watch"
                                        : "no shown item is a reading (monitor flag); --all adds "
                                          "hidden ones, or name the items to watch");
    }
    return items;
}

Json SampleJson(const itemhost::ItemClient &client, const std::vector<const HostItem *> &items,
                uint32_t sample)
{
    Json readings = Json::array();
    for (const HostItem *item : items) {
        Json reading;
        reading["id"] = itemhost::FormatId(item->view.raw.id);
        reading["name"] = item->view.name ? Json(itemhost::EscapeText(*item->view.name)) : Json(nullptr);
        reading["get"] = StatusJson(*item, client.Get(*item));
        readings.push_back(reading);
    }
    return {{"sample", sample}, {"items", readings}};
}

TextTable SampleTable(const itemhost::ItemClient &client, const std::vector<const HostItem *> &items)
{
    TextTable table({"ID", "NAME", "VALUE"});
    for (const HostItem *item : items) {
        table.Add({itemhost::FormatId(item->view.raw.id),
                   item->view.name ? itemhost::EscapeText(*item->view.name) : "-",
                   StatusText(*item, client.Get(*item))});
    }
    return table;
}

} // namespace

int WatchItems(const itemhost::ItemClient &client, const WatchRequest &request, const Output &out)
{
    const std::vector<const HostItem *> items = Watched(client, request);
    terminal::InPlaceRedraw redraw(stdout);
    const bool inPlace = !out.Json() && redraw.Available();
    // Ctrl-C ends the watch after the sample in progress.
    const terminal::InterruptScope interrupts;
    size_t drawnLines = 0;
    for (uint32_t sample = 1; request.count == 0 || sample <= request.count; ++sample) {
        if (out.Json()) {
            out.WriteJsonLine(SampleJson(client, items, sample));
        } else {
            const TextTable table = SampleTable(client, items);
            std::string text;
            if (inPlace && drawnLines > 0)
                text += redraw.Rewind(drawnLines);
            else if (sample > 1)
                text += "\n";
            char heading[96];
            std::snprintf(heading, sizeof heading, "sample %u, every %g s%s\n", sample, request.interval,
                          inPlace ? " (Ctrl-C ends)" : "");
            text += heading + table.Text();
            drawnLines = table.Rows() + 1;
            out.Write(text);
        }
        out.Flush();
        if (terminal::Interrupted() || (request.count != 0 && sample == request.count))
            break;
        terminal::PauseUnlessInterrupted(request.interval);
        if (terminal::Interrupted())
            break;
    }
    return kExitOk;
}

} // namespace boardctl
