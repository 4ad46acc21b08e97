#include "sim/devices/flash/default_image.h"
#include "sim/core/large_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifndef _WIN32
#include <sys/mman.h>
#endif
#include <array>
#include <span>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// Where the compiler can build code for AVX2 and pick it at run time.
#if (defined(__i386__) || defined(__x86_64__)) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define SIM_PATTERN_AVX2 1
#include <immintrin.h>
#endif

#include "sim/core/guid.h"

namespace sim {

const FirmwareVolume kFirmwareVolumes[5] = {
    {0x800000, FlashLayout::kNvramSize, true}, // NVRAM (both 0x30000 halves)
    {0xA90000, 0x40000, false},                // board data with the "BSA_" block
    {0xAD0000, 0x9F0000, false},               // main firmware
    {0x14D0000, 0xC0000, false},               // recovery
    {0x1700000, 0x100000, false},              // boot block, the tag block near its end
};

namespace {

// PI firmware-volume header fields.
constexpr std::size_t kFvLengthField = 32;
constexpr std::size_t kFvAttributesField = 44;
constexpr std::size_t kFvHeaderLengthField = 48;
constexpr std::size_t kFvChecksumField = 50;
constexpr std::size_t kFvRevisionField = 55;
constexpr std::size_t kFvBlockMapField = 56;
constexpr std::uint16_t kFvHeaderLength = 72;
constexpr std::uint32_t kFvAttributes = 0x0004FEFF;

constexpr std::string_view kFileSystemGuid = "8C8CE578-8A3D-4F1C-9935-896185C32DD3";
constexpr std::string_view kNvDataGuid = "FFF12B8D-7696-4C8B-A985-2747075B4F50";

// Tag block fields.
constexpr std::string_view kTagText = "$BOOTEFI$";
constexpr std::size_t kTagRefusal = 11;
constexpr std::size_t kTagModel = 14;
constexpr std::size_t kTagCustomer = 74;
constexpr std::size_t kTagProject = 106;
constexpr std::size_t kTagSize = 0x100;

// n steps x -> a x + c of a linear congruential sequence as one: x -> A x + C.
constexpr std::uint32_t StepsMultiplier(std::uint32_t a, std::size_t n)
{
    std::uint32_t m = 1;
    for (std::size_t k = 0; k < n; ++k) {
        m *= a;
    }
    return m;
}
constexpr std::uint32_t StepsIncrement(std::uint32_t a, std::uint32_t c, std::size_t n)
{
    std::uint32_t sum = 0, power = 1;
    for (std::size_t k = 0; k < n; ++k) {
        sum += power;
        power *= a;
    }
    return c * sum;
}

// The image, or the part [lo, hi) of it: every operation writes only what
// falls inside, so a block of the image costs what the block holds.
class Image {
public:
    // Writes into bytes, which holds [lo, lo + bytes.size()), erased (0xFF).
    Image(std::size_t lo, std::span<std::uint8_t> bytes) : lo_(lo), hi_(lo + bytes.size()), bytes_(bytes) {}

    void Put(std::size_t at, std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i) {
            Set(at + static_cast<std::size_t>(i), static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    void PutText(std::size_t at, std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            Set(at + i, static_cast<std::uint8_t>(text[i]));
        }
    }
    void Fill(std::size_t at, std::size_t length, std::uint8_t value)
    {
        const std::size_t from = std::max(at, lo_), to = std::min(at + length, hi_);
        if (from < to) {
            std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(from - lo_),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(to - lo_), value);
        }
    }
    // Code-like contents that differ from block to block: a linear
    // congruential sequence seeded by the offset (entered where the part
    // begins by the sequence's jump ahead).
    void Pattern(std::size_t at, std::size_t length)
    {
        const std::size_t from = std::max(at, lo_), to = std::min(at + length, hi_);
        if (from >= to) {
            return;
        }
        const std::uint32_t seed = static_cast<std::uint32_t>(at) * 2654435761u + 1;
        std::uint8_t *out = bytes_.data() + (from - lo_);
        const std::size_t count = to - from;
        // kLanes bytes in step, lane j holding the state j steps after the
        // first: each byte is the top byte of its own step of the sequence.
        alignas(16) std::uint32_t lanes[kLanes];
        for (std::size_t j = 0; j < kLanes; ++j) {
            lanes[j] = Advance(seed, from - at + 1 + j);
        }
        std::size_t i = 0;
#ifdef SIM_PATTERN_AVX2
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2 && count >= kWideLanes) {
            i = PatternWide(seed, from - at, out, count);
            for (std::size_t j = 0; j < kLanes; ++j) {
                lanes[j] = Advance(seed, from - at + i + 1 + j);
            }
        }
#endif
#ifdef __SSE2__
        i += PatternBlocks(lanes, out + i, count - i);
#else
        for (; i + kLanes <= count; i += kLanes) {
            for (std::size_t j = 0; j < kLanes; ++j) {
                out[i + j] = static_cast<std::uint8_t>(lanes[j] >> 24);
                lanes[j] = lanes[j] * kLaneMultiplier + kLaneIncrement;
            }
        }
#endif
        for (std::size_t j = 0; i < count; ++i, ++j) {
            out[i] = static_cast<std::uint8_t>(lanes[j] >> 24);
        }
    }

    void Volume(const FirmwareVolume &volume)
    {
        const std::size_t at = volume.offset;
        if (at < lo_ || at + kFvHeaderLength > hi_) {
            return; // the header lies in another part (headers start on a block)
        }
        Fill(at, kFvHeaderLength, 0);
        const Guid guid = Guid::Of(volume.nvram ? kNvDataGuid : kFileSystemGuid);
        for (std::size_t i = 0; i < guid.bytes.size(); ++i) {
            Set(at + 16 + i, guid.bytes[i]);
        }
        Put(at + kFvLengthField, volume.length, 8);
        PutText(at + FlashLayout::kVolumeSignatureOffset, "_FVH");
        Put(at + kFvAttributesField, kFvAttributes, 4);
        Put(at + kFvHeaderLengthField, kFvHeaderLength, 2);
        Put(at + kFvRevisionField, 2, 1);
        Put(at + kFvBlockMapField, volume.length / 0x1000, 4);
        Put(at + kFvBlockMapField + 4, 0x1000, 4);
        // The 16-bit words of the header sum to 0.
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < kFvHeaderLength; i += 2) {
            sum = static_cast<std::uint16_t>(sum + (bytes_[at - lo_ + i] | bytes_[at - lo_ + i + 1] << 8));
        }
        Put(at + kFvChecksumField, static_cast<std::uint16_t>(0x10000 - sum), 2);
    }

private:
    static constexpr std::uint32_t kMultiplier = 1664525u;
    static constexpr std::uint32_t kIncrement = 1013904223u;
    static constexpr std::size_t kLanes = 16;
    // kLanes steps of the sequence as one: x -> a^n x + c (a^(n-1) + ... + a + 1).
    static constexpr std::uint32_t kLaneMultiplier = StepsMultiplier(kMultiplier, kLanes);
    static constexpr std::uint32_t kLaneIncrement = StepsIncrement(kMultiplier, kIncrement, kLanes);

#ifdef SIM_PATTERN_AVX2
    static constexpr std::size_t kWideLanes = 64;
    // The whole groups of 64 bytes of count, eight lanes to a register, out[k]
    // being the top byte of the state steps + k + 1 steps after seed; returns
    // how many bytes it wrote.
    __attribute__((target("avx2"))) static std::size_t PatternWide(std::uint32_t seed, std::size_t steps,
                                                                   std::uint8_t *out, std::size_t count)
    {
        alignas(32) std::uint32_t start[kWideLanes];
        for (std::size_t j = 0; j < kWideLanes; ++j) {
            start[j] = Advance(seed, steps + 1 + j);
        }
        __m256i v[8];
        for (int r = 0; r < 8; ++r) {
            v[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(start + 8 * r));
        }
        const __m256i multiplier =
            _mm256_set1_epi32(static_cast<int>(StepsMultiplier(kMultiplier, kWideLanes)));
        const __m256i increment =
            _mm256_set1_epi32(static_cast<int>(StepsIncrement(kMultiplier, kIncrement, kWideLanes)));
        std::size_t i = 0;
        for (; i + kWideLanes <= count; i += kWideLanes) {
            StoreWide(v, out + i);
            StoreWide(v + 4, out + i + 32);
            for (__m256i &lane : v) {
                lane = _mm256_add_epi32(_mm256_mullo_epi32(lane, multiplier), increment);
            }
        }
        return i;
    }
    // The top bytes of four registers' lanes, in order, at out (32 bytes):
    // the packs work within 128-bit lanes, the permutes put the bytes back in order.
    __attribute__((target("avx2"))) static void StoreWide(const __m256i *four, std::uint8_t *out)
    {
        const __m256i low = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srli_epi32(four[0], 24), _mm256_srli_epi32(four[1], 24)), 0xD8);
        const __m256i high = _mm256_permute4x64_epi64(
            _mm256_packs_epi32(_mm256_srli_epi32(four[2], 24), _mm256_srli_epi32(four[3], 24)), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8));
    }
#endif

#ifdef __SSE2__
    // The whole groups of kLanes bytes of count, four lanes to a register;
    // returns how many bytes it wrote, lanes left at the next group's states.
    static std::size_t PatternBlocks(std::uint32_t (&lanes)[kLanes], std::uint8_t *out, std::size_t count)
    {
        static_assert(kLanes == 16);
        __m128i v[4];
        for (int r = 0; r < 4; ++r) {
            v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lanes + 4 * r));
        }
        const __m128i multiplier = _mm_set1_epi32(static_cast<int>(kLaneMultiplier));
        const __m128i increment = _mm_set1_epi32(static_cast<int>(kLaneIncrement));
        std::size_t i = 0;
        for (; i + kLanes <= count; i += kLanes) {
            const __m128i low = _mm_packs_epi32(_mm_srli_epi32(v[0], 24), _mm_srli_epi32(v[1], 24));
            const __m128i high = _mm_packs_epi32(_mm_srli_epi32(v[2], 24), _mm_srli_epi32(v[3], 24));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(low, high));
            for (__m128i &lane : v) {
                lane = _mm_add_epi32(MultiplyLow(lane, multiplier), increment);
            }
        }
        for (int r = 0; r < 4; ++r) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(lanes + 4 * r), v[r]);
        }
        return i;
    }
    // The low 32 bits of each lane's product (SSE2 multiplies two lanes of four at a time).
    static __m128i MultiplyLow(__m128i a, __m128i b)
    {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
#endif

    // The sequence's state after steps more steps (composition of the step
    // x -> a x + c with itself, by squaring).
    static std::uint32_t Advance(std::uint32_t state, std::size_t steps)
    {
        std::uint32_t a = kMultiplier, c = kIncrement; // the step, raised to 2^k
        std::uint32_t ta = 1, tc = 0;                  // the steps taken so far
        for (; steps != 0; steps >>= 1) {
            if (steps & 1) {
                ta = a * ta;
                tc = a * tc + c;
            }
            c = a * c + c;
            a = a * a;
        }
        return ta * state + tc;
    }

    void Set(std::size_t at, std::uint8_t value)
    {
        if (at >= lo_ && at < hi_) {
            bytes_[at - lo_] = value;
        }
    }

    std::size_t lo_, hi_;
    std::span<std::uint8_t> bytes_;
};

// One "SICF" area record: signature, length, data padded to 4 with 0xFF.
std::size_t PutRecord(Image &image, std::size_t at, std::string_view signature, std::size_t length,
                      std::uint8_t seed)
{
    image.PutText(at, signature);
    image.Put(at + 4, length, 4);
    for (std::size_t i = 0; i < length; ++i) {
        image.Put(at + 8 + i, static_cast<std::uint8_t>(seed + 7 * i), 1);
    }
    return at + 8 + (length + 3) / 4 * 4;
}

// The parts of the image over erased bytes [offset, offset + out.size()).
void ComposeDefaultImage(const FlashImageConfig &config, std::uint32_t offset, std::span<std::uint8_t> out);

} // namespace

std::vector<std::uint8_t> BuildDefaultFlashImage(const FlashImageConfig &config)
{
    return BuildDefaultFlashPart(config, 0, FlashLayout::kSize);
}

std::vector<std::uint8_t> BuildDefaultFlashPart(const FlashImageConfig &config, std::uint32_t offset,
                                                std::uint32_t length)
{
    // The whole image in large pages where the system offers them: a fault
    // per 2 MiB rather than per 4 KiB.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(length);
    AdviseLargePages(bytes.data(), length);
    bytes.assign(length, 0xFF);
    ComposeDefaultImage(config, offset, bytes);
    return bytes;
}

void FillDefaultFlashPart(const FlashImageConfig &config, std::uint32_t offset, std::span<std::uint8_t> out)
{
    std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
    ComposeDefaultImage(config, offset, out);
}

namespace {

void ComposeDefaultImage(const FlashImageConfig &config, std::uint32_t offset, std::span<std::uint8_t> out)
{
    Image image(offset, out);
    // Contents before headers, so that the headers stand over them.
    image.Pattern(0x890000, 0x180000);  // firmware code in front of the main volume
    image.Pattern(0xAE0000, 0x600000);  // main volume
    image.Pattern(0x14C0000, 0x8000);   // microcode
    image.Pattern(0x14E0000, 0x80000);  // recovery volume
    image.Pattern(0x1590000, 0x120000); // platform data
    image.Pattern(0x1710000, 0xD0000);  // boot block
    image.Pattern(0x17FFF00, 0xF0);     // reset vector area
    for (const auto &volume : kFirmwareVolumes) {
        if (std::find(config.omitVolumes.begin(), config.omitVolumes.end(), volume.offset) ==
            config.omitVolumes.end()) {
            image.Volume(volume);
        }
    }

    // The variable store in the NVRAM volume: its header and a few variables' worth of bytes.
    image.PutText(FlashLayout::kNvram + kFvHeaderLength, "$VSS");
    image.Put(FlashLayout::kNvram + kFvHeaderLength + 4, 0x30000 - kFvHeaderLength, 4);
    image.Pattern(FlashLayout::kNvram + kFvHeaderLength + 16, 0x2000);

    // The "SICF" area: header, the "SICF" record, a key record, the end marker (erased).
    image.PutText(FlashLayout::kSicfArea, "$SIA");
    image.Put(FlashLayout::kSicfArea + 4, 1, 4);
    std::size_t at = FlashLayout::kSicfArea + 8;
    if (config.sicfRecord) {
        at = PutRecord(image, at, "SICF", 0x2E, 0x31);
    }
    PutRecord(image, at, "OEMK", 0x15, 0x52);

    if (config.bsaBlock) {
        image.PutText(FlashLayout::kBsaBlock, "BSA_");
        image.Put(FlashLayout::kBsaBlock + 4, FlashLayout::kBsaDataSize, 4);
        image.Pattern(FlashLayout::kBsaBlock + 8, FlashLayout::kBsaDataSize);
    }

    if (config.tagBlock) {
        const std::size_t tag = FlashLayout::kTagBlock;
        image.Fill(tag, kTagSize, 0);
        image.PutText(tag, kTagText);
        image.Put(tag + 9, 0x0201, 2); // tag block version
        image.Put(tag + kTagRefusal, config.refusal, 1);
        image.PutText(tag + kTagModel, config.model.substr(0, kTagCustomer - kTagModel - 1));
        image.PutText(tag + kTagCustomer, config.customer.substr(0, kTagProject - kTagCustomer - 1));
        image.PutText(tag + kTagProject, config.project.substr(0, kTagSize - kTagProject));
    }
}

} // namespace

} // namespace sim
