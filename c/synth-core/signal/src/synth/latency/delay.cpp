/*
 * Delays a stereo stream by a fixed amount through a ring of past frames. create turns two
 * latencies into a plan and takes any budget reservation, from_plan allocates the ring, and
 * process then runs once per frame. Bypass returns the input, whole mode returns the slot about to
 * be overwritten, and fractional mode filters across the ring.
 */
#include "orrin/synth/latency/delay.hpp"

#include <utility>

namespace orrin::synth {
namespace {

SynthesisStorageError layout_error(dsp::StorageLayoutError fault) noexcept {
    return SynthesisStorageError(dsp::SynthesisResourceError(fault));
}

}  // namespace

Result<LatencyDelay, SynthesisStorageError> LatencyDelay::create(const dsp::SynthesisBudget* budget, float own,
                                                                 float target) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto plan, LatencyPlan::create(own, target), layout_error);
    std::optional<dsp::SynthesisReservation> reservation;
    // A line made without a budget works the same but holds no reservation.
    if (budget != nullptr && plan.mode != LatencyMode::Bypass && plan.history_bytes != 0) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto taken, budget->reserve(plan.history_bytes, 1), SynthesisStorageError);
        reservation = std::move(taken);
    }
    return from_plan(plan, std::move(reservation));
}

Result<LatencyDelay, SynthesisStorageError> LatencyDelay::from_plan(
    const LatencyPlan& plan, std::optional<dsp::SynthesisReservation> reservation) {
    LatencyDelay line;
    line.mode_ = plan.mode;
    line.own_ = plan.latency;
    line.delay_ = plan.delay;
    if (plan.mode != LatencyMode::Bypass) {
        line.capacity_ = plan.history_frames;
        line.fir_offset_ = plan.buffer_delay;
        // calloc rather than a zeroing loop: the pages of a long line stay
        // untouched until sound reaches them, and a size the system cannot
        // give is a refusal instead of an abort.
        line.history_.reset(static_cast<StereoSample*>(std::calloc(plan.history_frames, sizeof(StereoSample))));
        if (!line.history_) return fail(layout_error(dsp::StorageLayoutError::CapacityOverflow));
    }
    if (plan.mode == LatencyMode::Fractional) line.taps_ = dsp::design_fractional_delay(plan.fraction);
    line.reservation_ = std::move(reservation);
    return line;
}

StereoSample LatencyDelay::process(float left, float right) noexcept {
    if (mode_ == LatencyMode::Bypass) return {left, right};
    StereoSample* const h = history_.get();
    // This slot was written capacity_ calls ago, so in whole mode, where the capacity equals the
    // delay, it is already the output. It must be read before the next line overwrites it.
    const StereoSample old = h[write_];
    h[write_] = {left, right};
    const std::uint64_t sounding = (left != 0.0f || right != 0.0f) ? 1 : 0;
    const std::uint64_t was_sounding = (old.left != 0.0f || old.right != 0.0f) ? 1 : 0;
    // Keeps a count of ring frames with a nonzero channel by adding the frame that enters and
    // removing the one that leaves, so the ring is not scanned. Negative zero counts as silence.
    non_silent_ = non_silent_ + sounding - was_sounding;

    StereoSample out = old;
    if (mode_ == LatencyMode::Fractional) {
        // Tap j reads the pair written fir_offset + j samples ago.
        std::uint64_t i = write_ >= fir_offset_ ? write_ - fir_offset_ : write_ + capacity_ - fir_offset_;
        double l = 0.0;
        double r = 0.0;
        // The capacity is fir_offset_ plus the tap count, so the last tap lands on the oldest
        // frame in the ring. The walk goes back in time and wraps from slot 0 to the end. Sums
        // stay in double and are rounded once.
        for (std::size_t j = 0; j < dsp::kFractionalDelayTaps; ++j) {
            const double tap = taps_[j];
            l += static_cast<double>(h[i].left) * tap;
            r += static_cast<double>(h[i].right) * tap;
            i = i == 0 ? capacity_ - 1 : i - 1;
        }
        out = {static_cast<float>(l), static_cast<float>(r)};
    }
    // Advances only after the filter has read, since its offsets count back from the frame just
    // written.
    if (++write_ == capacity_) write_ = 0;
    return out;
}

}  // namespace orrin::synth
