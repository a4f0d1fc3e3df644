// Instants of the host's monotonic clock as whole seconds plus nanoseconds,
// with exact, overflow-checked arithmetic in nanoseconds.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace orrin::pcm {

using Nanos128 = __int128;

struct HostInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;  // always below 1e9

    // The current CLOCK_MONOTONIC reading.
    static HostInstant now() noexcept;

    friend constexpr auto operator<=>(const HostInstant&, const HostInstant&) = default;
};

// to − from in nanoseconds; exact for every pair of instants.
constexpr Nanos128 nanos_between(HostInstant from, HostInstant to) noexcept {
    return (static_cast<Nanos128>(to.seconds) - from.seconds) * 1'000'000'000 +
           (static_cast<Nanos128>(to.nanos) - from.nanos);
}

// at + delta nanoseconds; absent when the seconds leave the signed 64-bit range.
std::optional<HostInstant> add_nanos(HostInstant at, Nanos128 delta) noexcept;

// A clock source, so paced code can run on a synthetic clock in tests.
using HostClock = HostInstant (*)() noexcept;

}  // namespace orrin::pcm
