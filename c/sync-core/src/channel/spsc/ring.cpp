/*
 * Rounds a requested record count up to a power of two, or refuses it with an error that carries
 * the request and the record size.
 */
#include "orrin/sync/channel/spsc/ring.hpp"

#include <bit>
#include <cstddef>
#include <limits>

namespace orrin::sync {

std::string RingError::message() const {
    return "ring of " + std::to_string(requested_) + " records of " + std::to_string(record_bytes_) +
           " bytes cannot be laid out in memory";
}

std::expected<std::uint64_t, RingError> ring_capacity_for(std::uint64_t requested,
                                                          std::uint64_t record_bytes) noexcept {
    constexpr std::uint64_t kLargestPower = std::uint64_t{1} << 63;
    // No single object may exceed the largest pointer difference.
    constexpr std::uint64_t kLargestBlock = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    // Above 2^63 bit_ceil has no defined result, so 0 marks the refusal; 5 gives 8.
    const std::uint64_t capacity = requested < 3 ? 2 : requested > kLargestPower ? 0 : std::bit_ceil(requested);
    // Dividing avoids an overflowing product: 2^60 records of 8 bytes pass the limit of 2^60 - 1
    // and are refused.
    if (capacity == 0 || (record_bytes != 0 && capacity > kLargestBlock / record_bytes)) {
        return std::unexpected(RingError::capacity_too_large(requested, record_bytes));
    }
    return capacity;
}

}  // namespace orrin::sync
