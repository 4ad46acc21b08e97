// The update library's walkers of flash contents on buffers of exactly the
// input's size: the tag-block search, the "BSA_" carry-over and the "SICF"
// record walk and merge (with a scratch buffer of its own, and with one of
// physical memory, which must be released).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "romwriter/bsa_carry_over.h"
#include "romwriter/image_checks.h"
#include "romwriter/sicf_merge.h"
#include "sim/core/board.h"

namespace {

// Runs one of four flash walkers on each input and checks the result; the seeds at the end build
// inputs in the same layout. The first byte selects the walker and the rest becomes its buffers,
// copied into vectors of exactly that size. The merge walkers split the rest into two equal
// halves, installed contents first and then the image, and keep a copy of the image to prove that
// a refused merge wrote nothing.
enum : std::uint8_t { kTagBlock, kBsaBlock, kSicfArea, kSicfAreaInPhysicalScratch, kWalkerCount };

std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Both forms of the merge share the same checks and differ only in where the scratch buffer comes
// from. The size is taken before the first read, because each read shrinks what is left; with an
// odd count the last byte goes unused.
void Sicf(FuzzInput &input, bool physicalScratch)
{
    // Two areas of one size: the installed one, then the image's.
    const std::size_t size = input.Left() / 2;
    const std::vector<std::uint8_t> installed = Copy(input.Bytes(size));
    std::vector<std::uint8_t> image = Copy(input.Bytes(size));
    const std::vector<std::uint8_t> before = image;
    const auto n = static_cast<std::uint32_t>(size);

    const std::int32_t record = FindSicfRecord(image.data(), n);
    // A negative result means no record. Otherwise the 8 bytes of signature and length must fit:
    // in an area of 64 bytes, offset 56 passes and 57 fails.
    FuzzCheck(record < 0 || std::uint32_t(record) + 8 <= n, "the record found does not lie in the area");

    bool merged = false;
    if (physicalScratch) {
        sim::Board &board = sim::Board::Instance();
        merged = MergeSicfAreaInPhysicalScratch(installed.data(), image.data(), n);
        FuzzCheck(board.Accounting().Clean(), "the scratch buffer was left allocated or mapped");
        // The board is one shared instance, so its log is emptied here to keep entries from piling
        // up over later inputs.
        board.Log().Clear();
    } else {
        std::vector<std::uint8_t> scratch(size);
        merged = MergeSicfArea(installed.data(), image.data(), scratch.data(), n);
    }
    FuzzCheck(merged || image == before, "a merge that did not apply changed the image");
    // The first 8 bytes are compared only after a merge, since a refused area may be shorter than
    // that.
    if (merged)
        FuzzCheck(std::equal(installed.begin(), installed.begin() + 8, image.begin()),
                  "the merged area does not keep the installed header");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    // An empty input reads as 0 and so runs the tag search on an empty window. Larger bytes wrap,
    // so 5 selects the carry-over.
    switch (input.Take<std::uint8_t>() % kWalkerCount) {
    case kTagBlock: {
        const std::vector<std::uint8_t> window = Copy(input.Rest());
        const std::uint8_t *tag = FindTagBlock(window.data(), static_cast<std::uint32_t>(window.size()));
        // The whole 9-byte tag must lie inside the window, so a match cut off at the end counts as
        // a failure.
        FuzzCheck(tag == nullptr || (tag >= window.data() && tag + 9 <= window.data() + window.size()),
                  "the tag block found does not lie in the window");
        break;
    }
    case kBsaBlock: {
        const std::size_t half = input.Left() / 2;
        const std::vector<std::uint8_t> installed = Copy(input.Bytes(half));
        std::vector<std::uint8_t> image = Copy(input.Bytes(half));
        const std::vector<std::uint8_t> before = image;
        const bool carried = CarryBsaBlock(installed.data(), image.data(), static_cast<std::uint32_t>(half));
        FuzzCheck(carried || image == before, "a carry-over that did not apply changed the image");
        break;
    }
    case kSicfArea:
        Sicf(input, false);
        break;
    case kSicfAreaInPhysicalScratch:
        Sicf(input, true);
        break;
    }
    return 0;
}

namespace {

void Record(std::vector<std::uint8_t> &out, std::string_view signature, std::uint32_t length,
            std::uint8_t fill)
{
    PutBytes(out, signature);
    Put(out, length);
    // The length field keeps the unpadded value while the contents are filled up to a multiple of
    // four: length 6 takes 8 bytes, 0x2E takes 48.
    out.insert(out.end(), (length + 3) & ~3u, fill);
}

std::vector<std::uint8_t> SicfArea(bool withSicf, std::uint8_t key)
{
    std::vector<std::uint8_t> area;
    PutBytes(area, "SICFAREA");
    if (withSicf)
        Record(area, "SICF", 0x2E, 0x31);
    // With the first record present this one starts at offset 64, after the 8-byte area signature
    // and 8 + 48 bytes of record. It ends at 80, where the closing word follows.
    Record(area, "KEY0", 6, key);
    Put<std::uint32_t>(area, 0xFFFFFFFF);
    area.resize(256, 0xFF);
    return area;
}

} // namespace

std::vector<FuzzSeed> FuzzSeeds()
{
    std::vector<FuzzSeed> seeds;
    {
        std::vector<std::uint8_t> s{kTagBlock};
        s.insert(s.end(), 40, 0xFF);
        PutBytes(s, "$BOOTEFI$");
        s.insert(s.end(), 120, 0);
        seeds.push_back({"tag-block", s});
        std::vector<std::uint8_t> end{kTagBlock};
        // The closing "$" is missing, so the window ends one byte before the tag would be
        // complete.
        PutBytes(end, "xx$BOOTEFI");
        seeds.push_back({"tag-block-cut", end});
    }
    {
        std::vector<std::uint8_t> s{kBsaBlock};
        std::vector<std::uint8_t> installed(64, 0xFF), image(64, 0xFF);
        const std::uint8_t block[] = {'B', 'S', 'A', '_', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
        std::copy(std::begin(block), std::end(block), installed.begin() + 8);
        // The image gets only the signature and length word, at another offset than in the
        // installed half, so the two blocks differ in both place and contents.
        std::copy(std::begin(block), std::begin(block) + 8, image.begin() + 40);
        s.insert(s.end(), installed.begin(), installed.end());
        s.insert(s.end(), image.begin(), image.end());
        seeds.push_back({"bsa-block", s});
    }
    for (const std::uint8_t walker : {kSicfArea, kSicfAreaInPhysicalScratch}) {
        std::vector<std::uint8_t> s{walker};
        // The two areas differ only in the fill of their "KEY0" record, which makes it visible
        // whose record a merge kept.
        const auto installed = SicfArea(true, 0x11), image = SicfArea(true, 0x22);
        s.insert(s.end(), installed.begin(), installed.end());
        s.insert(s.end(), image.begin(), image.end());
        seeds.push_back({walker == kSicfArea ? "sicf-area" : "sicf-area-physical", s});
    }
    return seeds;
}
