// Places timestamped MIDI messages on the host's monotonic clock. The first
// timestamped message of a connection anchors the connection's microsecond
// clock to its callback arrival; later messages are mapped through that anchor
// and must stay within a bounded age behind, or skew ahead of, their arrival.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/error.hpp"

namespace orrin::midi {

enum class MidiTimestampError : std::uint8_t {
    InvalidBounds = 0,
    ArrivalRegressed = 1,
    ConnectionTimestampRegressed = 2,
    OutOfRange = 3,
    TooOld = 4,
    TooFarAhead = 5,
};

std::string message(MidiTimestampError error);

// An instant of the monotonic clock.
struct HostInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend constexpr auto operator<=>(const HostInstant&, const HostInstant&) = default;
};

struct MidiDuration {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend constexpr auto operator<=>(const MidiDuration&, const MidiDuration&) = default;
};

struct MessageTiming {
    bool has_connection_timestamp = false;
    std::uint64_t connection_timestamp_us = 0;  // the connection's own clock
    HostInstant arrival;                        // when the input callback received it
};

struct CorrelatedTiming {
    MessageTiming timing;
    HostInstant event;
};

class TimestampCorrelator {
public:
    // Both bounds at most 60 seconds and the age above zero.
    static Result<TimestampCorrelator, MidiTimestampError> create(MidiDuration max_age, MidiDuration max_skew);

    // The bounds every new input connection starts with: 250 ms of age, 20 ms of skew.
    static TimestampCorrelator for_connection() noexcept;

    // A refused message leaves the correlator unchanged.
    Result<CorrelatedTiming, MidiTimestampError> correlate(const MessageTiming& timing) noexcept;

private:
    struct Anchor {
        std::uint64_t connection_timestamp_us;
        HostInstant instant;
    };

    TimestampCorrelator(MidiDuration max_age, MidiDuration max_skew) noexcept
        : max_age_(max_age), max_skew_(max_skew) {}

    std::optional<std::uint64_t> last_connection_timestamp_;
    MidiDuration max_age_;
    MidiDuration max_skew_;
    std::optional<HostInstant> last_arrival_;
    std::optional<Anchor> anchor_;
};

}  // namespace orrin::midi
