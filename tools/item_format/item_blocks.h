// Items that exchange a data block with the host (ItemStatus data/length)
// instead of, or beside, the value word. One table keyed by item id says
// how each item's block is laid out; the functions here build a set's block
// from "key=value" words in the units shown elsewhere, and read a get's
// block back into named parts. Nothing here follows a pointer: blocks are
// byte spans, so every walk is bounded by the span and by the layout.
#ifndef TOOLS_ITEM_FORMAT_ITEM_BLOCKS_H
#define TOOLS_ITEM_FORMAT_ITEM_BLOCKS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/item_format/item_view.h"

namespace itemhost {

enum class BlockKind : uint8_t {
    // Set: (key, value) word pairs ended by a key of 0xFFFFFFFF; get: one
    // entry of seven words (key, value, flags, default, minimum, step, count)
    // per part, then a terminator word.
    kDescribedPairs,
    // Get: one byte per device, 1 present, 0 absent.
    kPresenceBytes,
    // Set: byte 0 the switch (1 on, 0 off), byte 1 the mode (0 DC, 1 PWM).
    kSwitchAndMode,
    // Set: (fan number, temperature in whole degrees) word pairs, ended by 0xFFFFFFFF.
    kFanTemperatures,
    // Set: the fan number, then source item ids, ended by 0xFFFFFFFF. Get:
    // the value word is the fan number; the block holds its source ids up to
    // a terminator word.
    kFanSources,
};

struct BlockLayout {
    uint32_t id;
    BlockKind kind;
    uint32_t getBytes; // room a get's block is given; 0: the get takes no block
    uint32_t setBytes; // a set's block is at least this long (the item may report that length)
};

// The layout of the item with that id, or null for an item of plain values.
const BlockLayout *FindBlockLayout(uint32_t id);

// Whether a get needs words after the item (the fan of a source list).
bool GetTakesArguments(const BlockLayout &layout);

// The 32-bit word that ends a list in every layout.
inline constexpr uint32_t kBlockEnd = 0xFFFFFFFFu;
// Lists are counted in an 8-bit number: no more words than this are read.
inline constexpr size_t kMostListWords = 255;

// One part of a get's block, as shown.
struct BlockPart {
    std::string key;                  // "offset", "pmic 0x48", "source 1"
    uint32_t word = 0;                // the part's raw word (an index where the part is a range)
    std::optional<ItemView> view;     // how the word reads, when it is a value in a unit
    std::string text;                 // the value as shown
    std::optional<uint32_t> sourceId; // a source list's entry: the item id it names
};

struct BlockReading {
    std::vector<BlockPart> parts;
    std::string error; // a block the layout does not allow (too short, no terminator)
};

// Reads a get's block: the first length bytes of block (length as the item
// reported it, at most block.size()).
BlockReading ReadBlock(const BlockLayout &layout, uint32_t itemId, std::span<const uint8_t> block,
                       uint32_t length);

// What building a set's (or an argument-taking get's) block can look up:
// the parts as a get reads them now (for ranges and their units), and item
// ids by name (for source lists).
struct BlockContext {
    std::vector<BlockPart> current;
    std::function<std::optional<uint32_t>(std::string_view)> findItem;
};

struct BuiltBlock {
    std::vector<uint8_t> bytes;
    uint32_t value = 0; // the value word to send with it (a get's fan number)
    std::string error;  // empty on success
};

// A set's block from "key=value" words. Keys and values are matched
// without case; values are in the part's unit ("-50mV", "1.2V", "45C").
BuiltBlock BuildSetBlock(const BlockLayout &layout, uint32_t itemId, std::span<const std::string> words,
                         const BlockContext &context);

// An argument-taking get's value word and block ("fan=2").
BuiltBlock BuildGetRequest(const BlockLayout &layout, std::span<const std::string> words);

// What a set accepts, for the help and for errors: "offset=VALUE target=VALUE mode=VALUE".
std::string BlockSyntax(const BlockLayout &layout);

} // namespace itemhost

#endif
