/*
 * Reads a chosen set of board items again and again and writes each sample as a table, a CSV row
 * or a JSON line. WatchItems picks the items once through Watched, then hands the same pointers on
 * each pass to SampleTable, CsvRow or SampleJson together with the client that reads the values.
 * The pointers refer to items held outside the list, so the client must outlive the watch.
 * Interrupts are looked at after a sample is written and again after the pause, so a sample once
 * begun is completed first.
 */
#include "tools/boardctl/watch_command.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "tools/boardctl/commands.h"
#include "tools/common/exit_codes.h"
#include "tools/common/interrupts.h"
#include "tools/item_format/item_blocks.h"
#include "tools/item_format/item_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/boardctl/item_json.h"
#include "tools/item_format/item_text.h"
#include "tools/common/terminal.h"
#include "tools/boardctl/text_table.h"

namespace boardctl {
namespace {

using itemhost::HostItem;
using Json = nlohmann::ordered_json;

} // namespace

std::vector<const HostItem *> Watched(const itemhost::ItemClient &client, const WatchRequest &request)
{
    std::vector<const HostItem *> items;
    for (const std::string &key : request.keys)
        items.push_back(&FindItem(client, key));
    // Named items skip the flag test below: a hidden item or one without the monitor flag can be
    // watched by name. Order and repeats stay as given.
    if (!request.keys.empty())
        return items;
    for (const HostItem &item : client.Items()) {
        const uint32_t flags = item.view.raw.flags;
        if ((flags & ITEM_FLAG_MONITOR) != 0 && (request.all || (flags & ITEM_FLAG_HIDDEN) == 0))
            items.push_back(&item);
    }
    // An empty list must not reach the loop, which would print samples with nothing in them,
    // without end when count is 0.
    if (items.empty()) {
        throw Failure(kExitBadItem, request.all
                                        ? "no item is a reading (monitor flag); name the items to watch"
                                        : "no shown item is a reading (monitor flag); --all adds "
                                          "hidden ones, or name the items to watch");
    }
    return items;
}

std::string Timestamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part below one second: a count of 5123 ms gives 123. It comes from the
    // same clock reading as the seconds, since a second reading could already lie in the next
    // second.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order: the result comes first here, last
    // in gmtime_r.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    // A quote inside the field is doubled, so a"b becomes "a""b".
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Items whose get answers with a data block: shown by their parts, as get
// shows them.
bool AnswersBlock(const HostItem &item)
{
    // An id that has a layout but a getBytes of 0 counts as a plain value.
    const itemhost::BlockLayout *layout = itemhost::FindBlockLayout(item.view.raw.id);
    return layout != nullptr && layout->getBytes > 0;
}

std::string CsvHeader(const std::vector<const HostItem *> &items)
{
    std::string line = "time,sample";
    for (const HostItem *item : items) {
        // A block's parts share no single unit, so its column is headed by the label alone.
        const std::string unit =
            AnswersBlock(*item) ? std::string() : itemhost::UnitSymbol(itemhost::UnitOf(item->view.raw.id));
        line += "," + CsvField(ItemLabel(*item) + (unit.empty() ? "" : " (" + unit + ")"));
    }
    return line + "\n";
}

// The number in the item's unit where there is one, else the value as
// shown (a block's parts as list shows them); a failure answer by its
// code's name.
std::string CsvValue(const itemhost::ItemClient &client, const HostItem &item)
{
    // Blocks leave before the plain Get, whose answer is taken below as one value word.
    if (AnswersBlock(item))
        return ShownValue(client, item);
    const ItemStatus status = client.Get(item);
    // A failed reading fills its cell with the result's name, so the row keeps its number of
    // columns and the watch goes on.
    if (!itemhost::ResultHasValue(status.result))
        return itemhost::FormatResult(status.result);
    const itemhost::ValueReading reading = itemhost::ReadValue(item.view, status.value);
    if (reading.raw && reading.valid)
        return itemhost::FormatNumber(item.view.raw, *reading.raw);
    return itemhost::FormatValue(item.view, status.value);
}

std::string CsvRow(const itemhost::ItemClient &client, const std::vector<const HostItem *> &items,
                   uint32_t sample)
{
    // The time is taken before the items are read; SampleJson takes it after its readings.
    std::string line = Timestamp() + "," + std::to_string(sample);
    for (const HostItem *item : items)
        line += "," + CsvField(CsvValue(client, *item));
    return line + "\n";
}

} // namespace

Json SampleJson(const itemhost::ItemClient &client, const std::vector<const HostItem *> &items,
                uint32_t sample)
{
    Json readings = Json::array();
    for (const HostItem *item : items) {
        Json reading;
        reading["id"] = itemhost::FormatId(item->view.raw.id);
        // An item without a name becomes null, which a reader can tell from an empty name. Names
        // may hold bytes that are not UTF-8, which the JSON library by default refuses to print.
        reading["name"] = item->view.name ? Json(itemhost::EscapeText(*item->view.name)) : Json(nullptr);
        reading["get"] = ShownValueJson(client, *item);
        readings.push_back(reading);
    }
    return {{"sample", sample}, {"time", Timestamp()}, {"items", readings}};
}

namespace {

TextTable SampleTable(const itemhost::ItemClient &client, const std::vector<const HostItem *> &items)
{
    TextTable table({"ID", "NAME", "VALUE"});
    for (const HostItem *item : items) {
        table.Add({itemhost::FormatId(item->view.raw.id),
                   item->view.name ? itemhost::EscapeText(*item->view.name) : "", ShownValue(client, *item)});
    }
    return table;
}

} // namespace

int WatchItems(const itemhost::ItemClient &client, const WatchRequest &request, const Output &out)
{
    if (request.csv && out.Json())
        throw Failure(kExitUsage, "--csv and --json are two forms of output: give one");
    const std::vector<const HostItem *> items = Watched(client, request);
    terminal::InPlaceRedraw redraw(stdout);
    // Redrawing is for the table alone: cursor movements would spoil CSV or JSON meant for another
    // program.
    const bool inPlace = !out.Json() && !request.csv && redraw.Available();
    if (request.csv)
        out.Write(CsvHeader(items));
    // Ctrl-C ends the watch after the sample in progress.
    const terminal::InterruptScope interrupts;
    size_t drawnLines = 0;
    for (uint32_t sample = 1; request.count == 0 || sample <= request.count; ++sample) {
        if (out.Json()) {
            out.WriteJsonLine(SampleJson(client, items, sample));
        } else if (request.csv) {
            out.Write(CsvRow(client, items, sample));
        } else {
            const TextTable table = SampleTable(client, items);
            std::string text;
            // The first sample has nothing to rewind over. Where the table is not redrawn, an
            // empty line parts each sample from the one before.
            if (inPlace && drawnLines > 0)
                text += redraw.Rewind(drawnLines);
            else if (sample > 1)
                text += "\n";
            char heading[96];
            std::snprintf(heading, sizeof heading, "sample %u, every %g s%s\n", sample, request.interval,
                          inPlace ? " (Ctrl-C ends)" : "");
            text += heading + table.Text();
            // Rows counts the header row, and the heading adds one line: three items give 4 + 1 =
            // 5 lines to rewind. A change to what is drawn must change this count too.
            drawnLines = table.Rows() + 1;
            out.Write(text);
        }
        // Without the flush a sample could sit in a buffer through the whole pause.
        out.Flush();
        // The last sample is not followed by a pause: a count of 3 pauses twice.
        if (terminal::Interrupted() || (request.count != 0 && sample == request.count))
            break;
        terminal::PauseUnlessInterrupted(request.interval);
        if (terminal::Interrupted())
            break;
        // Seconds become whole milliseconds, rounded to the nearest: 0.25 gives 250.5, cut to 250.
        // The clock moves after the pause, so the next sample sees the new time.
        if (request.advanceClock != nullptr)
            request.advanceClock(static_cast<uint32_t>(request.interval * 1000.0 + 0.5));
    }
    // Ctrl-C is the way to end a watch without --count; a hang-up or a
    // polite kill ends it with the code the shell gives for that signal.
    switch (terminal::InterruptSignal()) {
#ifndef _WIN32
    case SIGHUP:
        return kExitHangUp;
    case SIGTERM:
        return kExitTerminated;
#endif
    // Reaching the count and Ctrl-C both end here as success.
    default:
        return kExitOk;
    }
}

} // namespace boardctl
