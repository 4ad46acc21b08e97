// The secure-flash service's capsule load, taken piece by piece: for a
// capsule with bytes changed in its header or image, cut short or run past
// its end, loaded in chunks of any size after any abandoned load, the
// load's verdict, header and image digest must be what the whole-capsule
// check makes of the same bytes.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "capsule/capsule_format.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"

namespace {

constexpr std::uint32_t kPastTheEnd = 64; // bytes a load may bring beyond the capsule

// A valid capsule, made once, with room for bytes past its end; each input
// changes a few bytes and puts them back.
std::vector<std::uint8_t> &Capsule()
{
    static std::vector<std::uint8_t> capsule = [] {
        std::vector<std::uint8_t> image(capsule::kImageSize);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 131 >> 7);
        std::vector<std::uint8_t> made = capsule::MakeCapsule(image);
        made.resize(made.size() + kPastTheEnd, 0xA5);
        return made;
    }();
    return capsule;
}

struct Change {
    std::uint32_t offset;
    std::uint8_t was;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    std::vector<std::uint8_t> &capsule = Capsule();

    // Changed bytes: mostly in the header, where every check looks.
    std::vector<Change> changes;
    const unsigned changeCount = input.Take<std::uint8_t>() % 5;
    for (unsigned i = 0; i < changeCount; ++i) {
        const auto where = input.Take<std::uint32_t>();
        const std::uint32_t offset = (where & 1) ? (where >> 1) % capsule::kCapsuleSize
                                                 : (where >> 1) % capsule::kHeaderSize;
        changes.push_back({offset, capsule[offset]});
        capsule[offset] ^= static_cast<std::uint8_t>(input.Take<std::uint8_t>() | 1);
    }

    // How much is loaded: the capsule, short of it, or past its end.
    const auto lengthKind = input.Take<std::uint8_t>() % 4;
    const auto lengthPart = input.Take<std::uint32_t>();
    std::size_t length = capsule::kCapsuleSize;
    if (lengthKind == 1)
        length = lengthPart % capsule::kCapsuleSize;
    else if (lengthKind == 2)
        length = capsule::kCapsuleSize + lengthPart % (kPastTheEnd + 1);

    capsule::CapsuleLoad load;
    // An abandoned load first, of the input's own bytes, in one piece or two.
    if (input.Take<std::uint8_t>() & 1) {
        const auto abandoned = input.Bytes(input.Take<std::uint8_t>());
        load.Append(abandoned.first(abandoned.size() / 2));
        load.Append(abandoned.subspan(abandoned.size() / 2));
        load.Restart();
    }
    // The load in chunks: a few of the sizes the input gives, then the rest
    // in pieces of the last size (at least 4 KiB, so a whole load stays cheap).
    std::size_t loaded = 0;
    std::uint32_t chunk = 0x20000;
    for (unsigned i = 0; i < 8 && loaded < length; ++i) {
        chunk = input.Take<std::uint32_t>() % 0x40000;
        const std::size_t count = std::min<std::size_t>(chunk, length - loaded);
        load.Append(std::span<const std::uint8_t>(capsule.data() + loaded, count));
        loaded += count;
    }
    chunk = std::max<std::uint32_t>(chunk, 0x1000);
    while (loaded < length) {
        const std::size_t count = std::min<std::size_t>(chunk, length - loaded);
        load.Append(std::span<const std::uint8_t>(capsule.data() + loaded, count));
        loaded += count;
    }

    FuzzCheck(load.Size() == length, "the load counts other bytes than it was given");
    const auto header = load.Header();
    FuzzCheck(header.size() == std::min<std::size_t>(length, capsule::kHeaderSize) &&
                  std::equal(header.begin(), header.end(), capsule.begin()),
              "the load keeps another header than it was given");
    FuzzCheck((load.ImageDigest() != nullptr) == (length >= capsule::kCapsuleSize),
              "the image digest is there before the image, or missing after it");
    // The verdict on all of it, and on a first part of it.
    const std::size_t judged = (input.Take<std::uint8_t>() & 1) ? length : input.Take<std::uint32_t>() % (length + 1);
    const auto whole = capsule::Verify(std::span<const std::uint8_t>(capsule.data(), judged));
    FuzzCheck(load.Verify(judged) == whole, "the load's verdict differs from the whole capsule's");

    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        capsule[it->offset] = it->was;
    return 0;
}

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    const auto seed = [&](const char *name, auto build) {
        std::vector<std::uint8_t> bytes;
        build(bytes);
        seeds.push_back({name, bytes});
    };
    // Whole, unchanged, in 128 KiB chunks: the firmware's usual load.
    seed("whole", [](auto &b) {
        Put<std::uint8_t>(b, 0), Put<std::uint8_t>(b, 0), Put<std::uint32_t>(b, 0), Put<std::uint8_t>(b, 0);
        Put<std::uint32_t>(b, 0x20000), Put<std::uint8_t>(b, 1);
    });
    // One image byte changed: tampered.
    seed("image byte", [](auto &b) {
        Put<std::uint8_t>(b, 1), Put<std::uint32_t>(b, 2 * 0x123457 + 1), Put<std::uint8_t>(b, 0x40);
        Put<std::uint8_t>(b, 0), Put<std::uint32_t>(b, 0), Put<std::uint8_t>(b, 0), Put<std::uint32_t>(b, 0x20000);
        Put<std::uint8_t>(b, 1);
    });
    // The capsule size field changed, loaded after an abandoned load, in odd chunks.
    seed("size field", [](auto &b) {
        Put<std::uint8_t>(b, 1), Put<std::uint32_t>(b, 2 * 24), Put<std::uint8_t>(b, 0x01);
        Put<std::uint8_t>(b, 0), Put<std::uint32_t>(b, 0), Put<std::uint8_t>(b, 1), Put<std::uint8_t>(b, 8);
        PutBytes(b, "abcdefgh");
        for (std::uint32_t size : {1u, 4095u, 2u, 0x1000u, 77u})
            Put<std::uint32_t>(b, size);
    });
    // Short by one byte, and past the end by 64.
    seed("short", [](auto &b) {
        Put<std::uint8_t>(b, 0), Put<std::uint8_t>(b, 1), Put<std::uint32_t>(b, capsule::kCapsuleSize - 1);
        Put<std::uint8_t>(b, 0), Put<std::uint32_t>(b, 0x20000), Put<std::uint8_t>(b, 1);
    });
    seed("past the end", [](auto &b) {
        Put<std::uint8_t>(b, 0), Put<std::uint8_t>(b, 2), Put<std::uint32_t>(b, 64);
        Put<std::uint8_t>(b, 0), Put<std::uint32_t>(b, 0x20000), Put<std::uint8_t>(b, 0), Put<std::uint32_t>(b, 0x1800fff);
    });
    return seeds;
}
