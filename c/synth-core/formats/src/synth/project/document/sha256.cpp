#include "orrin/synth/project/document/sha256.hpp"

#include <openssl/evp.h>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

Digest sha256(std::span<const std::uint8_t> bytes) noexcept {
    Digest out{};
    unsigned int length = 0;
    const int ok = EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr);
    check(ok == 1 && length == out.size(), "SHA-256 digest failed");
    return out;
}

Sha256::Sha256() noexcept : context_(EVP_MD_CTX_new()) {
    check(context_ != nullptr && EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) == 1, "SHA-256 digest failed");
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_); }

void Sha256::update(std::span<const std::uint8_t> bytes) noexcept {
    check(EVP_DigestUpdate(context_, bytes.data(), bytes.size()) == 1, "SHA-256 digest failed");
}

Digest Sha256::finish() noexcept {
    Digest out{};
    unsigned int length = 0;
    check(EVP_DigestFinal_ex(context_, out.data(), &length) == 1 && length == out.size(), "SHA-256 digest failed");
    return out;
}

}  // namespace orrin::synth
