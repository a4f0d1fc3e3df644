#include "orrin/synth/project/document/sha256.hpp"

#include <openssl/evp.h>

#include <memory>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

// Looked up once: a digest through EVP_sha256() looks the method up again under
// a lock, and a document checks one digest per definition.
const EVP_MD* sha256_method() noexcept {
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return method;
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};

}  // namespace

Digest sha256(std::span<const std::uint8_t> bytes) noexcept {
    // One context a thread, reinitialised for each digest instead of allocated.
    thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    Digest out{};
    unsigned int length = 0;
    const bool ok = context != nullptr && sha256_method() != nullptr &&
                    EVP_DigestInit_ex(context.get(), sha256_method(), nullptr) == 1 &&
                    EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) == 1 &&
                    EVP_DigestFinal_ex(context.get(), out.data(), &length) == 1;
    check(ok && length == out.size(), "SHA-256 digest failed");
    return out;
}

Sha256::Sha256() noexcept : context_(EVP_MD_CTX_new()) {
    check(
        context_ != nullptr && sha256_method() != nullptr && EVP_DigestInit_ex(context_, sha256_method(), nullptr) == 1,
        "SHA-256 digest failed");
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
