/*
 * Reads the monotonic clock and shifts instants by signed nanosecond amounts, keeping the
 * nanosecond part below one second.
 */
#include "orrin/pcm/clock/host_instant.hpp"

#include <ctime>
#include <limits>

namespace orrin::pcm {

HostInstant HostInstant::now() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return HostInstant{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

std::optional<HostInstant> add_nanos(HostInstant at, Nanos128 delta) noexcept {
    constexpr Nanos128 billion = 1'000'000'000;
    // Bound delta first so the sum below cannot overflow 128 bits.
    constexpr Nanos128 span = static_cast<Nanos128>(std::numeric_limits<std::uint64_t>::max()) * billion;
    if (delta > span || delta < -span) return std::nullopt;
    const Nanos128 total = static_cast<Nanos128>(at.seconds) * billion + at.nanos + delta;
    Nanos128 secs = total / billion;
    Nanos128 rem = total % billion;
    // Instants before zero also need a non-negative nanosecond part, so the division is turned
    // into a floor. Zero plus −1 ns first gives secs 0 and rem −1, then secs −1 and rem 999999999.
    if (rem < 0) {
        rem += billion;
        secs -= 1;
    }
    if (secs > std::numeric_limits<std::int64_t>::max() || secs < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return HostInstant{static_cast<std::int64_t>(secs), static_cast<std::uint32_t>(rem)};
}

}  // namespace orrin::pcm
