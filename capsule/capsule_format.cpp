// The capsule the simulated firmware's secure-flash service accepts: the
// header with its digest record, made and checked.
#include "capsule/capsule_format.h"

#include <algorithm>
#include <stdexcept>

namespace capsule {

namespace {

// {4A3CA68B-7723-48FB-803D-578CC1FEC44D} in the UEFI byte layout.
constexpr std::array<std::uint8_t, 16> kCapsuleGuid = {0x8B, 0xA6, 0x3C, 0x4A, 0x23, 0x77, 0xFB, 0x48,
                                                       0x80, 0x3D, 0x57, 0x8C, 0xC1, 0xFE, 0xC4, 0x4D};
constexpr std::uint32_t kCapsuleFlags = 0x00050000;
constexpr std::string_view kDigestTag = "ZCAPDGST";

// Header offsets.
constexpr std::size_t kHeaderSizeField = 16;
constexpr std::size_t kFlagsField = 20;
constexpr std::size_t kCapsuleSizeField = 24;
constexpr std::size_t kImageOffsetField = 28;
constexpr std::size_t kDigestTagField = 32;
constexpr std::size_t kImageDigestField = 40;
constexpr std::size_t kHeaderDigestField = 72;
constexpr std::size_t kHeaderDigestCovers = 72;

void Put(std::vector<std::uint8_t> &bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t Get(std::span<const std::uint8_t> bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= std::uint32_t{bytes[at + i]} << (8 * i);
    }
    return value;
}

struct CheckText {
    Check check;
    std::string_view name;
};

constexpr CheckText kCheckNames[] = {
    {Check::kOk, "accepted"},
    {Check::kTooShort, "shorter than a capsule"},
    {Check::kBadGuid, "not the capsule GUID"},
    {Check::kBadHeaderSize, "wrong header size"},
    {Check::kBadCapsuleSize, "wrong capsule size"},
    {Check::kBadImageOffset, "wrong image offset"},
    {Check::kNoDigest, "no digest record"},
    {Check::kHeaderTampered, "header digest does not match"},
    {Check::kImageTampered, "image digest does not match"},
};

} // namespace

std::vector<std::uint8_t> MakeCapsule(std::span<const std::uint8_t> image)
{
    if (image.size() != kImageSize) {
        throw std::invalid_argument("a capsule holds an image of exactly 0x1800000 bytes");
    }
    std::vector<std::uint8_t> bytes(kCapsuleSize, 0);
    std::copy(kCapsuleGuid.begin(), kCapsuleGuid.end(), bytes.begin());
    Put(bytes, kHeaderSizeField, kHeaderSize, 4);
    Put(bytes, kFlagsField, kCapsuleFlags, 4);
    Put(bytes, kCapsuleSizeField, kCapsuleSize, 4);
    Put(bytes, kImageOffsetField, kHeaderSize, 2);
    std::copy(kDigestTag.begin(), kDigestTag.end(), bytes.begin() + kDigestTagField);
    std::copy(image.begin(), image.end(), bytes.begin() + kHeaderSize);
    const Digest imageDigest = Sha256(image);
    std::copy(imageDigest.begin(), imageDigest.end(), bytes.begin() + kImageDigestField);
    const Digest headerDigest = Sha256(std::span<const std::uint8_t>(bytes.data(), kHeaderDigestCovers));
    std::copy(headerDigest.begin(), headerDigest.end(), bytes.begin() + kHeaderDigestField);
    return bytes;
}

std::string_view CheckName(Check check)
{
    for (const auto &entry : kCheckNames) {
        if (entry.check == check) {
            return entry.name;
        }
    }
    return "?";
}

namespace {

// The checks of Verify on the header of a capsule known to be whole: its
// first kHeaderSize bytes.
Check VerifyHeader(std::span<const std::uint8_t> header)
{
    if (!std::equal(kCapsuleGuid.begin(), kCapsuleGuid.end(), header.begin())) {
        return Check::kBadGuid;
    }
    if (Get(header, kHeaderSizeField, 4) != kHeaderSize) {
        return Check::kBadHeaderSize;
    }
    if (Get(header, kCapsuleSizeField, 4) != kCapsuleSize) {
        return Check::kBadCapsuleSize;
    }
    if (Get(header, kImageOffsetField, 2) != kHeaderSize) {
        return Check::kBadImageOffset;
    }
    if (!std::equal(kDigestTag.begin(), kDigestTag.end(), header.begin() + kDigestTagField)) {
        return Check::kNoDigest;
    }
    const Digest headerDigest = Sha256(header.first(kHeaderDigestCovers));
    if (!std::equal(headerDigest.begin(), headerDigest.end(), header.begin() + kHeaderDigestField)) {
        return Check::kHeaderTampered;
    }
    // The rest of the header is zero in every capsule the maker makes.
    if (std::any_of(header.begin() + kHeaderDigestField + 32, header.begin() + kHeaderSize,
                    [](std::uint8_t byte) { return byte != 0; })) {
        return Check::kHeaderTampered;
    }
    return Check::kOk;
}

// The last check: the image's digest against the header's record of it.
Check VerifyImage(std::span<const std::uint8_t> header, const Digest &imageDigest)
{
    return std::equal(imageDigest.begin(), imageDigest.end(), header.begin() + kImageDigestField)
               ? Check::kOk
               : Check::kImageTampered;
}

} // namespace

Check Verify(std::span<const std::uint8_t> capsule)
{
    if (capsule.size() < kCapsuleSize) {
        return Check::kTooShort;
    }
    const std::span<const std::uint8_t> header = capsule.first(kHeaderSize);
    if (const Check check = VerifyHeader(header); check != Check::kOk) {
        return check;
    }
    return VerifyImage(header, Sha256(capsule.subspan(kHeaderSize, kImageSize)));
}

void CapsuleLoad::Restart()
{
    if (size_ > kHeaderSize && !complete_) {
        (void)image_.Finish(); // the part digest of a load that stopped short
    }
    size_ = 0;
    complete_ = false;
}

void CapsuleLoad::Append(std::span<const std::uint8_t> bytes)
{
    if (size_ < kHeaderSize) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kHeaderSize - size_));
        std::copy_n(bytes.begin(), count, header_.begin() + static_cast<std::ptrdiff_t>(size_));
        size_ += count;
        bytes = bytes.subspan(count);
    }
    if (size_ < kCapsuleSize && !bytes.empty()) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kCapsuleSize - size_));
        image_.Add(bytes.first(count));
        size_ += count;
        bytes = bytes.subspan(count);
        if (size_ == kCapsuleSize) {
            imageDigest_ = image_.Finish();
            complete_ = true;
        }
    }
    size_ += bytes.size();
}

std::span<const std::uint8_t> CapsuleLoad::Header() const
{
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kHeaderSize));
    return std::span<const std::uint8_t>(header_).first(count);
}

Check CapsuleLoad::Verify(std::uint64_t size) const
{
    if (std::min(size, size_) < kCapsuleSize || !complete_) {
        return Check::kTooShort;
    }
    if (const Check check = VerifyHeader(header_); check != Check::kOk) {
        return check;
    }
    return VerifyImage(header_, imageDigest_);
}

} // namespace capsule
