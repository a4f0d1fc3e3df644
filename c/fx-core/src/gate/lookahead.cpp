/*
 * Lowers a stereo signal according to a filtered copy of itself, with the audio delayed so that
 * the gain can move before the sound it applies to. Each frame passes through the sidechain
 * filters, peak and mean-square followers and three gates, one per channel and one for the louder
 * level. The resulting reductions are blended by the stereo link and applied to what leaves the
 * delay line. The delay length is fixed at construction and also lengthens the hold, while the
 * other settings can be updated as it runs. Mix, link and detector blend are read from the control
 * cache per frame.
 */
#include "orrin/fx/gate/lookahead.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/dynamics/compressor.hpp"

namespace orrin::fx {
namespace {

enum Control : std::size_t {
    kThreshold,
    kRatio,
    kKnee,
    kRange,
    kHysteresis,
    kAttack,
    kHold,
    kRelease,
    kPeakRelease,
    kRmsBlend,
    kDetectorMs,
    kLowCut,
    kHighCut,
    kStereoLink,
    kListenKey,
    kMix,
};

// Indexed by the mode's numeric value. These are frame counts whatever the sample rate, so 480
// lasts 10 ms at 48000 Hz but 5 ms at 96000 Hz.
constexpr std::uint64_t kLookaheadFrames[] = {0, 96, 240, 480};

// The one-pole coefficient of a time constant; a time of exactly 0 jumps.
double time_coefficient(double ms, double rate) noexcept {
    return ms == 0.0 ? 1.0 : -math::expm1(-1000.0 / (rate * ms));
}

// Detection sees the signal before the delay, so the hold is extended by the delay to cover audio
// still waiting in it. 10 ms at 48000 Hz with 96 frames gives 480 + 96 = 576. A negative or NaN
// time fails the comparison and leaves just the delay.
std::uint64_t hold_steps(double ms, double rate, std::uint64_t lookahead) noexcept {
    const double steps = std::round(0.001 * ms * rate);
    return (steps > 0.0 ? static_cast<std::uint64_t>(steps) : 0) + lookahead;
}

std::uint64_t count_nonzero(const LookaheadDelay::Frame& f) noexcept {
    return static_cast<std::uint64_t>(std::count_if(f.begin(), f.end(), [](float v) { return v != 0.0f; }));
}

// Blends from peak to RMS before converting: peak 0.5 and mean square 0.0625 at blend 0.5 give
// 0.375, about -8.5 dB. The lower bound avoids the logarithm of 0 and limits silence to -240 dB.
double level_db(double peak, double mean_square, double blend) noexcept {
    const double level = blend == 0.0 ? peak : peak + (std::sqrt(mean_square) - peak) * blend;
    return 20.0 * math::log10(std::max(level, 1e-12));
}

}  // namespace

std::uint64_t lookahead_frames(ExpanderLookahead mode) noexcept {
    const auto index = static_cast<std::size_t>(mode);
    check(index < std::size(kLookaheadFrames), "expander look-ahead out of range");
    return kLookaheadFrames[index];
}

// With no frames the buffer is null, and the zero count keeps the fill from touching it.
void LookaheadDelay::clear() noexcept {
    std::fill_n(buffer.get(), frames, Frame{});
    nonzero = 0;
    write = 0;
}

LookaheadDelay lookahead_delay_new(ExpanderLookahead mode) {
    LookaheadDelay d;
    d.frames = lookahead_frames(mode);
    // make_unique zeroes the array, so the line starts silent and agrees with a nonzero count of
    // 0.
    if (d.frames != 0) d.buffer = std::make_unique<LookaheadDelay::Frame[]>(d.frames);
    return d;
}

// The slot at the write position holds the oldest frame, so it is read before being overwritten; a
// frame comes out exactly `frames` pushes later.
LookaheadDelay::Frame lookahead_delay_push(LookaheadDelay& d, const LookaheadDelay::Frame& frame) noexcept {
    if (d.frames == 0) return frame;
    LookaheadDelay::Frame& slot = d.buffer[d.write];
    const LookaheadDelay::Frame out = slot;
    // Keeps a running count of nonzero samples in the buffer, so the rest test needs no scan.
    // Adding before subtracting keeps the unsigned count from passing below zero.
    d.nonzero = d.nonzero + count_nonzero(frame) - count_nonzero(out);
    slot = frame;
    d.write = d.write + 1 == d.frames ? 0 : d.write + 1;
    return out;
}

void expander_gate_step(filter::ExpanderChannelState& gate, const filter::ExpanderSettings& settings,
                        double level_db) noexcept {
    filter::expander_gain_step(gate, settings, level_db);
}

std::unique_ptr<ExpanderState> expander_new(std::span<const double> v, ExpanderLookahead mode, double rate) {
    check(v.size() == kExpanderControls, "expander descriptor shape");
    auto s = std::make_unique<ExpanderState>(rate);
    s->mode = mode;
    s->sidechain.set_frequency(false, v[kLowCut], v[kHighCut]);
    // Built before the hold is computed, which needs its frame count.
    s->lookahead = lookahead_delay_new(mode);
    filter::ExpanderSettings& e = s->settings;
    e.attack_coefficient = time_coefficient(v[kAttack], rate);
    e.release_coefficient = time_coefficient(v[kRelease], rate);
    s->rms_coefficient = time_coefficient(v[kDetectorMs], rate);
    // This is the share of the peak kept per sample, the complement of a smoothing coefficient; a
    // release of 0 keeps nothing, so the peak follows the input directly.
    s->peak_decay = v[kPeakRelease] == 0.0 ? 0.0 : 1.0 - time_coefficient(v[kPeakRelease], rate);
    e.hold_steps = hold_steps(v[kHold], rate, s->lookahead.frames);
    e.threshold_db = v[kThreshold];
    e.hysteresis_db = v[kHysteresis];
    e.ratio = v[kRatio];
    e.knee_db = v[kKnee];
    e.range_db = v[kRange];
    s->listen = parameter_ramp_coefficient(std::isfinite(v[kListenKey]) ? v[kListenKey] : 0.0, 4.0, rate);
    std::copy(v.begin(), v.end(), s->cache.begin());
    return s;
}

void expander_update(ExpanderState& s, std::span<const double> v) noexcept {
    check(v.size() == kExpanderControls, "expander descriptor shape");
    // A NaN control never compares equal, so it always gets past this early return.
    if (std::equal(v.begin(), v.end(), s.cache.begin())) return;
    auto differs = [&](std::size_t i) { return !(v[i] == s.cache[i]); };
    const double rate = s.sample_rate;
    filter::ExpanderSettings& e = s.settings;
    if (differs(kLowCut) || differs(kHighCut)) s.sidechain.set_frequency(true, v[kLowCut], v[kHighCut]);
    if (differs(kAttack)) e.attack_coefficient = time_coefficient(v[kAttack], rate);
    if (differs(kRelease)) e.release_coefficient = time_coefficient(v[kRelease], rate);
    if (differs(kPeakRelease)) {
        s.peak_decay = v[kPeakRelease] == 0.0 ? 0.0 : 1.0 - time_coefficient(v[kPeakRelease], rate);
    }
    if (differs(kDetectorMs)) s.rms_coefficient = time_coefficient(v[kDetectorMs], rate);
    if (differs(kHold)) e.hold_steps = hold_steps(v[kHold], rate, s.lookahead.frames);
    e.threshold_db = v[kThreshold];
    e.hysteresis_db = v[kHysteresis];
    e.ratio = v[kRatio];
    e.knee_db = v[kKnee];
    e.range_db = v[kRange];
    // A non-finite value leaves the ramp heading for its previous target.
    if (std::isfinite(v[kListenKey])) s.listen.target = v[kListenKey];
    std::copy(v.begin(), v.end(), s.cache.begin());
}

StereoFrame expander_process(ExpanderState& s, float left, float right) noexcept {
    // The detector path takes 0 for a non-finite sample, which would otherwise stay in the
    // recursive filters and followers. The audio path still carries the original sample.
    WideFrame k{std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
    ParameterRamps::advance(s.sidechain.high_pass, k, true);
    ParameterRamps::advance(s.sidechain.low_pass, k, false);
    const std::array<double, 2> side = {k.left, k.right};
    std::array<double, 2> levels{};
    for (std::size_t i = 0; i < 2; ++i) {
        double& p = s.peaks[i];
        double& q = s.mean_squares[i];
        // Rises at once to a louder sample and otherwise decays by a fixed factor.
        p = std::fmax(std::fabs(side[i]), p * s.peak_decay);
        q = q + (side[i] * side[i] - q) * s.rms_coefficient;
        // Tiny remnants become exact zeros before they turn subnormal. The limits match, 1e-24
        // being 1e-12 squared, and lie at the -240 dB bound of level_db.
        if (p < 1e-12) p = 0.0;
        if (q < 1e-24) q = 0.0;
        levels[i] = level_db(p, q, s.cache[kRmsBlend]);
    }
    expander_gate_step(s.gates[0], s.settings, levels[0]);
    expander_gate_step(s.gates[1], s.settings, levels[1]);
    // All three gates step each frame whatever the link setting, so moving the link finds each of
    // them up to date.
    expander_gate_step(s.gates[2], s.settings, std::fmax(levels[0], levels[1]));
    // The filtered key travels with the audio, so listening to it stays aligned with the delayed
    // signal.
    const LookaheadDelay::Frame d =
        lookahead_delay_push(s.lookahead, {left, right, static_cast<float>(side[0]), static_cast<float>(side[1])});
    // Stepped before the early returns, so the ramp and the delay advance on each frame whichever
    // output is chosen.
    const double w = parameter_ramp_step(s.listen);
    const double mix = s.cache[kMix];
    if (w == 1.0) return {d[2], d[3]};
    if (w == 0.0 && mix == 0.0) return {d[0], d[1]};
    const double unlinked = 1.0 - s.cache[kStereoLink];
    const double linked = s.gates[2].reduction_db;
    std::array<float, 2> out{};
    for (std::size_t i = 0; i < 2; ++i) {
        // Moves from the linked reduction to the channel's own: 6 dB linked and 10 dB own at link
        // 0.75 give 6 + 4 * 0.25 = 7 dB.
        const double a = linked + (s.gates[i].reduction_db - linked) * unlinked;
        // pow is a function of `a` alone; an equal reduction (equal zeros give 1) keeps the gain.
        if (!(a == s.last_reduction_db[i])) {
            s.last_reduction_db[i] = a;
            s.last_gain[i] = math::pow(10.0, -a / 20.0);
        }
        const double g = s.last_gain[i];
        // Mix scales the gain's distance from 1: a gain of 0.5 at mix 0.5 acts as 0.75.
        const double h = d[i] * ((g - 1.0) * mix + 1.0);
        out[i] = static_cast<float>(h + (d[i + 2] - h) * w);
    }
    return {out[0], out[1]};
}

// The remembered reduction and gain can stay, as the gain depends on that reduction alone and not
// on past audio.
void expander_reset(ExpanderState& s) noexcept {
    s.peaks = {};
    s.mean_squares = {};
    s.gates = {};
    s.sidechain.settle();
    s.lookahead.clear();
    land_ramp(s.listen);
}

// Gate states are not consulted, since a gain applied to zeros gives zeros. Without a delay the
// count stays 0 and the sidechain alone decides.
bool expander_at_rest(const ExpanderState& s) noexcept { return s.lookahead.nonzero == 0 && s.sidechain.silent(); }

}  // namespace orrin::fx
