// SipHash-1-3: a keyed 64-bit hash (one compression round, three
// finalization rounds), for fingerprints that must not depend on the
// process or the machine. Streamed: the bytes may arrive in any pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orrin {

class SipHasher13 {
public:
    explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept;
    void write(std::span<const std::uint8_t> bytes) noexcept;
    // Little-endian, whatever the machine's order.
    void write_u64(std::uint64_t value) noexcept;
    std::uint64_t finish() const noexcept;

private:
    void compress(std::uint64_t m) noexcept;

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    std::size_t tail_bytes_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept;

}  // namespace orrin
