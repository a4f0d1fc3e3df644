/*
 * Gathers input bytes into little-endian 64-bit words and mixes each full word into four state
 * words; up to seven leftover bytes wait in the tail between calls. Finishing works on copies, so
 * a hasher can give a hash midway and still take more input.
 */
#include "orrin/base/siphash.hpp"

#include <bit>

namespace orrin {
namespace {

// Holds references, so a round changes the caller's variables directly.
struct SipState {
    std::uint64_t& v0;
    std::uint64_t& v1;
    std::uint64_t& v2;
    std::uint64_t& v3;
    void round() noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
};

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1) noexcept
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

void SipHasher13::compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    SipState{v0_, v1_, v2_, v3_}.round();
    v0_ ^= m;
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) noexcept {
    for (const std::uint8_t b : bytes) {
        // Byte n of a word lands at bit 8 * n. The tail must be zeroed after each full word, as
        // bytes are only ORed in.
        tail_ |= std::uint64_t{b} << (8 * tail_bytes_);
        if (++tail_bytes_ == 8) {
            compress(tail_);
            tail_ = 0;
            tail_bytes_ = 0;
        }
    }
    length_ += bytes.size();
}

void SipHasher13::write_u64(std::uint64_t value) noexcept {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    write(bytes);
}

std::uint64_t SipHasher13::finish() const noexcept {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    // The tail holds at most seven bytes, so its top byte is free for the length modulo 256.
    const std::uint64_t last = tail_ | (length_ << 56);
    SipState s{v0, v1, v2, v3};
    // `s` refers to these locals, so the XORs between rounds act on its state.
    v3 ^= last;
    s.round();
    v0 ^= last;
    v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::span<const std::uint8_t> bytes, std::uint64_t k0, std::uint64_t k1) noexcept {
    SipHasher13 h(k0, k1);
    h.write(bytes);
    return h.finish();
}

}  // namespace orrin
