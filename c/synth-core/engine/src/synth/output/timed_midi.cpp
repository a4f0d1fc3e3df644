/*
 * Turns timestamped MIDI packets into commands scheduled at exact audio frames.
 * TimedMidiInput::create builds the clock and the schedule channel, each split into two ends; a
 * TimedMidiSender takes the clock and the producer and checks its bounds once. Each submit then
 * tests the packet's age, adds the delivery delay, converts the instant to a frame and queues the
 * command. Failures of the clock or the queue come back wrapped in MidiScheduleError.
 */
#include "orrin/synth/output/timed_midi.hpp"

#include <chrono>
#include <limits>

namespace orrin::synth {

namespace {

constexpr unsigned __int128 kSixtySeconds = 60'000'000'000u;

std::chrono::nanoseconds clock_duration(const MidiDuration& d) noexcept {
    // Anything past the signed range is far beyond what the clock accepts.
    const unsigned __int128 total = d.total_nanos();
    constexpr auto most = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
    return std::chrono::nanoseconds(static_cast<std::int64_t>(total > most ? most : total));
}

}  // namespace

// The nested error is stored beside its kind, which is what message() uses to choose the text
// source.
MidiScheduleError MidiScheduleError::frame_clock(pcm::AudioClockError error) noexcept {
    MidiScheduleError e(Kind::FrameClock);
    e.clock_ = error;
    return e;
}

MidiScheduleError MidiScheduleError::schedule(ScheduleError error) noexcept {
    MidiScheduleError e(Kind::Schedule);
    e.schedule_ = error;
    return e;
}

std::string MidiScheduleError::message() const {
    switch (kind_) {
        case Kind::FrameClock: return pcm::message(clock_);
        case Kind::Schedule: return synth::message(schedule_);
        case Kind::InvalidBounds: return "MIDI scheduling bounds must be at most 60 seconds, with positive packet age";
        case Kind::ArrivalAfterObservation: return "MIDI packet arrival is later than the supplied current observation";
        case Kind::Expired: return "MIDI packet expired before scheduler delivery";
        case Kind::DeliveryOutOfRange:
            return "MIDI event plus explicit delivery delay is outside the host instant range";
    }
    return {};
}

Result<TimedMidiSender, MidiScheduleError> TimedMidiSender::create(pcm::AudioClock clock, ScheduleProducer producer,
                                                                   std::uint8_t input, MidiSchedulingBounds bounds) {
    const unsigned __int128 age = bounds.maximum_packet_age.total_nanos();
    // Both limits include 60 seconds itself. The delay may be zero, but a zero age is refused.
    if (bounds.delivery_delay.total_nanos() > kSixtySeconds || age == 0 || age > kSixtySeconds) {
        return std::unexpected(MidiScheduleError::of(MidiScheduleError::Kind::InvalidBounds));
    }
    return TimedMidiSender(bounds, std::move(clock), std::move(producer), input);
}

Result<std::uint64_t, MidiScheduleError> TimedMidiSender::submit(const MidiPacket& packet,
                                                                 pcm::HostInstant now) noexcept {
    using K = MidiScheduleError::Kind;
    // This must come first: it keeps the age below from being negative, which the cast to unsigned
    // would turn into a huge value.
    if (now < packet.arrival) return std::unexpected(MidiScheduleError::of(K::ArrivalAfterObservation));
    const pcm::Nanos128 age = pcm::nanos_between(packet.arrival, now);
    // The age runs from arrival, while delivery is counted from the packet's timestamp. An age
    // equal to the maximum still passes: with a limit of 50 ms, 50 ms is accepted and one
    // nanosecond more is expired.
    if (static_cast<unsigned __int128>(age) > bounds_.maximum_packet_age.total_nanos()) {
        return std::unexpected(MidiScheduleError::of(K::Expired));
    }
    const auto delivery =
        pcm::add_nanos(packet.timestamp, static_cast<pcm::Nanos128>(bounds_.delivery_delay.total_nanos()));
    if (!delivery) return std::unexpected(MidiScheduleError::of(K::DeliveryOutOfRange));
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto frame,
                                clock_.frame_at(*delivery, bounds_.playback_anchor != 0,
                                                static_cast<pcm::FrameRounding>(bounds_.rounding), now),
                                MidiScheduleError::frame_clock);
    const TimedCommand command{.command = command::Midi{.input = input_, .event = packet.event}, .frame = frame};
    // Pushing is the last step that can fail, so an error from submit means this call queued no
    // command, and a returned frame is the one queued.
    ORRIN_TRY_WITH(producer_.push(command), MidiScheduleError::schedule);
    return frame;
}

Result<TimedMidiInput, pcm::AudioClockError> TimedMidiInput::create(std::uint64_t capacity, std::uint32_t sample_rate,
                                                                    const MidiSchedulingBounds& bounds) {
    const pcm::HostInstant now = pcm::HostInstant::now();
    // The delivery delay becomes the clock's horizon and the packet age its maximum age. The
    // 60-second limits are not tested here but in TimedMidiSender::create, so clock_duration caps
    // values too large for the signed nanosecond type.
    const pcm::AudioClockBounds clock_bounds{.horizon = clock_duration(bounds.delivery_delay),
                                             .maximum_age = clock_duration(bounds.maximum_packet_age)};
    // A refused rate or bound returns here, before the schedule channel is made.
    ORRIN_ASSIGN_OR_RETURN(auto clock, pcm::AudioClock::create(sample_rate, clock_bounds, now));
    auto [producer, consumer] = ScheduleChannel::create(capacity);
    return TimedMidiInput{.consumer = std::move(consumer),
                          .clock = std::move(clock.first),
                          .producer = std::move(producer),
                          .writer = std::move(clock.second)};
}

}  // namespace orrin::synth
