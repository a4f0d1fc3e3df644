/*
 * Maps connection timestamps to host instants by adding their distance from the anchor to the
 * anchor's instant. Arithmetic runs in signed 128-bit nanoseconds and is narrowed back to an
 * instant only after a range check. correlate tests arrival order, stamp order, range and then age
 * or skew, and stores new state only when all of them pass.
 */
#include "orrin/midi/time/correlate.hpp"

#include <limits>

namespace orrin::midi {

std::string message(MidiTimestampError error) {
    switch (error) {
        case MidiTimestampError::InvalidBounds:
            return "MIDI timestamp bounds must be at most 60 seconds, with positive event age";
        case MidiTimestampError::ArrivalRegressed: return "MIDI callback arrival regressed in the monotonic timebase";
        case MidiTimestampError::ConnectionTimestampRegressed:
            return "MIDI connection timestamp regressed; start a new connection clock";
        case MidiTimestampError::OutOfRange: return "MIDI correlated timestamp is outside the host instant range";
        case MidiTimestampError::TooOld: return "MIDI correlated event is older than the allowed callback delivery age";
        case MidiTimestampError::TooFarAhead:
            return "MIDI correlated event is ahead of its callback beyond the allowed skew";
    }
    return "unknown MIDI timestamp error";
}

namespace {

// Instants and spans in whole nanoseconds; 128 bits hold every sum formed here.
using Nanos = __int128;
constexpr Nanos kPerSecond = 1'000'000'000;

Nanos nanos(HostInstant i) noexcept { return Nanos{i.seconds} * kPerSecond + i.nanoseconds; }
Nanos nanos(MidiDuration d) noexcept { return Nanos{d.seconds} * kPerSecond + d.nanoseconds; }

std::optional<HostInstant> instant(Nanos v) noexcept {
    Nanos seconds = v / kPerSecond;
    Nanos rest = v % kPerSecond;
    // Division truncates toward zero, so a negative value needs a borrow to keep nanoseconds in 0
    // to 999'999'999: -1 ns becomes second -1 with 999'999'999 ns.
    if (rest < 0) {
        rest += kPerSecond;
        seconds -= 1;
    }
    if (seconds < std::numeric_limits<std::int64_t>::min() || seconds > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return HostInstant{static_cast<std::int64_t>(seconds), static_cast<std::uint32_t>(rest)};
}

// The comparison goes by seconds first, so it orders durations correctly only when nanoseconds
// stay below one second; hence the first test.
bool valid_bound(MidiDuration d) noexcept { return d.nanoseconds < kPerSecond && d <= MidiDuration{60, 0}; }

}  // namespace

Result<TimestampCorrelator, MidiTimestampError> TimestampCorrelator::create(MidiDuration max_age,
                                                                            MidiDuration max_skew) {
    if (!valid_bound(max_age) || !valid_bound(max_skew) || max_age == MidiDuration{}) {
        return fail(MidiTimestampError::InvalidBounds);
    }
    return TimestampCorrelator(max_age, max_skew);
}

TimestampCorrelator TimestampCorrelator::for_connection() noexcept {
    return TimestampCorrelator({0, 250'000'000}, {0, 20'000'000});
}

Result<CorrelatedTiming, MidiTimestampError> TimestampCorrelator::correlate(const MessageTiming& timing) noexcept {
    // Equal arrivals pass; only a strictly earlier one is refused. This applies to messages with
    // and without a connection timestamp.
    if (last_arrival_ && timing.arrival < *last_arrival_) return fail(MidiTimestampError::ArrivalRegressed);
    if (!timing.has_connection_timestamp) {
        // The arrival still counts for later order checks, but the anchor and the last connection
        // timestamp stay as they were.
        last_arrival_ = timing.arrival;
        return CorrelatedTiming{timing, timing.arrival};
    }
    const std::uint64_t stamp = timing.connection_timestamp_us;
    if (anchor_ && last_connection_timestamp_ && stamp < *last_connection_timestamp_) {
        return fail(MidiTimestampError::ConnectionTimestampRegressed);
    }
    // Only a candidate until the checks pass. For the first timestamped message the offset is
    // zero, so its event equals its arrival.
    const Anchor anchor = anchor_.value_or(Anchor{stamp, timing.arrival});

    // Both stamps are widened before subtracting, so the unsigned values cannot wrap; the factor
    // turns microseconds into nanoseconds.
    const Nanos offset = (Nanos{stamp} - Nanos{anchor.connection_timestamp_us}) * 1000;
    const auto event = instant(nanos(anchor.instant) + offset);
    if (!event) return fail(MidiTimestampError::OutOfRange);
    // Negative lead is age, positive lead is skew. With stamp 1'000'000 anchored at 100 s, stamp
    // 1'010'000 arriving at 100.260 s maps to 100.010 s: the lead is -250 ms, which just meets the
    // 250 ms bound.
    const Nanos lead = nanos(*event) - nanos(timing.arrival);
    if (lead <= 0 && -lead > nanos(max_age_)) return fail(MidiTimestampError::TooOld);
    if (lead > 0 && lead > nanos(max_skew_)) return fail(MidiTimestampError::TooFarAhead);

    // Every refusal has returned by now, so the three fields change together or not at all.
    anchor_ = anchor;
    last_connection_timestamp_ = stamp;
    last_arrival_ = timing.arrival;
    return CorrelatedTiming{timing, *event};
}

}  // namespace orrin::midi
