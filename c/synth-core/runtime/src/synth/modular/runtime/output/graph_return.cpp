/*
 * Turns a voice's oversampled stereo signal into host frames: gain, decimation, then output gain.
 * While both channels carry the same bits only the left filter runs; at the first difference the
 * right takes over the left's history and both run from then on. render_frames gives the frames
 * render_frame would, in passes of up to 64. A counter tracks how many frames the filters still
 * ring after the gain reaches zero, and note_on uses it to tell a sounding voice. A legacy return
 * hands its rendering, reset and copying to LegacyStereoHistory.
 */
#include "orrin/synth/modular/runtime/output/graph_return.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::synth {

ReturnResource make_return_resource(const GeneratorReturnPlan& plan) {
    auto coefficients = std::make_shared<ReturnCoefficients>();
    // Both tap sets share one array, half-band taps first and final taps right behind.
    // return_tail_samples reads them back at fixed offsets, so the order must stay.
    std::copy(plan.halfband_taps.begin(), plan.halfband_taps.end(), coefficients->begin());
    std::copy(plan.final_taps.begin(), plan.final_taps.end(), coefficients->begin() + plan.halfband_taps.size());
    return coefficients;
}

namespace {

// Position of the last non-zero value, if any.
std::optional<std::uint64_t> last_non_zero(std::span<const double> taps) noexcept {
    // Tests before it decrements, so the unsigned index never wraps and an empty span gives no
    // position.
    for (std::size_t i = taps.size(); i-- > 0;) {
        if (taps[i] != 0.0) return i;
    }
    return std::nullopt;
}

}  // namespace

// Tells how many oversampled samples an input still affects the output, judged by the last
// non-zero taps. With k = 78, X2 gives 78. With j = 11 as well, X4 gives f = 24 + 22 = 46 and a
// total of 2 × 78 + 46 = 202.
std::uint64_t return_tail_samples(const ReturnCoefficients& coefficients, RenderQuality quality) noexcept {
    if (quality == RenderQuality::X1) return 0;
    const std::span<const double> all(coefficients);
    const std::uint64_t k = last_non_zero(all.subspan(24, 79)).value_or(0);
    if (quality == RenderQuality::X2) return k;
    const auto j = last_non_zero(all.first(12));
    // Without a non-zero tap among the first twelve, the half-band stage still counts 23 samples.
    const std::uint64_t f = j ? 24 + 2 * *j : 23;
    return 2 * k + f;
}

GraphReturn GraphReturn::build(RenderQuality quality, const ReturnResource& resource, std::uint64_t gain_delay_len) {
    check(resource != nullptr, "graph return resource");
    GraphReturn r;
    // The enumerator's number is the exponent, so 2 gives a factor of 4.
    r.factor_ = std::uint64_t{1} << static_cast<unsigned>(quality);
    r.left_ = ReturnChannel{resource, {}, quality};
    r.right_ = ReturnChannel{resource, {}, quality};
    r.gain_delay_.assign(gain_delay_len, 0.0f);
    const std::uint64_t tail = return_tail_samples(*resource, quality) + gain_delay_len;
    // The factor is a power of two, so the shift turns oversampled samples into host frames,
    // rounded down: 202 samples at factor 4 are 50 frames.
    r.tail_frames_ = tail >> std::countr_zero(r.factor_);
    return r;
}

GraphReturn GraphReturn::build_legacy(RenderQuality quality, LegacyReturnLayout layout) {
    // The channels and the tail length keep their defaults, because the legacy path returns before
    // it would use them.
    GraphReturn r;
    r.legacy_ = LegacyStereoHistory::build(quality, layout);
    r.factor_ = r.legacy_->factor();
    return r;
}

float GraphReturn::delayed_gain(float gain) noexcept {
    if (gain_delay_.empty()) return gain;
    // The old entry is read before the new one replaces it, so a gain comes back after as many
    // calls as the ring is long. With length 3, the gain of call 0 returns on call 3.
    const float delayed = gain_delay_[gain_delay_position_];
    gain_delay_[gain_delay_position_] = gain;
    gain_delay_position_ = gain_delay_position_ + 1 == gain_delay_.size() ? 0 : gain_delay_position_ + 1;
    return delayed;
}

void GraphReturn::gain_period(std::span<const float> left, std::span<const float> right, float gain,
                              std::span<double> l, std::span<double> r) noexcept {
    // The ring advances once per oversampled sample, so its length counts those and not host
    // frames. The product of two floats is exact in double, so no rounding happens before the
    // filter.
    for (std::uint64_t s = 0; s < factor_; ++s) {
        const float delayed = delayed_gain(gain);
        l[s] = static_cast<double>(left[s]) * static_cast<double>(delayed);
        r[s] = static_cast<double>(right[s]) * static_cast<double>(delayed);
    }
}

void GraphReturn::count_tail(float gain) noexcept {
    // Takes the gain before its delay; tail_frames_ already includes the delay's length.
    if (gain != 0.0f) {  // NaN too
        tail_remaining_ = tail_frames_;
    } else if (tail_remaining_ > 0) {
        --tail_remaining_;
    }
}

void GraphReturn::count_tail_run(std::span<const float> gains) noexcept {
    // count_tail frame after frame: the last gain that is not 0 (NaN too)
    // starts the count again, every frame after it takes one off.
    std::size_t after = gains.size();
    std::uint64_t from = tail_remaining_;
    for (std::size_t f = gains.size(); f-- > 0;) {
        if (gains[f] != 0.0f) {
            after = gains.size() - 1 - f;
            from = tail_frames_;
            break;
        }
    }
    // With a tail of 50 frames, gains {1, 0, 0} leave after = 2 and a count of 48. With only
    // zeros, after is the run's length and the old count drops by that much, stopping at 0.
    tail_remaining_ = from > after ? from - after : 0;
}

namespace {

bool same_bits(std::span<const double> a, std::span<const double> b) noexcept {
    // Compares bits and not values: 0 and −0 differ, while identical NaNs match. Equal bits mean
    // the left result can stand in for the right exactly. b must be at least as long as a.
    return std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
        return orrin::bit_cast<std::uint64_t>(x) == orrin::bit_cast<std::uint64_t>(y);
    });
}

// Host frames the run form takes per pass: bounds its scratch on the stack.
constexpr std::size_t kPassFrames = 64;

}  // namespace

std::array<float, 2> GraphReturn::render_frame(std::span<const float> left, std::span<const float> right, float gain,
                                               float output_gain) noexcept {
    // The legacy history takes both gains as one product and applies it after its filter. The tail
    // counter is not touched on this path.
    if (legacy_) return legacy_->render_frame(left, right, gain * output_gain);
    // The scratch arrays below hold four samples per channel, which is the largest factor allowed.
    check(factor_ <= 4 && left.size() >= factor_ && right.size() >= factor_,
          "graph return receives one oversampled period per call");
    std::array<double, 4> l{};
    std::array<double, 4> r{};
    const std::span<double> ls(l.data(), factor_);
    const std::span<double> rs(r.data(), factor_);
    gain_period(left, right, gain, ls, rs);
    count_tail(gain);
    const auto code = static_cast<std::uint8_t>(left_.quality);
    if (mono_) {
        if (same_bits(ls, rs)) {
            const float y =
                static_cast<float>(ReturnDecimator::process(left_.history, *left_.resource, code, ls)) * output_gain;
            return {y, y};
        }
        // The right history has stood still during mono, so it takes the left's. This must happen
        // before the left filter sees the present samples, or the right would inherit them.
        right_.history = left_.history;
        // Channels that become equal again stay split; reset makes the return mono again, and
        // copy_from takes over the other's flag.
        mono_ = false;
    }
    const float yl = static_cast<float>(ReturnDecimator::process(left_.history, *left_.resource, code, ls));
    const float yr = static_cast<float>(ReturnDecimator::process(right_.history, *right_.resource, code, rs));
    return {yl * output_gain, yr * output_gain};
}

void GraphReturn::render_frames(std::span<const float> left, std::span<const float> right, std::span<const float> gains,
                                std::span<const float> output_gains, std::span<std::array<float, 2>> frames) noexcept {
    const std::size_t count = frames.size();
    check(gains.size() >= count && output_gains.size() >= count && left.size() >= count * factor_ &&
              right.size() >= count * factor_,
          "graph return receives one oversampled period per call");
    if (legacy_) {
        // The legacy form has no run version, so each frame goes through render_frame with its own
        // period.
        for (std::size_t f = 0; f < count; ++f) {
            frames[f] = render_frame(left.subspan(f * factor_, factor_), right.subspan(f * factor_, factor_), gains[f],
                                     output_gains[f]);
        }
        return;
    }
    check(factor_ <= 4, "graph return receives one oversampled period per call");
    if (factor_ == 1) {
        // No oversampling: the decimation passes its samples through, so a
        // frame is its gain stage and the output gain. Those are elementwise
        // and vectorise; the gain delay goes first as a ring, the tail counter
        // follows from the gains, and the channels split at the first frame
        // whose gained samples differ (their bits equal, so are the frames').
        for (std::size_t done = 0; done < count; done += kPassFrames) {
            const std::size_t n = std::min(kPassFrames, count - done);
            const float* g = gains.data() + done;
            std::array<float, kPassFrames> delayed;
            if (!gain_delay_.empty()) {
                for (std::size_t f = 0; f < n; ++f) delayed[f] = delayed_gain(g[f]);
                g = delayed.data();
            }
            // Counts from the gains as given and not from the delayed ones, as render_frame does.
            count_tail_run(gains.subspan(done, n));
            const float* const l = left.data() + done;
            const float* const r = right.data() + done;
            const float* const og = output_gains.data() + done;
            std::array<float, 2>* const out = frames.data() + done;
            std::uint64_t differ = 0;
            for (std::size_t f = 0; f < n; ++f) {
                const double a = static_cast<double>(l[f]) * static_cast<double>(g[f]);
                const double b = static_cast<double>(r[f]) * static_cast<double>(g[f]);
                // Gathers differing bits over the pass without a branch, so the loop stays
                // elementwise. The result is non-zero if one frame or more differed.
                differ |= orrin::bit_cast<std::uint64_t>(a) ^ orrin::bit_cast<std::uint64_t>(b);
                out[f] = {static_cast<float>(a) * og[f], static_cast<float>(b) * og[f]};
            }
            // The frames above were computed from both channels already, so the split only has to
            // bring the state up to date.
            if (mono_ && differ != 0) {
                right_.history = left_.history;
                mono_ = false;
            }
        }
        return;
    }
    const auto code = static_cast<std::uint8_t>(left_.quality);
    const std::size_t per = factor_;
    for (std::size_t done = 0; done < count; done += kPassFrames) {
        const std::size_t n = std::min(kPassFrames, count - done);
        // The gain stage and the tail counter frame by frame, then each
        // channel's decimation over the pass at once: its outputs do not feed
        // back, so they can run side by side.
        std::array<double, 4 * kPassFrames> l;
        // Room for the largest factor: at factor 2 a full pass fills 128 of the 256 values, packed
        // from the start.
        std::array<double, 4 * kPassFrames> r;
        for (std::size_t f = 0; f < n; ++f) {
            const std::size_t at = (done + f) * per;
            gain_period(left.subspan(at, per), right.subspan(at, per), gains[done + f],
                        std::span(l).subspan(f * per, per), std::span(r).subspan(f * per, per));
        }
        count_tail_run(gains.subspan(done, n));
        // While mono only the left history runs, up to the first frame whose
        // channels differ; the right one takes the left's history there.
        std::size_t split = 0;
        // Once split, the search is skipped and split stays 0, so the whole pass runs in stereo.
        // If the pass holds no difference, split ends at n and the right filter does not run.
        if (mono_) {
            while (split < n &&
                   same_bits(std::span(l).subspan(split * per, per), std::span(r).subspan(split * per, per))) {
                ++split;
            }
        }
        std::array<double, kPassFrames> yl;
        std::array<double, kPassFrames> yr;
        // Takes the left history exactly up to the split. With split = 10 and n = 64, ten frames
        // run here, the right copies the history, and both channels run the other 54.
        ReturnDecimator::process_run(left_.history, *left_.resource, code, std::span(l).first(split * per),
                                     std::span(yl).first(split));
        if (split < n) {
            if (mono_) {
                right_.history = left_.history;
                mono_ = false;
            }
            const std::size_t rest = n - split;
            ReturnDecimator::process_run(left_.history, *left_.resource, code,
                                         std::span(l).subspan(split * per, rest * per),
                                         std::span(yl).subspan(split, rest));
            ReturnDecimator::process_run(right_.history, *right_.resource, code,
                                         std::span(r).subspan(split * per, rest * per),
                                         std::span(yr).subspan(split, rest));
        }
        for (std::size_t f = 0; f < n; ++f) {
            const float og = output_gains[done + f];
            const float a = static_cast<float>(yl[f]) * og;
            // yr is filled only from the split on, so earlier frames must repeat the left value.
            frames[done + f] =
                f < split ? std::array<float, 2>{a, a} : std::array<float, 2>{a, static_cast<float>(yr[f]) * og};
        }
    }
}

void GraphReturn::reset() noexcept {
    if (legacy_) {
        legacy_->reset();
        return;
    }
    // Two cleared histories are equal again, which is what allows mono_ to be true below.
    left_.history = {};
    right_.history = {};
    std::fill(gain_delay_.begin(), gain_delay_.end(), 0.0f);
    gain_delay_position_ = 0;
    tail_remaining_ = 0;
    mono_ = true;
}

// Copies the running state into a return of the same kind and gain delay length. The gain delay
// reuses its buffer, and the coefficient resource is not copied, so both sides must already be
// bound to the same one.
void GraphReturn::copy_from(const GraphReturn& other) noexcept {
    check(legacy_.has_value() == other.legacy_.has_value(), "same program and resources bind return law");
    if (legacy_) {
        legacy_->copy_from(*other.legacy_);
        return;
    }
    check(gain_delay_.size() == other.gain_delay_.size(), "length mismatch");
    left_.history = other.left_.history;
    left_.quality = other.left_.quality;
    right_.history = other.right_.history;
    right_.quality = other.right_.quality;
    std::copy(other.gain_delay_.begin(), other.gain_delay_.end(), gain_delay_.begin());
    gain_delay_position_ = other.gain_delay_position_;
    factor_ = other.factor_;
    tail_frames_ = other.tail_frames_;
    tail_remaining_ = other.tail_remaining_;
    mono_ = other.mono_;
}

}  // namespace orrin::synth
