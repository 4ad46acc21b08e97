#include <openssl/evp.h>

#include <stdexcept>

#include "capsule/digest.h"

namespace capsule {

Digest Sha256(std::span<const std::uint8_t> bytes)
{
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("libcrypto could not compute a SHA-256 digest");
    }
    return digest;
}

} // namespace capsule
