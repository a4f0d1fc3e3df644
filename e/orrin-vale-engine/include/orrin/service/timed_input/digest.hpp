// The digests that the acceptance handlers record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orrin::service {

// SHA-256 of `bytes` as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace orrin::service
