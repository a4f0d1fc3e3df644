/*
 * Formats a SHA-256 digest as 64 lowercase hex digits; the text overload views its characters as
 * bytes and forwards them.
 */
#include "orrin/service/timed_input/digest.hpp"

#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::service {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (const std::uint8_t b : synth::sha256(bytes)) {
        // The high half comes first, so byte 0x3f becomes "3f".
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

std::string sha256_hex(std::string_view bytes) {
    return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace orrin::service
