#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "capsule/digest.h"

namespace capsule {

namespace {

// A digest needs nothing of the system's OpenSSL configuration: libcrypto
// is started without reading its files (a few milliseconds of every run).
void StartLibrary()
{
    static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    (void)started; // a start that failed makes the digest calls fail
}

} // namespace

Digest Sha256(std::span<const std::uint8_t> bytes)
{
    StartLibrary();
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("libcrypto could not compute a SHA-256 digest");
    }
    return digest;
}

struct Sha256Stream::State {
    EVP_MD_CTX *context = nullptr;
    bool begun = false;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::Add(std::span<const std::uint8_t> bytes)
{
    if (state_->context == nullptr) {
        StartLibrary();
        state_->context = EVP_MD_CTX_new();
    }
    if (state_->context == nullptr ||
        (!state_->begun && EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)) {
        throw std::runtime_error("libcrypto could not start a SHA-256 digest");
    }
    state_->begun = true;
    if (EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("libcrypto could not compute a SHA-256 digest");
    }
}

Digest Sha256Stream::Finish()
{
    if (!state_->begun) {
        Add({});
    }
    Digest digest{};
    unsigned int length = 0;
    state_->begun = false;
    if (EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1 || length != digest.size()) {
        throw std::runtime_error("libcrypto could not compute a SHA-256 digest");
    }
    return digest;
}

} // namespace capsule
