/*
 * Writes each byte as two digits, high half first, so 0x0A becomes "0a"; empty input gives an
 * empty string.
 */
#include "orrin/update/hex.hpp"

namespace orrin::update {

std::string hex_lower(std::span<const unsigned char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

}  // namespace orrin::update
