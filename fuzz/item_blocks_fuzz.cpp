// The host tools' data blocks of block items: a get's block read back into
// parts, and a set's block built from "key=value" words, for every layout
// of the table, on blocks of any contents and length and words of any text.
// Round trips: the parts of a get's block, given back as words, build a
// set's block that holds the same words, and a built block, read back the
// way the item answers a get of it, gives the same parts.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "tools/item_format/item_blocks.h"
#include "tools/item_format/item_format.h"

namespace {

// The ids of the table's layouts, in the order the input picks them.
constexpr std::uint32_t kBlockItems[] = {0x030D0012, 0x030D0022, 0x030D0026, 0x030D0028,
                                         0x030E0019, 0x040D001D, 0x040D007D, 0x040D006D,
                                         0x040D005D, 0x04060022, 0x040D002B};

// Splits at newlines and keeps empty words, so "a\n\nb" gives "a", "" and "b". The loop also runs
// when start equals the size, which is why an empty text gives one empty word and a trailing
// newline adds one.
std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        words.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return words;
}

std::uint32_t WordAt(const std::vector<std::uint8_t> &bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

void AppendWord(std::vector<std::uint8_t> &bytes, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
}

// The (key, value) pairs of a built described-pairs block, checked to end
// in the terminator and a zero word.
std::vector<std::pair<std::uint32_t, std::uint32_t>> BuiltPairs(const std::vector<std::uint8_t> &bytes)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    FuzzCheck(bytes.size() % 8 == 0 && bytes.size() >= 8, "a built block of pairs is not whole pairs");
    for (std::size_t offset = 0; offset + 8 < bytes.size(); offset += 8)
        pairs.emplace_back(WordAt(bytes, offset), WordAt(bytes, offset + 4));
    FuzzCheck(WordAt(bytes, bytes.size() - 8) == itemhost::kBlockEnd && WordAt(bytes, bytes.size() - 4) == 0,
              "a built block of pairs does not end in its terminator");
    return pairs;
}

// A built block of pairs as the item answers a get of it: each pair with
// the descriptor of the part of that name in current, then the terminator.
std::vector<std::uint8_t> AnswerOfPairs(const std::vector<std::pair<std::uint32_t, std::uint32_t>> &pairs,
                                        const std::vector<itemhost::BlockPart> &current,
                                        const std::vector<std::string> &keys)
{
    std::vector<std::uint8_t> answer;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const auto part = std::find_if(current.begin(), current.end(),
                                       [&](const itemhost::BlockPart &p) { return p.key == keys[i]; });
        FuzzCheck(part != current.end() && part->view.has_value(), "a block built for a part the item did not describe");
        const itemhost::ItemView &view = *part->view;
        for (std::uint32_t word : {pairs[i].first, pairs[i].second, view.raw.flags, view.raw.defaultValue,
                                   view.raw.minimum, view.raw.step, view.raw.count})
            AppendWord(answer, word);
    }
    AppendWord(answer, itemhost::kBlockEnd);
    return answer;
}

// The key of a "key=value" word, lowered as the part names are.
std::string KeyOf(const std::string &word)
{
    std::string key = word.substr(0, word.find('='));
    for (char &c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// A set's block of pairs, read back: the parts named by its words in their
// order, each with the value the block holds shown as the item shows it.
void CheckPairsReadBack(const itemhost::BlockLayout &layout, std::uint32_t id, const itemhost::BuiltBlock &set,
                        const std::vector<std::string> &words, const std::vector<itemhost::BlockPart> &current)
{
    const auto pairs = BuiltPairs(set.bytes);
    FuzzCheck(pairs.size() == words.size(), "a built block holds another number of parts than its words");
    std::vector<std::string> keys;
    for (const std::string &word : words)
        keys.push_back(KeyOf(word));
    const std::vector<std::uint8_t> answer = AnswerOfPairs(pairs, current, keys);
    const itemhost::BlockReading back =
        itemhost::ReadBlock(layout, id, answer, static_cast<std::uint32_t>(answer.size()));
    FuzzCheck(back.error.empty() && back.parts.size() == pairs.size(), "a built block reads back otherwise");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        FuzzCheck(back.parts[i].key == keys[i], "a built block's part reads back under another key");
        FuzzCheck(back.parts[i].word == pairs[i].second, "a built block's part reads back as another word");
    }
}

// Whether the text a word is shown as reads back as a word shown alike:
// not a negative value that rounds to nothing ("-0", which reads back as
// 0), nor a word outside the item's domain.
bool ShownAsItself(const itemhost::ItemView &view, std::uint32_t word)
{
    const std::string shown = itemhost::FormatValue(view, word);
    const bool negativeZero = shown.starts_with("-0") && shown.find_first_of("123456789") == std::string::npos;
    return itemhost::ReadValue(view, word).valid && !negativeZero;
}

// The parts of a get's block of pairs, given back as "key=shown" words: a
// set's block of them holds each part's word, or one shown alike.
void CheckPairsGivenBack(const itemhost::BlockLayout &layout, std::uint32_t id,
                         const itemhost::BlockReading &reading, const itemhost::BlockContext &context)
{
    std::vector<std::string> words;
    for (const itemhost::BlockPart &part : reading.parts) {
        if (part.key.starts_with("key "))
            return; // a part no set can name
        for (const std::string &word : words) {
            if (KeyOf(word) == part.key)
                return; // a key given twice: the item's block, not a set's
        }
        words.push_back(part.key + "=" + part.text);
        // A mode in range is shown as its bare index: alone, it is always taken back.
        if (part.key == "mode" && part.word < part.view->raw.count) {
            const itemhost::BuiltBlock mode =
                itemhost::BuildSetBlock(layout, id, std::vector<std::string>{words.back()}, context);
            FuzzCheck(mode.error.empty() && BuiltPairs(mode.bytes).size() == 1 &&
                          BuiltPairs(mode.bytes)[0] == std::make_pair(std::uint32_t{2}, part.word),
                      "a part's shown mode is not taken back as its index");
        }
    }
    const itemhost::BuiltBlock set = itemhost::BuildSetBlock(layout, id, words, context);
    if (!set.error.empty())
        return;
    CheckPairsReadBack(layout, id, set, words, context.current);
    const auto pairs = BuiltPairs(set.bytes);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const itemhost::BlockPart &part = reading.parts[i];
        if (part.key == "mode")
            FuzzCheck(pairs[i].second == part.word, "a part's mode given back is another index");
        else if (ShownAsItself(*part.view, part.word))
            FuzzCheck(itemhost::FormatValue(*part.view, pairs[i].second) == part.text, "a part's value given back is another value");
    }
}

// A fan's source list read from a get's block, given back with a fan
// number: a set's block of the fan and the same sources, whose list reads
// back as the same parts.
void CheckSourcesGivenBack(const itemhost::BlockLayout &layout, std::uint32_t id, const itemhost::BlockReading &reading,
                           std::uint32_t fan, const itemhost::BlockContext &context)
{
    const itemhost::BuiltBlock get = itemhost::BuildGetRequest(layout, std::vector<std::string>{"fan=" + std::to_string(fan)});
    FuzzCheck(get.error.empty() && get.value == fan && get.bytes.size() == layout.getBytes,
              "a fan's get request is not that fan's");
    std::vector<std::string> words{"fan=" + std::to_string(fan)};
    for (const itemhost::BlockPart &part : reading.parts)
        words.push_back("source=" + part.text);
    const itemhost::BuiltBlock set = itemhost::BuildSetBlock(layout, id, words, context);
    if (reading.parts.empty() || reading.parts.size() > 15) {
        FuzzCheck(!set.error.empty(), "a fan's list of no sources or too many is built");
        return;
    }
    FuzzCheck(set.error.empty(), "a fan's list read back is refused when given back");
    FuzzCheck(set.bytes.size() == 4 * (reading.parts.size() + 2) && WordAt(set.bytes, 0) == fan &&
                  WordAt(set.bytes, set.bytes.size() - 4) == itemhost::kBlockEnd,
              "a fan's list is built without its fan or terminator");
    const std::vector<std::uint8_t> list(set.bytes.begin() + 4, set.bytes.end());
    const itemhost::BlockReading back = itemhost::ReadBlock(layout, id, list, static_cast<std::uint32_t>(list.size()));
    FuzzCheck(back.error.empty() && back.parts.size() == reading.parts.size(), "a fan's list reads back otherwise");
    for (std::size_t i = 0; i < back.parts.size(); ++i) {
        FuzzCheck(back.parts[i].key == reading.parts[i].key && back.parts[i].word == reading.parts[i].word &&
                      back.parts[i].text == reading.parts[i].text && back.parts[i].sourceId == reading.parts[i].sourceId,
                  "a fan's source reads back otherwise");
    }
}

// A built switch block given back as the words it means builds the same bytes.
void CheckSwitchGivenBack(const itemhost::BlockLayout &layout, std::uint32_t id, const itemhost::BuiltBlock &set,
                          const itemhost::BlockContext &context)
{
    FuzzCheck(set.bytes.size() == std::max<std::size_t>(layout.setBytes, 2) && set.bytes[0] <= 1 &&
                  (set.bytes[1] <= 1 || set.bytes[1] == 0xFF),
              "a switch block of another size or bytes");
    std::vector<std::string> words{set.bytes[0] == 1 ? "switch=on" : "switch=off"};
    if (set.bytes[1] != 0xFF)
        words.push_back(set.bytes[1] == 1 ? "mode=pwm" : "mode=dc");
    const itemhost::BuiltBlock again = itemhost::BuildSetBlock(layout, id, words, context);
    FuzzCheck(again.error.empty() && again.bytes == set.bytes, "a switch block given back builds other bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint32_t id = kBlockItems[input.Take<std::uint8_t>() % std::size(kBlockItems)];
    const itemhost::BlockLayout *layout = itemhost::FindBlockLayout(id);
    FuzzCheck(layout != nullptr, "an item of the table without a layout");
    const std::uint32_t reported = input.Take<std::uint16_t>();
    const auto blockBytes = input.Bytes(input.Take<std::uint8_t>());
    const std::vector<std::uint8_t> block(blockBytes.begin(), blockBytes.end());

    const itemhost::BlockReading reading = itemhost::ReadBlock(*layout, id, block, reported);
    itemhost::BlockContext context;
    context.current = reading.parts;
    context.findItem = [](std::string_view name) -> std::optional<std::uint32_t> {
        if (name.empty())
            return std::nullopt;
        return static_cast<std::uint32_t>(name.size()) | 0x04000000u;
    };
    const std::vector<std::string> words = Words(input.RestAsText());
    const itemhost::BuiltBlock set = itemhost::BuildSetBlock(*layout, id, words, context);
    (void)itemhost::BuildGetRequest(*layout, words);
    switch (layout->kind) {
    case itemhost::BlockKind::kDescribedPairs:
        if (reading.error.empty())
            CheckPairsGivenBack(*layout, id, reading, context);
        if (set.error.empty())
            CheckPairsReadBack(*layout, id, set, words, context.current);
        break;
    case itemhost::BlockKind::kFanSources:
        FuzzCheck(reading.error.empty(), "a fan's list is refused");
        CheckSourcesGivenBack(*layout, id, reading, reported & 0xFF, context);
        break;
    case itemhost::BlockKind::kSwitchAndMode:
        if (set.error.empty())
            CheckSwitchGivenBack(*layout, id, set, context);
        break;
    case itemhost::BlockKind::kPresenceBytes:
        FuzzCheck(reading.error.empty() == (std::min<std::size_t>(block.size(), reported) >= 4) &&
                      (!reading.error.empty() || reading.parts.size() == 4),
                  "a presence block read as another number of devices");
        FuzzCheck(!set.error.empty(), "a set block built for an item that takes none");
        break;
    case itemhost::BlockKind::kFanTemperatures:
        if (set.error.empty()) {
            FuzzCheck(set.bytes.size() == 8 * words.size() + 4 &&
                          WordAt(set.bytes, set.bytes.size() - 4) == itemhost::kBlockEnd,
                      "a block of fed temperatures is not its pairs and terminator");
            for (std::size_t offset = 0; offset + 4 < set.bytes.size(); offset += 8)
                FuzzCheck(WordAt(set.bytes, offset) <= 255 && WordAt(set.bytes, offset + 4) <= 255,
                          "a fed temperature pair out of its bytes");
        }
        break;
    }
    (void)itemhost::BlockSyntax(*layout);
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    for (std::uint8_t i = 0; i < std::size(kBlockItems); ++i) {
        const itemhost::BlockLayout *layout = itemhost::FindBlockLayout(kBlockItems[i]);
        std::vector<std::uint8_t> s{i};
        // A layout that is absent or has no get size still gets a seed, with a block of 16 bytes.
        const std::uint32_t bytes = layout && layout->getBytes ? layout->getBytes : 16;
        Put(s, static_cast<std::uint16_t>(bytes));
        s.push_back(static_cast<std::uint8_t>(bytes));
        // Fills the block with little-endian words that count up from 0, so 16 bytes hold 0, 1, 2
        // and 3.
        for (std::uint32_t b = 0; b < bytes; ++b)
            s.push_back(static_cast<std::uint8_t>(b % 4 == 0 ? b / 4 : 0));
        const std::string words = layout ? itemhost::BlockSyntax(*layout) : "";
        // The layout's own syntax text serves as the words, giving the fuzzer its key names to
        // start from.
        PutBytes(s, words);
        seeds.push_back({"layout-" + std::to_string(i), s});
    }
    return seeds;
}
