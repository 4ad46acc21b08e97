#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "capsule/digest.h"

namespace capsule {

namespace {

bool Succeeded(NTSTATUS status)
{
    return status >= 0;
}

// The algorithm provider and the hash object, closed on every path.
struct Hash {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Hash()
    {
        if (hash) {
            BCryptDestroyHash(hash);
        }
        if (algorithm) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
        }
    }
};

bool Open(Hash &state)
{
    return Succeeded(BCryptOpenAlgorithmProvider(&state.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
           Succeeded(BCryptCreateHash(state.algorithm, &state.hash, nullptr, 0, nullptr, 0, 0));
}

bool Add(Hash &state, std::span<const std::uint8_t> bytes)
{
    // BCryptHashData takes at most a ULONG of bytes at a time.
    for (std::size_t at = 0; at < bytes.size();) {
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, ULONG{1} << 30));
        if (!Succeeded(BCryptHashData(state.hash, const_cast<PUCHAR>(bytes.data() + at), part, 0))) {
            return false;
        }
        at += part;
    }
    return true;
}

bool Finish(Hash &state, Digest &digest)
{
    return Succeeded(BCryptFinishHash(state.hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
}

} // namespace

Digest Sha256(std::span<const std::uint8_t> bytes)
{
    Hash state;
    Digest digest{};
    if (!Open(state) || !Add(state, bytes) || !Finish(state, digest)) {
        throw std::runtime_error("bcrypt could not compute a SHA-256 digest");
    }
    return digest;
}

struct Sha256Stream::State {
    std::unique_ptr<Hash> hash; // null until the first Add after a Finish
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(std::span<const std::uint8_t> bytes)
{
    if (!state_->hash) {
        auto hash = std::make_unique<Hash>();
        if (!Open(*hash)) {
            throw std::runtime_error("bcrypt could not start a SHA-256 digest");
        }
        state_->hash = std::move(hash);
    }
    if (!capsule::Add(*state_->hash, bytes)) {
        throw std::runtime_error("bcrypt could not compute a SHA-256 digest");
    }
}

Digest Sha256Stream::Finish()
{
    if (!state_->hash) {
        Add({});
    }
    const std::unique_ptr<Hash> hash = std::move(state_->hash);
    Digest digest{};
    if (!capsule::Finish(*hash, digest)) {
        throw std::runtime_error("bcrypt could not compute a SHA-256 digest");
    }
    return digest;
}

} // namespace capsule
