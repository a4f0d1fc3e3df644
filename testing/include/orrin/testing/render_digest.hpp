// A 64-bit FNV-1a digest of rendered samples' bits or of a file's bytes, for
// pinning a render.
#pragma once

#include <bit>
#include <cstdint>
#include <span>

namespace orrin::testing {

inline std::uint64_t digest(std::span<const std::uint8_t> bytes, std::uint64_t h = 14695981039346656037ull) {
    for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

inline std::uint64_t digest(std::span<const float> samples, std::uint64_t h = 14695981039346656037ull) {
    for (const float v : samples) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
        for (int b = 0; b < 4; ++b, bits >>= 8) h = (h ^ (bits & 0xFFu)) * 1099511628211ull;
    }
    return h;
}

}  // namespace orrin::testing
