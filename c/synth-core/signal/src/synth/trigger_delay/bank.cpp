/*
 * Turns trigger inputs into delayed gate pulses, one job per channel, one frame per call. A frame
 * first cleans the settings, then finds rising edges, then handles reset and pause, and last walks
 * the channels in rising order to arm, start and count down their jobs. The high flags and the
 * jobs persist between calls, so frames have to be rendered in sequence.
 */
#include "orrin/synth/trigger_delay/bank.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

// An infinity is replaced by the fallback just as NaN is; it is not clamped to the nearer bound.
float clamped_finite(float value, float fallback, float low, float high) noexcept {
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace

TriggerChannelSettings TriggerChannelSettings::sanitize() const noexcept {
    TriggerChannelSettings s;
    s.delay = clamped_finite(delay, 0.0f, 0.0f, 60000.0f);
    s.width = clamped_finite(width, 10.0f, 0.0f, 60000.0f);
    s.threshold = clamped_finite(threshold, 0.5f, -16.0f, 16.0f);
    s.hysteresis = clamped_finite(hysteresis, 0.0f, 0.0f, 32.0f);
    s.level = clamped_finite(level, 1.0f, -16.0f, 16.0f);
    s.policy = policy;
    return s;
}

// On a busy job, policy 0 ignores the new trigger, policy 1 restarts it and other values lengthen
// it. Lengthening keeps the running delay and the chained flag: a pulse with 5 samples left and a
// new width of 8 gets 8.
void TriggerJob::arm(std::uint64_t delay, std::uint64_t width_samples, bool chain, std::uint8_t policy) noexcept {
    if (busy() && policy != 1) {
        if (policy == 0) return;
        if (waiting) {
            width = std::max(width, width_samples);
        } else {
            pulse_left = std::max(pulse_left, width_samples);
        }
        return;
    }
    waiting = true;
    delay_left = delay;
    width = width_samples;
    pulse_left = 0;
    chained = chain;
}

TriggerDelayBank::TriggerDelayBank(std::uint8_t channel_count, float rate) noexcept
    : channel_count_(std::clamp<std::uint8_t>(channel_count, 1, kTriggerChannels)), clock_(rate) {}

TriggerDelayFrame TriggerDelayBank::render_frame(const std::array<TriggerChannelSettings, kTriggerChannels>& raw,
                                                 TriggerCoupling coupling,
                                                 const TriggerDelayRequest& request) noexcept {
    std::array<TriggerChannelSettings, kTriggerChannels> settings;
    std::array<bool, kTriggerChannels> edge{};
    for (std::size_t c = 0; c < kTriggerChannels; ++c) {
        settings[c] = (c < channel_count_ ? raw[c] : TriggerChannelSettings{}).sanitize();
        const float v = request.trigger[c];
        if (request.trigger_present[c] && std::isfinite(v)) {
            // The band straddles the threshold. A threshold of 0.5 with hysteresis 0.2 goes high
            // at 0.6 and low again below 0.4.
            const float half = settings[c].hysteresis * 0.5f;
            if (trigger_high_[c]) {
                if (v < settings[c].threshold - half) trigger_high_[c] = false;
            } else if (v >= settings[c].threshold + half) {
                trigger_high_[c] = true;
                edge[c] = true;
            }
        } else {
            // A missing or non-finite input counts as low, so a high value after the gap is a new
            // edge.
            trigger_high_[c] = false;
        }
    }
    bool reset_edge = false;
    if (request.reset_present && std::isfinite(request.reset)) {
        if (reset_high_) {
            if (request.reset < 0.5f) reset_high_ = false;
        } else if (request.reset >= 0.5f) {
            reset_high_ = true;
            reset_edge = true;
        }
    } else {
        reset_high_ = false;
    }

    TriggerDelayFrame frame;
    if (reset_edge) jobs_.fill(TriggerJob{});
    // The edge flags were already updated above, so an edge that arrives during a pause is used up
    // and does not fire later.
    if (reset_edge || !request.enabled) {
        // Paused or just reset: nothing arms, nothing counts down.
        for (std::size_t c = 0; c < channel_count_; ++c) {
            frame.busy[c] = jobs_[c].busy();
            frame.any_busy = frame.any_busy || frame.busy[c];
        }
        return frame;
    }
    // A start on one channel reaches the next within the same frame, which is why the order of the
    // channels matters. With zero delays a whole series fires in one frame.
    bool carry = false;
    for (std::size_t c = 0; c < channel_count_; ++c) {
        TriggerJob& job = jobs_[c];
        const TriggerChannelSettings& s = settings[c];
        const bool fires = edge[c] || (coupling == TriggerCoupling::Parallel && edge[0]) || carry;
        if (fires) {
            // A job fired by a carry is itself chained, so a series under way goes on even if the
            // coupling has changed.
            job.arm(clock_.samples(s.delay, request.delay_offset[c]), clock_.samples(s.width, request.width_offset[c]),
                    coupling == TriggerCoupling::Series || carry, s.policy);
        }
        // This test follows arming, so a zero delay starts at once. A zero width still reports an
        // event, with no gate.
        if (job.waiting && job.delay_left == 0) {
            job.waiting = false;
            job.pulse_left = job.width;
            frame.event[c] = true;
            frame.gate_high[c] = job.width > 0;
            frame.busy[c] = job.width > 0;
            carry = job.chained;
        } else {
            frame.gate_high[c] = job.pulse_left > 0;
            frame.busy[c] = frame.gate_high[c] || job.waiting;
            carry = false;
        }
        frame.gate[c] = frame.gate_high[c] ? s.level : 0.0f;
        // Counting after the test makes a delay of 3 start three frames after arming, and a width
        // of 2 hold the gate for two frames.
        if (job.delay_left > 0) --job.delay_left;
        if (job.pulse_left > 0) --job.pulse_left;
        frame.any_busy = frame.any_busy || frame.busy[c];
        frame.any_event = frame.any_event || frame.event[c];
    }
    return frame;
}

}  // namespace orrin::synth
