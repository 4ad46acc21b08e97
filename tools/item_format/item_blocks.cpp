/*
 * Translates between key=value words and the byte blocks that some items take or return instead of
 * a single value. FindBlockLayout picks the layout by item id, and its kind decides which reader
 * or builder runs. A get goes from BuildGetRequest, which prepares the buffer, to ReadBlock, which
 * turns the returned bytes into parts. A set goes through BuildSetBlock; for described pairs it
 * needs the parts of an earlier read, since these hold the ranges for converting the values. Wrong
 * input comes back as an error text, not as an exception.
 */
#include "tools/item_format/item_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/item_format/item_format.h"
#include "tools/item_format/item_text.h"
#include "tools/item_format/item_value_parser.h"

namespace itemhost {
namespace {

// The numbers after the kind are the bytes of the get's buffer and of the set's block; 0 where the
// code needs none or the length follows from the words. 88 bytes hold three described entries and
// the terminator: 3 * 28 + 4.
constexpr std::array<BlockLayout, 11> kBlockLayouts{{
    // The processor's internal voltages: offset, target and mode of one domain.
    {0x030D0012, BlockKind::kDescribedPairs, 88, 0},
    {0x030D0022, BlockKind::kDescribedPairs, 88, 0},
    {0x030D0026, BlockKind::kDescribedPairs, 88, 0},
    {0x030D0028, BlockKind::kDescribedPairs, 88, 0},
    // "does pmic exist": the memory power ICs at 0x48-0x4B.
    {0x030E0019, BlockKind::kPresenceBytes, 4, 0},
    // The fans' low-speed control switches; the item reports 18 bytes.
    {0x040D001D, BlockKind::kSwitchAndMode, 0, 18},
    {0x040D007D, BlockKind::kSwitchAndMode, 0, 18},
    {0x040D006D, BlockKind::kSwitchAndMode, 0, 18},
    {0x040D005D, BlockKind::kSwitchAndMode, 0, 18},
    // "SIO Fan Source": temperatures the host feeds to the fan controller.
    {0x04060022, BlockKind::kFanTemperatures, 0, 0},
    // "BREEZE Multi Source Switch": a fan's list of temperature sources,
    // 16 words of room (up to 15 sources and the terminator).
    {0x040D002B, BlockKind::kFanSources, 64, 0},
}};

// The parts of a described-pairs block by key word.
struct PairKey {
    const char *name;
    uint32_t key;
    ValueUnit unit;
    bool plain; // a bare index (the mode), not a value in a unit
};

// Both directions use this table: reading looks a part up by its key word, building by its name.
constexpr std::array<PairKey, 3> kVoltageKeys{{
    {"offset", 0, ValueUnit::Voltage, false},
    {"target", 1, ValueUnit::Voltage, false},
    {"mode", 2, ValueUnit::None, true},
}};

// Key, present word, flags, default, minimum, step and count: 28 bytes. This is the form read
// back; a set sends just key and value.
constexpr size_t kEntryWords = 7;

struct PresenceDevice {
    const char *label;
};
constexpr std::array<PresenceDevice, 4> kPmics{{{"pmic 0x48"}, {"pmic 0x49"}, {"pmic 0x4A"}, {"pmic 0x4B"}}};

struct ByteChoice {
    const char *word;
    uint8_t byte;
};
constexpr std::array<ByteChoice, 4> kSwitchWords{{{"on", 1}, {"1", 1}, {"off", 0}, {"0", 0}}};
constexpr std::array<ByteChoice, 4> kModeWords{{{"dc", 0}, {"0", 0}, {"pwm", 1}, {"1", 1}}};
// Mode left out: a value the item applies to no pin.
constexpr uint8_t kModeUnchanged = 0xFF;

// A fan list holds fewer than 16 sources.
constexpr size_t kMostSources = 15;

// Copies instead of casting, because nothing makes the bytes aligned for a uint32_t. The caller
// must have checked that offset + 4 lies within bytes.
uint32_t WordAt(std::span<const uint8_t> bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, sizeof word);
    return word;
}

void AppendWord(std::vector<uint8_t> &bytes, uint32_t word)
{
    uint8_t raw[4];
    std::memcpy(raw, &word, sizeof raw);
    bytes.insert(bytes.end(), raw, raw + 4);
}

std::string Quoted(std::string_view text)
{
    return "'" + EscapeText(text) + "'";
}

// "key=value" split at the first '='; false when there is none or the key is empty.
bool SplitAssignment(std::string_view word, std::string_view &key, std::string_view &value)
{
    const size_t equals = word.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    key = word.substr(0, equals);
    // Later '=' signs stay in the value, and the value may be empty: a=b=c gives a and b=c. Both
    // views point into word.
    value = word.substr(equals + 1);
    return true;
}

template <size_t N>
std::optional<uint8_t> ChoiceOf(const std::array<ByteChoice, N> &choices, std::string_view word)
{
    for (const ByteChoice &choice : choices) {
        if (SameNoCase(choice.word, word))
            return choice.byte;
    }
    return std::nullopt;
}

// A whole number in first..last, decimal or 0x-prefixed.
bool NumberIn(std::string_view text, uint32_t first, uint32_t last, uint32_t &value)
{
    // value is already overwritten when the range check fails, so callers use it only after true.
    return ParseNumber(text, value) && value >= first && value <= last;
}

// Makes an entry's words after the first two look like an item's own descriptor, so FormatValue
// and ParseSetValue work on a part as on a whole item. entry must have its 28 bytes; name and
// options stay unset.
ItemView PartView(uint32_t itemId, ValueUnit unit, std::span<const uint8_t> entry)
{
    ItemView view;
    view.raw.id = WithUnit(itemId, unit);
    view.raw.flags = WordAt(entry, 8);
    view.raw.defaultValue = WordAt(entry, 12);
    view.raw.minimum = WordAt(entry, 16);
    view.raw.step = WordAt(entry, 20);
    view.raw.count = WordAt(entry, 24);
    return view;
}

const PairKey *FindPairKey(uint32_t key)
{
    for (const PairKey &entry : kVoltageKeys) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

const PairKey *FindPairKey(std::string_view name)
{
    for (const PairKey &entry : kVoltageKeys) {
        if (SameNoCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

std::string PairKeyNames()
{
    std::string names;
    for (const PairKey &entry : kVoltageKeys)
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

std::string PartText(const PairKey *key, const ItemView &view, uint32_t word)
{
    // A plain part is an index, valid below count: with a count of 3, 2 is shown as 2 and 3 as 3
    // (out of range). Unknown keys have no PairKey and go to FormatValue.
    if (key != nullptr && key->plain)
        return std::to_string(word) + (word < view.raw.count ? "" : " (out of range)");
    return FormatValue(view, word);
}

// Walks the entries until the terminator word; three entries start at 0, 28 and 56 and the
// terminator stands at 84. On an error the parts read so far stay in the result beside the
// message.
BlockReading ReadDescribedPairs(uint32_t itemId, std::span<const uint8_t> block)
{
    BlockReading reading;
    size_t offset = 0;
    while (true) {
        if (offset + 4 > block.size()) {
            reading.error = "the block ends without its terminator word";
            return reading;
        }
        // The key is tested before the entry's full length, because the terminator is one word
        // without the other six.
        const uint32_t key = WordAt(block, offset);
        if (key == kBlockEnd)
            return reading;
        if (offset + kEntryWords * 4 > block.size()) {
            reading.error = "the block ends inside the entry of key " + std::to_string(key);
            return reading;
        }
        const std::span<const uint8_t> entry = block.subspan(offset, kEntryWords * 4);
        const PairKey *named = FindPairKey(key);
        BlockPart part;
        part.key = named != nullptr ? named->name : "key " + std::to_string(key);
        part.view = PartView(itemId, named != nullptr ? named->unit : ValueUnit::None, entry);
        part.word = WordAt(entry, 4);
        // Comes after the view and the word, because the text is formatted from both.
        part.text = PartText(named, *part.view, part.word);
        reading.parts.push_back(std::move(part));
        offset += kEntryWords * 4;
    }
}

BlockReading ReadPresence(std::span<const uint8_t> block)
{
    BlockReading reading;
    if (block.size() < kPmics.size()) {
        reading.error = "the block has " + std::to_string(block.size()) + " bytes, fewer than the " +
                        std::to_string(kPmics.size()) + " devices";
        return reading;
    }
    for (size_t i = 0; i < kPmics.size(); ++i) {
        BlockPart part;
        part.key = kPmics[i].label;
        part.word = block[i];
        part.text = block[i] == 0 ? "absent" : block[i] == 1 ? "present" : "byte " + std::to_string(block[i]);
        reading.parts.push_back(std::move(part));
    }
    return reading;
}

BlockReading ReadSources(std::span<const uint8_t> block)
{
    BlockReading reading;
    // Whole words only: leftover bytes are dropped, and reading stops at kMostListWords. Unlike
    // the described pairs, a list that fills the block without a terminator is no error.
    const size_t words = std::min(block.size() / 4, kMostListWords);
    for (size_t i = 0; i < words; ++i) {
        const uint32_t word = WordAt(block, i * 4);
        if (word == kBlockEnd)
            break;
        BlockPart part;
        part.key = "source " + std::to_string(i + 1);
        part.word = word;
        part.sourceId = word;
        part.text = FormatId(word);
        reading.parts.push_back(std::move(part));
    }
    return reading;
}

// Returns a new block, so bytes collected before the error never leave with it.
BuiltBlock Refuse(std::string error)
{
    BuiltBlock built;
    built.error = std::move(error);
    return built;
}

// Writes two words per part in the order given, then a closing pair. offset and mode together give
// 2 * 8 + 8 = 24 bytes; no words at all give the closing pair alone.
BuiltBlock BuildDescribedPairs(std::span<const std::string> words, const BlockContext &context)
{
    BuiltBlock built;
    std::vector<uint32_t> seen;
    for (const std::string &word : words) {
        std::string_view keyText, valueText;
        if (!SplitAssignment(word, keyText, valueText))
            return Refuse(Quoted(word) + " is not key=value (keys: " + PairKeyNames() + ")");
        const PairKey *key = FindPairKey(keyText);
        if (key == nullptr)
            return Refuse("no part is named " + Quoted(keyText) + " (keys: " + PairKeyNames() + ")");
        if (std::find(seen.begin(), seen.end(), key->key) != seen.end())
            return Refuse(std::string(key->name) + " is given twice");
        seen.push_back(key->key);
        const auto current = std::find_if(context.current.begin(), context.current.end(),
                                          [&](const BlockPart &part) { return part.key == key->name; });
        // The part's range comes from what the item reported; without it a text such as a voltage
        // has no index to convert to.
        if (current == context.current.end() || !current->view)
            return Refuse(std::string("the item did not describe its ") + key->name + ", so " +
                          Quoted(valueText) + " cannot be converted");
        uint32_t index = 0;
        if (key->plain) {
            // count - 1 would wrap to 0xFFFFFFFF for a count of 0 and admit every number, so then
            // 0 alone is accepted.
            if (!NumberIn(valueText, 0, current->view->raw.count == 0 ? 0 : current->view->raw.count - 1,
                          index)) {
                return Refuse(
                    std::string(key->name) + ": " + Quoted(valueText) + " is not one of 0.." +
                    std::to_string(current->view->raw.count == 0 ? 0 : current->view->raw.count - 1));
            }
        } else {
            const ParseResult parsed = ParseSetValue(*current->view, valueText, false);
            if (!parsed.error.empty())
                return Refuse(std::string(key->name) + ": " + parsed.error);
            index = parsed.value;
        }
        AppendWord(built.bytes, key->key);
        AppendWord(built.bytes, index);
    }
    AppendWord(built.bytes, kBlockEnd);
    AppendWord(built.bytes, 0);
    return built;
}

BuiltBlock BuildSwitchAndMode(std::span<const std::string> words, uint32_t size)
{
    std::optional<uint8_t> toggle;
    uint8_t mode = kModeUnchanged;
    // A separate flag, since mode holds a byte value from the start and does not record whether it
    // was given.
    bool modeGiven = false;
    for (const std::string &word : words) {
        std::string_view key, value;
        if (!SplitAssignment(word, key, value))
            return Refuse(Quoted(word) + " is not key=value (keys: switch, mode)");
        if (SameNoCase(key, "switch")) {
            if (toggle)
                return Refuse("switch is given twice");
            toggle = ChoiceOf(kSwitchWords, value);
            if (!toggle)
                return Refuse("switch: " + Quoted(value) + " is not on or off");
        } else if (SameNoCase(key, "mode")) {
            if (modeGiven)
                return Refuse("mode is given twice");
            const std::optional<uint8_t> chosen = ChoiceOf(kModeWords, value);
            if (!chosen)
                return Refuse("mode: " + Quoted(value) + " is not dc or pwm");
            mode = *chosen;
            modeGiven = true;
        } else {
            return Refuse("no part is named " + Quoted(key) + " (keys: switch, mode)");
        }
    }
    if (!toggle)
        return Refuse("switch=on or switch=off is required");
    BuiltBlock built;
    // At least 2 bytes, because both are written below. With 18, switch=on alone gives 1, 0xFF and
    // sixteen zeros.
    built.bytes.assign(std::max<size_t>(size, 2), 0);
    built.bytes[0] = *toggle;
    built.bytes[1] = mode;
    return built;
}

// The temperature of a fed pair: whole degrees, as the controller's byte.
ItemView FedTemperatureView(uint32_t itemId)
{
    ItemView view;
    view.raw.id = WithUnit(itemId, ValueUnit::Temperature);
    view.raw.minimum = 0x01000000; // scale code 1: whole degrees
    view.raw.step = 1;
    // 256 values in steps of one cover the byte's range 0..255.
    view.raw.count = 256;
    return view;
}

// "1" or "fan1": a fan number 0..255.
bool FanNumber(std::string_view text, uint32_t &fan)
{
    // A bare fan is left as it is and then fails as a number. The view is a copy, so the caller's
    // text still has the prefix for the error.
    if (text.size() > 3 && SameNoCase(text.substr(0, 3), "fan"))
        text.remove_prefix(3);
    return NumberIn(text, 0, 255, fan);
}

BuiltBlock BuildFanTemperatures(uint32_t itemId, std::span<const std::string> words)
{
    BuiltBlock built;
    const ItemView temperature = FedTemperatureView(itemId);
    for (const std::string &word : words) {
        std::string_view fanText, valueText;
        if (!SplitAssignment(word, fanText, valueText))
            return Refuse(Quoted(word) + " is not FAN=TEMPERATURE (a fan number and degrees, 1=45C)");
        uint32_t fan = 0;
        if (!FanNumber(fanText, fan))
            return Refuse(Quoted(fanText) + " is not a fan number 0..255");
        const ParseResult parsed = ParseSetValue(temperature, valueText, false);
        if (!parsed.error.empty())
            return Refuse("fan " + std::to_string(fan) + ": " + parsed.error);
        AppendWord(built.bytes, fan);
        AppendWord(built.bytes, parsed.value);
    }
    // One word ends this list, not a pair: 1=45C makes three words, 12 bytes.
    AppendWord(built.bytes, kBlockEnd);
    return built;
}

// The words may come in any order, but the block starts with the fan and then has the sources in
// the order given. For that reason the required parts are checked after the loop.
BuiltBlock BuildFanSources(std::span<const std::string> words, const BlockContext &context)
{
    std::optional<uint32_t> fan;
    std::vector<uint32_t> sources;
    for (const std::string &word : words) {
        std::string_view key, value;
        if (!SplitAssignment(word, key, value))
            return Refuse(Quoted(word) + " is not key=value (keys: fan, source)");
        if (SameNoCase(key, "fan")) {
            uint32_t number = 0;
            if (fan)
                return Refuse("fan is given twice");
            if (!NumberIn(value, 0, 255, number))
                return Refuse("fan: " + Quoted(value) + " is not a fan number 0..255");
            fan = number;
        } else if (SameNoCase(key, "source")) {
            uint32_t id = 0;
            // A number is taken as an id without a lookup, so an item whose name reads as a number
            // cannot be given by name. Without a findItem function names are refused.
            if (!ParseNumber(value, id)) {
                const std::optional<uint32_t> found =
                    context.findItem ? context.findItem(value) : std::nullopt;
                if (!found)
                    return Refuse("source: " + Quoted(value) + " is neither an item id nor an item's name");
                id = *found;
            }
            // Checked for typed and looked-up ids alike, since the word would cut the list short
            // for its reader.
            if (id == kBlockEnd)
                return Refuse("source: 0xFFFFFFFF ends the list; it is not a source");
            sources.push_back(id);
        } else {
            return Refuse("no part is named " + Quoted(key) + " (keys: fan, source)");
        }
    }
    if (!fan)
        return Refuse("fan=N is required");
    if (sources.empty())
        return Refuse("at least one source=ITEM is required");
    // The fullest block has 17 words: the fan, 15 sources and the terminator.
    if (sources.size() > kMostSources)
        return Refuse("a fan's list holds at most " + std::to_string(kMostSources) + " sources, not " +
                      std::to_string(sources.size()));
    BuiltBlock built;
    AppendWord(built.bytes, *fan);
    for (uint32_t id : sources)
        AppendWord(built.bytes, id);
    AppendWord(built.bytes, kBlockEnd);
    return built;
}

} // namespace

// Null tells the caller that the id is in no layout row. The pointer goes into a constant table
// and stays valid while the program runs.
const BlockLayout *FindBlockLayout(uint32_t id)
{
    for (const BlockLayout &layout : kBlockLayouts) {
        if (layout.id == id)
            return &layout;
    }
    return nullptr;
}

bool GetTakesArguments(const BlockLayout &layout)
{
    return layout.kind == BlockKind::kFanSources;
}

BlockReading ReadBlock(const BlockLayout &layout, uint32_t itemId, std::span<const uint8_t> block,
                       uint32_t length)
{
    // Both limits count: length is what the item reports and may exceed the buffer. An 88-byte
    // buffer with a length of 100 is read up to 88.
    const std::span<const uint8_t> reported = block.first(std::min<size_t>(block.size(), length));
    switch (layout.kind) {
    case BlockKind::kDescribedPairs:
        return ReadDescribedPairs(itemId, reported);
    case BlockKind::kPresenceBytes:
        return ReadPresence(reported);
    case BlockKind::kFanSources:
        return ReadSources(reported);
    // No reader exists for these kinds: the result has neither parts nor an error.
    case BlockKind::kSwitchAndMode:
    case BlockKind::kFanTemperatures:
        break;
    }
    return {};
}

BuiltBlock BuildSetBlock(const BlockLayout &layout, uint32_t itemId, std::span<const std::string> words,
                         const BlockContext &context)
{
    switch (layout.kind) {
    case BlockKind::kDescribedPairs:
        return BuildDescribedPairs(words, context);
    case BlockKind::kSwitchAndMode:
        return BuildSwitchAndMode(words, layout.setBytes);
    case BlockKind::kFanTemperatures:
        return BuildFanTemperatures(itemId, words);
    case BlockKind::kFanSources:
        return BuildFanSources(words, context);
    case BlockKind::kPresenceBytes:
        break;
    }
    return Refuse("the item takes no block: set it with a single value");
}

// The bytes are a zeroed buffer for the answer; for a fan's list the fan goes in value, not in the
// bytes. fan=2 gives value 2 and 64 zero bytes.
BuiltBlock BuildGetRequest(const BlockLayout &layout, std::span<const std::string> words)
{
    BuiltBlock built;
    built.bytes.assign(layout.getBytes, 0);
    if (!GetTakesArguments(layout)) {
        if (!words.empty())
            return Refuse("the get of this item takes no key=value words");
        return built;
    }
    if (words.size() != 1)
        return Refuse("the get of this item takes one word: fan=N");
    std::string_view key, value;
    if (!SplitAssignment(words[0], key, value) || !SameNoCase(key, "fan"))
        return Refuse(Quoted(words[0]) + " is not fan=N");
    if (!NumberIn(value, 0, 255, built.value))
        return Refuse("fan: " + Quoted(value) + " is not a fan number 0..255");
    return built;
}

// These texts repeat the keys the builders accept and must change along with them.
std::string BlockSyntax(const BlockLayout &layout)
{
    switch (layout.kind) {
    case BlockKind::kDescribedPairs:
        return "offset=VOLTAGE target=VOLTAGE mode=N (any of them)";
    case BlockKind::kSwitchAndMode:
        return "switch=on|off [mode=dc|pwm]";
    case BlockKind::kFanTemperatures:
        return "FAN=TEMPERATURE ... (1=45C)";
    case BlockKind::kFanSources:
        return "fan=N source=ITEM ...";
    case BlockKind::kPresenceBytes:
        break;
    }
    return "a single value";
}

} // namespace itemhost
