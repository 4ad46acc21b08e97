// The plug-in's view of a host data block on blocks of every length: the
// host's buffer is exactly as long as its length word says, so any access
// past it is caught; the item's own block size, the offsets and indexes
// read and written, the list and pair walks and the replies come from the
// input.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "items/framework/host_block.h"

namespace {

enum : std::uint8_t { kReadByte, kWriteByte, kReadWord, kWriteWord, kList, kPairs, kReply, kOperationCount };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint32_t blockSize = input.Take<std::uint16_t>();
    const std::uint16_t length = input.Take<std::uint16_t>() % 512;
    const bool null = (input.Take<std::uint8_t>() & 1) != 0;
    const auto contents = input.Bytes(length);
    std::vector<std::uint8_t> bytes(contents.begin(), contents.end());
    bytes.resize(length);
    // The host's record: data is a 32-bit word in the plug-in's width.
    ItemStatus status{};
    status.length = length;
    status.data = null || bytes.empty()
                      ? 0
                      : static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(bytes.data()));
    HostBlock block(&status, blockSize);
    FuzzCheck(block.Size() <= length && block.Size() <= blockSize, "the view is larger than the block");

    while (!input.Empty()) {
        const std::uint8_t operation = input.Take<std::uint8_t>() % kOperationCount;
        const std::uint32_t where = input.Take<std::uint32_t>();
        std::uint8_t byte = 0;
        std::uint32_t word = 0;
        switch (operation) {
        case kReadByte:
            FuzzCheck(block.ReadByte(where, &byte) == (where < block.Size()), "a byte read past the view");
            break;
        case kWriteByte:
            FuzzCheck(block.WriteByte(where, 0x5A) == (where < block.Size()), "a byte written past the view");
            break;
        case kReadWord:
            FuzzCheck(block.ReadWord(where, &word) == (where < block.WordCount()),
                      "a word read past the view");
            break;
        case kWriteWord:
            FuzzCheck(block.WriteWord(where, where) == (where < block.WordCount()),
                      "a word written past the view");
            break;
        case kList:
            FuzzCheck(block.ListLength(where) <= block.WordCount(), "a list longer than the view");
            break;
        case kPairs: {
            auto walk = block.Pairs();
            KeyValue pair{};
            std::uint32_t pairs = 0;
            while (walk.Next(&pair))
                ++pairs;
            FuzzCheck(pairs <= block.WordCount() / 2, "more pairs than the view holds");
            break;
        }
        case kReply: {
            const std::uint32_t count = where % 600;
            const std::vector<std::uint8_t> reply(count, 0xA5);
            const std::uint32_t before = status.length;
            block.Reply(reply.data(), count);
            if (count <= block.Size()) {
                FuzzCheck(status.result == ITEM_RESULT_OK && status.length == count,
                          "a reply that fits failed");
            } else {
                FuzzCheck(status.result == ITEM_RESULT_BUFFER_TOO_SMALL && status.length == before,
                          "a reply that does not fit was not refused");
            }
            break;
        }
        }
    }
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    auto block = [](std::uint16_t blockSize, std::uint16_t length, std::vector<std::uint8_t> contents) {
        std::vector<std::uint8_t> s;
        Put(s, blockSize);
        Put(s, length);
        s.push_back(0);
        contents.resize(length, 0xFF);
        s.insert(s.end(), contents.begin(), contents.end());
        return s;
    };
    // Key/value pairs ended by a terminator, in a block longer than the item's.
    auto pairs = block(16, 24, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    for (std::uint8_t op : {kPairs, kList, kReadWord, kWriteWord, kReply}) {
        pairs.push_back(op);
        Put<std::uint32_t>(pairs, 3);
    }
    seeds.push_back({"pairs", pairs});
    // A length that is no whole number of words, and a reply that just fits.
    auto odd = block(88, 7, {});
    for (std::uint8_t op : {kReadByte, kWriteByte, kReadWord, kReply}) {
        odd.push_back(op);
        Put<std::uint32_t>(odd, 6);
    }
    seeds.push_back({"odd-length", odd});
    return seeds;
}
