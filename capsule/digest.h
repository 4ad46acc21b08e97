// SHA-256 of a byte string, by the system's own cryptography library
// (libcrypto on Linux, bcrypt on Windows): the capsule's digest records.
// One source per system: sha256_libcrypto.cpp, sha256_bcrypt.cpp.
#ifndef CAPSULE_DIGEST_H
#define CAPSULE_DIGEST_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace capsule {

using Digest = std::array<std::uint8_t, 32>;

// Throws std::runtime_error when the library cannot compute it.
Digest Sha256(std::span<const std::uint8_t> bytes);

// The same digest over bytes given piece by piece. Throws std::runtime_error
// when the library cannot compute it.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    void Add(std::span<const std::uint8_t> bytes);
    // The digest of what was added since the last Finish (or the start).
    Digest Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace capsule

#endif
