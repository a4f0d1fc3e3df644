// SHA-256 over OpenSSL's EVP interface.
#pragma once

#include <openssl/evp.h>

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/update/hex.hpp"

namespace orrin::update {

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        check(ctx_ != nullptr && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) == 1, "update: SHA-256 unavailable");
    }
    ~Sha256() { EVP_MD_CTX_free(ctx_); }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size) {
        check(EVP_DigestUpdate(ctx_, data, size) == 1, "update: SHA-256 update failed");
    }
    // The digest in lower-case hexadecimal.
    std::string finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        check(EVP_DigestFinal_ex(ctx_, digest, &n) == 1, "update: SHA-256 final failed");
        return hex_lower(std::span<const unsigned char>(digest, n));
    }

private:
    EVP_MD_CTX* ctx_;
};

// The SHA-256 of what `fd` holds from its current offset to its end, read in
// 65,536-byte blocks; none when a read fails.
inline std::optional<std::string> sha256_to_end(int fd) {
    Sha256 sha;
    std::vector<char> block(65'536);
    while (true) {
        const ssize_t n = read(fd, block.data(), block.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return sha.finish();
        sha.update(block.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace orrin::update
