// SHA-256 over the system's libcrypto: in one call or fed piece by piece.
// Failure of the library is a broken invariant and stops the process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct evp_md_ctx_st;

namespace orrin::synth {

using Digest = std::array<std::uint8_t, 32>;

Digest sha256(std::span<const std::uint8_t> bytes) noexcept;

class Sha256 {
public:
    Sha256() noexcept;
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes) noexcept;
    // The digest of everything fed so far; the hasher takes no more input.
    Digest finish() noexcept;

private:
    evp_md_ctx_st* context_;
};

}  // namespace orrin::synth
