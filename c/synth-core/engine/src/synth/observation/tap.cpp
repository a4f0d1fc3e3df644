/*
 * Samples a selected track's probe values at a set interval while the engine renders, and passes
 * them to a client as records. Creation makes a pair: the tap receives selections through a
 * hand-off and pushes records into a channel that both ends share. Each call to serve takes the
 * newest selection, checks the clock, then publishes a capture or an error if one is due. highest_
 * holds the furthest position seen, and due_frame_ the next position at which to capture.
 */
#include "orrin/synth/observation/tap.hpp"

#include <algorithm>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"

namespace orrin::synth {

// Tests the track, then its generation, and only then asks the instrument. A generation that
// differs means the graph changed since the selection was made, and the error carries the current
// one.
Status<ObservationError> capture_track_probe(Engine& engine, const ProbeRequest& request, std::uint8_t track,
                                             std::uint64_t generation, ProbeObservation& out) {
    if (track >= engine.tracks().size() || !engine.tracks()[track].instrument) {
        return fail(ObservationError::of(ObservationError::Kind::TrackUnavailable));
    }
    const Track& t = engine.tracks()[track];
    if (t.generation != generation) return fail(ObservationError::graph_changed(t.generation));
    ORRIN_TRY_WITH(t.instrument->probe_observation(request, out), ObservationError::probe);
    return {};
}

Result<std::pair<ObservationTap, ObservationClient>, ObservationError> ObservationTap::create(
    std::uint32_t sample_rate, std::uint64_t start_position, std::uint64_t packets, std::uint64_t interval_us) {
    if (packets < 1 || packets > 64 || interval_us < 1 || interval_us > 1'000'000) {
        return fail(ObservationError::of(ObservationError::Kind::InvalidPolicy));
    }
    if (sample_rate < 8000 || sample_rate > 384000) {
        return fail(ObservationError::of(ObservationError::Kind::InvalidRate));
    }
    auto handoff = sync::handoff_channel<ObservationSelection>(4);
    if (!handoff) stop("observation selection hand-off");
    auto channel = std::make_shared<ObservationChannel>(packets);
    // Both factors are small, so the product is exact; a remainder rounds up.
    const std::uint64_t product = std::uint64_t{sample_rate} * interval_us;
    // For example, 44100 Hz and 1000 microseconds give 44.1 frames, which becomes 45. Rounding up
    // also keeps the interval at one frame or more: 8000 Hz with 1 microsecond gives 1, not 0.
    const std::uint64_t frames = (product + 999'999) / 1'000'000;
    ObservationTap tap(std::move(handoff->second), channel, frames, sample_rate, start_position);
    return std::pair{std::move(tap), ObservationClient{std::move(handoff->first), std::move(channel)}};
}

void ObservationTap::schedule_after(std::uint64_t position) noexcept {
    // Tested by subtraction, as the sum itself could wrap round to a small frame and be due at
    // once. With no room left, periodic capture stops until something sets due_ again.
    if (position > std::numeric_limits<std::uint64_t>::max() - frames_per_interval_) {
        due_ = false;
        return;
    }
    due_ = true;
    due_frame_ = position + frames_per_interval_;
}

void ObservationTap::serve(Engine& engine, std::uint64_t position,
                           const std::optional<ObservationError>& render) noexcept {
    served_ = true;
    if (!channel_->open.load(std::memory_order_acquire)) {
        selection_state_ = kNoSelection;
        return;
    }
    // The replaced selection goes back through the hand-off's return ring.
    if (const ObservationSelection* newer = receiver_.take_latest()) {
        selection_ = *newer;
        selection_state_ = kReportGeneration;
        due_ = true;
        // A new selection is due at once instead of waiting out the interval of the one it
        // replaces.
        due_frame_ = highest_;
        channel_->selection_sequence.store(++sequence_, std::memory_order_release);
    }
    // Taken before highest_ moves, so the test below can tell whether this call brought new
    // frames.
    const std::uint64_t previous = highest_;
    if (position < highest_) {
        pending_ = ObservationError::of(ObservationError::Kind::ClockDiscontinuity);
    }
    highest_ = std::max(highest_, position);
    if (selection_state_ == kNoSelection || selection_.kind == ObservationSelection::kNothing) return;
    if (!render && position == previous) return;  // nothing new was rendered

    ObservationRecord record;
    record.selection = selection_;
    record.track = selection_.track;
    // The track may no longer exist, so its generation is read only when the index is in range.
    if ((selection_state_ & kReportGeneration) != 0 && selection_.track < engine.tracks().size()) {
        record.generation = engine.tracks()[selection_.track].generation;
    }
    if (pending_) {
        record.content = *pending_;
        if (render) {
            due_ = true;
            due_frame_ = position;
        } else {
            schedule_after(position);
        }
    } else if (!render) {
        // Between due frames nothing is published. The test is at-or-after because positions
        // advance by blocks and may step over the exact frame.
        if (!due_ || position < due_frame_) return;
        const std::uint32_t engine_rate = saturating_u32(engine.sample_rate());
        // Frames were converted from microseconds with sample_rate_, so at another engine rate the
        // interval would be wrong; the mismatch is published in place of values.
        if (engine_rate == sample_rate_) {
            ProbeObservation probe;
            auto captured =
                capture_track_probe(engine, selection_.probe, selection_.track, selection_.generation, probe);
            if (captured) {
                record.content = probe;
            } else {
                record.content = captured.error();
            }
        } else {
            record.content = ObservationError::sample_rate_mismatch(sample_rate_, engine_rate);
        }
        schedule_after(position);
    } else {
        record.content = *render;
        // After a render error the next capture is due immediately, so recovery shows on the first
        // call with new frames.
        due_ = true;
        due_frame_ = position;
    }
    // Positions count rendered frames, so the last one rendered is one less: 512 frames end at
    // frame 511. Zero stays zero and does not wrap.
    record.position = highest_ == 0 ? 0 : highest_ - 1;
    record.sample_rate = sample_rate_;
    // A record that does not fit is dropped and not counted. The count is stored with release
    // order after the push, so a reader that acquires it also sees the record.
    if (channel_->records.push_one(record)) {
        published_ = saturating_add(published_, std::uint64_t{1});
        channel_->published.store(published_, std::memory_order_release);
    }
}

}  // namespace orrin::synth
