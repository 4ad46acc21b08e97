// The capsule format the simulated board's firmware accepts, shared by the
// firmware's secure-flash service (which verifies what it was loaded) and
// the flash utility's capsule maker. Not product code: the update library
// reads only the header fields it checks itself.
//
// Layout (little-endian), 0x1801000 bytes:
//   0     16  capsule GUID {4A3CA68B-7723-48FB-803D-578CC1FEC44D}, UEFI layout
//   16    4   header size 0x1000
//   20    4   capsule flags 0x00050000 (persist across reset, initiate reset)
//   24    4   capsule size 0x1801000
//   28    2   offset of the flash image, 0x1000
//   32    8   "ZCAPDGST" (the firmware's digest record follows)
//   40    32  SHA-256 of the 0x1800000 image bytes
//   72    32  SHA-256 of header bytes 0..71
//   104..0xFFF zero
//   0x1000 the flash image, laid out as the flash
#ifndef CAPSULE_CAPSULE_FORMAT_H
#define CAPSULE_CAPSULE_FORMAT_H

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "capsule/digest.h"

namespace capsule {

inline constexpr std::uint32_t kImageSize = 0x1800000;
inline constexpr std::uint32_t kHeaderSize = 0x1000;
inline constexpr std::uint32_t kCapsuleSize = kHeaderSize + kImageSize;

// A capsule holding image; throws std::invalid_argument unless the image
// is kImageSize bytes.
std::vector<std::uint8_t> MakeCapsule(std::span<const std::uint8_t> image);

enum class Check : std::uint8_t {
    kOk,
    kTooShort,      // fewer bytes than the capsule size
    kBadGuid,
    kBadHeaderSize,
    kBadCapsuleSize,
    kBadImageOffset,
    kNoDigest,      // the digest record's tag is missing
    kHeaderTampered,
    kImageTampered,
};

std::string_view CheckName(Check check);

// What the firmware's verification makes of the bytes it was loaded.
Check Verify(std::span<const std::uint8_t> capsule);

// A capsule loaded piece by piece from its start, checked as Verify checks
// it without keeping its image: the header is kept, the image's digest is
// taken as its bytes arrive.
class CapsuleLoad {
public:
    // A load from the start again.
    void Restart();
    // The next bytes of the capsule (bytes past its size count but are not looked at).
    void Append(std::span<const std::uint8_t> bytes);
    std::uint64_t Size() const { return size_; }
    // The header bytes loaded so far (at most kHeaderSize).
    std::span<const std::uint8_t> Header() const;
    // The digest of the image, once all its bytes were loaded (else null).
    const Digest *ImageDigest() const { return complete_ ? &imageDigest_ : nullptr; }
    // What Verify makes of the first size bytes loaded (size at most Size()).
    Check Verify(std::uint64_t size) const;

private:
    std::array<std::uint8_t, kHeaderSize> header_{};
    std::uint64_t size_ = 0;
    Sha256Stream image_;
    Digest imageDigest_{};
    bool complete_ = false;
};

} // namespace capsule

#endif
