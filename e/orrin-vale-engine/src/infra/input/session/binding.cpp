/*
 * Turns MIDI events into commands on an audio schedule and, when input ends, drives a release that
 * resets the input. open_timed_midi_binding() builds a sender over one lane, and schedule()
 * submits single events through it. The release is a small state machine: begin_release() enters
 * it, and advance() runs step() until the machine finishes, fails or has to wait. Its stages are a
 * cancel on the producer, a reset command, and a wait for that command's receipt. A wait is
 * reported as false, and the caller is expected to call advance() again later.
 */
#include "orrin/infra/input/session/binding.hpp"

#include <array>
#include <utility>

#include "orrin/infra/input/connection/decode.hpp"
#include "orrin/synth/schedule/error.hpp"

namespace orrin::service {

namespace {

constexpr std::uint8_t kMidiInput = 0;
constexpr std::uint8_t kMidiLane = 0;

// Refusals that only say "not now": the clock has no usable observation yet
// or the schedule cannot take the command this pass.
bool retry_later(const synth::MidiScheduleError& error) noexcept {
    using K = synth::MidiScheduleError::Kind;
    using C = pcm::AudioClockError;
    using S = synth::ScheduleError;
    // Kinds and codes not listed here count as final: schedule() then returns their message, and
    // the session's poll disconnects on it.
    switch (error.kind()) {
        case K::FrameClock:
            switch (error.clock_error()) {
                case C::NoAnchor:
                case C::Contended:
                case C::NoPlaybackEstimate:
                case C::Stale:
                case C::ObservationInFuture: return true;
                default: return false;
            }
        case K::Schedule: return error.schedule_error() == S::QueueFull || error.schedule_error() == S::ProducerBusy;
        default: return false;
    }
}

}  // namespace

Result<TimedMidiBinding, std::string> open_timed_midi_binding(pcm::AudioClock clock,
                                                              const synth::ScheduleProducer& producer,
                                                              const TimedInputBounds& bounds) {
    synth::ScheduleProducer lane = producer.bind_lane(kMidiLane);
    auto sender = synth::TimedMidiSender::create(std::move(clock), lane, kMidiInput, bounds.scheduling());
    if (!sender) return fail(sender.error().message());
    return TimedMidiBinding(std::move(*sender), std::move(lane), bounds);
}

MidiScheduleOutcome TimedMidiBinding::schedule(const synth::MidiEvent& event, midi::HostInstant event_instant,
                                               pcm::HostInstant now) noexcept {
    const pcm::HostInstant at = to_pcm_instant(event_instant);
    // An event stamped ahead of now is held back before the sender sees it. With now at 5 ms, an
    // event at 6 ms waits and one at 5 ms is submitted.
    if (at > now) return ScheduleLater{};
    // The event instant stands for both times: its age is what expires.
    const auto frame = sender_.submit(synth::MidiPacket{.arrival = at, .timestamp = at, .event = event}, now);
    if (frame) return *frame;
    if (retry_later(frame.error())) return ScheduleLater{};
    return frame.error().message();
}

// Works from whatever state the binding is in: an earlier receipt and failure text are dropped, so
// a failed binding gets a fresh start. The first steps run at once. Success here means only that
// nothing has failed yet, not that the release is done.
Status<std::string> TimedMidiBinding::begin_release() {
    state_ = State::ReleaseRequested;
    receipt_.reset();
    failure_.clear();
    ORRIN_TRY(advance());
    return {};
}

Result<bool, std::string> TimedMidiBinding::advance() {
    while (true) {
        // An empty result means the state moved on and the next stage can run now; a value ends
        // the loop. True is idle and false is waiting. An error is stored, so later calls repeat
        // it.
        if (auto done = step()) {
            if (!*done) {
                state_ = State::Failed;
                failure_ = done->error();
            }
            return *done;
        }
    }
}

std::optional<Result<bool, std::string>> TimedMidiBinding::step() {
    using S = synth::ScheduleError;
    switch (state_) {
        case State::Idle: return true;
        case State::Failed: return fail(failure_);
        case State::ReleaseRequested: {
            const auto cancelled = producer_.cancel();
            // The state is kept, so the next advance() tries the cancel again.
            if (!cancelled && cancelled.error() == S::ProducerBusy) return false;
            ORRIN_TRY_WITH(cancelled, synth::message);
            state_ = State::ReleaseSubmitting;
            return std::nullopt;
        }
        case State::ReleaseSubmitting: {
            // The stream position is read anew on each attempt, so a retry does not carry the
            // frame of an earlier one.
            const std::array<synth::TimedCommand, 1> batch{
                synth::TimedCommand{.command = synth::command::ResetMpeInput{.input = kMidiInput},
                                    .frame = producer_.stats().stream_position}};
            auto submitted = producer_.submit_tracked(batch);
            if (!submitted) {
                const S error = submitted.error();
                // These three are waits, not failures. The state stays put, and the next advance()
                // submits again without a second cancel.
                if (error == S::QueueFull || error == S::ProducerBusy || error == S::ReceiptCapacityFull) return false;
                return fail(synth::message(error));
            }
            receipt_.emplace(std::move(*submitted));
            state_ = State::AwaitingReceipt;
            return std::nullopt;
        }
        case State::AwaitingReceipt: {
            using K = synth::ReceiptStatus::Kind;
            switch (receipt_->status().kind) {
                case K::Pending: return false;
                case K::Applied:
                    receipt_.reset();
                    state_ = State::Idle;
                    return true;
                case K::Completed:
                    // Discarded unapplied: withdraw and submit again.
                    receipt_.reset();
                    state_ = State::ReleaseRequested;
                    // False rather than an empty optional ends this advance(), so a reset that
                    // keeps being discarded cannot spin the loop.
                    return false;
                case K::Stopped: return fail(std::string(kStoppedBeforeRelease));
            }
            return false;
        }
    }
    return false;
}

}  // namespace orrin::service
