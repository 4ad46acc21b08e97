// The host tools' data blocks of block items: a get's block read back into
// parts, and a set's block built from "key=value" words, for every layout
// of the table, on blocks of any contents and length and words of any text.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "tools/item_format/item_blocks.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint32_t id = kBlockItems[input.Take<std::uint8_t>() % std::size(kBlockItems)];
    const itemhost::BlockLayout *layout = itemhost::FindBlockLayout(id);
    FuzzCheck(layout != nullptr, "an item of the table without a layout");
    // The reported size is read independently of the block's real length, so the reader meets
    // sizes both above and below the bytes it is given.
    const std::uint32_t reported = input.Take<std::uint16_t>();
    const auto blockBytes = input.Bytes(input.Take<std::uint8_t>());
    const std::vector<std::uint8_t> block(blockBytes.begin(), blockBytes.end());

    const itemhost::BlockReading reading = itemhost::ReadBlock(*layout, id, block, reported);
    itemhost::BlockContext context;
    // The parts just read from the get's block become the current values for building the set's
    // block, so odd contents reach the builder too.
    context.current = reading.parts;
    // Stands in for a real name lookup: an empty name is unknown, and any other gives an id from
    // its length, so "abc" becomes 0x04000003.
    context.findItem = [](std::string_view name) -> std::optional<std::uint32_t> {
        if (name.empty())
            return std::nullopt;
        return static_cast<std::uint32_t>(name.size()) | 0x04000000u;
    };
    const std::vector<std::string> words = Words(input.RestAsText());
    // The built block is not compared with anything; this call and the two after it are run only
    // to show that they survive the input.
    const itemhost::BuiltBlock set = itemhost::BuildSetBlock(*layout, id, words, context);
    (void)set;
    (void)itemhost::BuildGetRequest(*layout, words);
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
