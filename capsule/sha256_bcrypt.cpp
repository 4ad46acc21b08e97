#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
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

} // namespace

Digest Sha256(std::span<const std::uint8_t> bytes)
{
    Hash state;
    Digest digest{};
    bool done = Succeeded(BCryptOpenAlgorithmProvider(&state.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
                Succeeded(BCryptCreateHash(state.algorithm, &state.hash, nullptr, 0, nullptr, 0, 0));
    // BCryptHashData takes at most a ULONG of bytes at a time.
    for (std::size_t at = 0; done && at < bytes.size();) {
        const ULONG part = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, ULONG{1} << 30));
        done = Succeeded(BCryptHashData(state.hash, const_cast<PUCHAR>(bytes.data() + at), part, 0));
        at += part;
    }
    done = done && Succeeded(BCryptFinishHash(state.hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (!done) {
        throw std::runtime_error("bcrypt could not compute a SHA-256 digest");
    }
    return digest;
}

} // namespace capsule
