// SHA-256 of a byte string, by the system's own cryptography library
// (libcrypto on Linux, bcrypt on Windows): the capsule's digest records.
// One source per system: sha256_libcrypto.cpp, sha256_bcrypt.cpp.
#ifndef CAPSULE_DIGEST_H
#define CAPSULE_DIGEST_H

#include <array>
#include <cstdint>
#include <span>

namespace capsule {

using Digest = std::array<std::uint8_t, 32>;

// Throws std::runtime_error when the library cannot compute it.
Digest Sha256(std::span<const std::uint8_t> bytes);

} // namespace capsule

#endif
