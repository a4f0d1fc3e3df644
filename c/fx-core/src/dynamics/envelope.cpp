/*
 * Sweeps a state-variable filter's cutoff with the level of a filtered sidechain. Each frame
 * passes through the sidechain filters, one follower per channel, the stereo link and the cutoff
 * curve, then through each channel's voice, which mixes the filtered sound back in. Building sets
 * every coefficient and fills the control cache; updating compares new controls with that cache
 * and redoes only what they affect. The per-frame code also reads mix, Q, morph and link straight
 * from the cache, so it must always hold the controls in force.
 */
#include "orrin/fx/dynamics/envelope.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/fx/dynamics/compressor.hpp"
#include "orrin/fx/dynamics/equalizer.hpp"
#include "shared/svf_tuning.hpp"

namespace orrin::fx {
namespace {

// Indexes both the incoming control values and the cache, so the order must match the
// descriptor's.
enum Control : std::size_t {
    kFrequency,
    kSpan,
    kQ,
    kMix,
    kMorph,
    kDirection,
    kBodyHz,
    kGainDb,
    kThreshold,
    kAttack,
    kRelease,
    kContour,
    kStereoLink,
    kLowCut,
    kHighCut,
    kRmsBlend,
    kDetectorMs,
    kListenKey,
};

constexpr double kBodyQ = 0.7071067811865476;

// A coefficient rounded to binary32, kept in binary64.
double detector_coefficient(double ms, double rate) noexcept {
    // The step of a one-pole smoother, 1 - exp(-1000 / (ms * rate)). At 10 ms and 48000 Hz that is
    // about 0.00208 of the remaining distance per frame. expm1 keeps the digits that subtracting
    // from 1 would lose.
    return static_cast<float>(-math::expm1(-1000.0 / (ms * rate)));
}

// Keeps the base between 20 Hz and 0.45 of the rate, and the top at or below that limit. At 48000
// Hz the limit is 21600: a 500 Hz base with a span of 3 octaves tops at 4000, while 6 octaves
// would reach 32000 and stops at 21600. A NaN frequency gives 20 Hz, because max keeps its first
// argument when the comparison fails.
void set_cutoffs(EnvelopeFilter& s, std::span<const double> v) noexcept {
    const double limit = 0.45 * s.sidechain.sample_rate;
    s.base = std::min(limit, std::max(20.0, v[kFrequency]));
    const double top = math::exp2(v[kSpan]) * s.base;
    s.top = std::isnan(top) ? limit : std::min(limit, top);
    s.span = s.top / s.base;
    // The logarithm belongs to this exact ratio, so it must be taken again whenever base or top
    // changes.
    s.span_kept = math::pow_log_parts(s.span, s.span_log_high, s.span_log_low);
}

void clear_svf_states(std::span<filter::SvfDesign64> filters) noexcept {
    for (filter::SvfDesign64& f : filters) f.ic1eq = f.ic2eq = 0.0;
}

// Tests for exact zero, which decaying states reach because the voice flushes them after each
// tick.
bool svf_states_zero(std::span<const filter::SvfDesign64> filters) noexcept {
    return std::all_of(filters.begin(), filters.end(),
                       [](const filter::SvfDesign64& f) { return f.ic1eq == 0.0 && f.ic2eq == 0.0; });
}

double envelope_follow(EnvelopeFilter& s, std::size_t channel, double x) noexcept {
    check(channel < 2, "envelope filter channel out of range");
    EnvelopeFollower& f = s.followers[channel];
    // The peak rises at once and falls by a fixed factor per frame.
    f.peak = std::fmax(std::fabs(x), f.peak * s.peak_decay);
    f.mean_square = f.mean_square + (x * x - f.mean_square) * s.detector_coefficient;
    // Blend 0 follows the peak, 1 the root mean square.
    const double level = f.peak + (std::sqrt(std::max(f.mean_square, 0.0)) - f.peak) * s.cache[kRmsBlend];
    f.envelope += (level - f.envelope) * (level > f.envelope ? s.attack_coefficient : s.release_coefficient);
    // Without these floors the values would shrink for a very long time through ever smaller
    // numbers. The mean square's floor is the square of the others'.
    if (f.envelope < 1e-15) f.envelope = 0.0;
    if (f.peak < 1e-15) f.peak = 0.0;
    if (f.mean_square < 1e-30) f.mean_square = 0.0;
    return f.envelope;
}

// `shares_tuning`: the channel's cutoff has the bits of channel 0's, tuned this frame.
double envelope_filter_voice(EnvelopeFilter& s, std::size_t channel, double x, double sidechain, double cutoff,
                             double body_amount, double listen, bool shares_tuning) noexcept {
    check(channel < 2, "envelope filter channel out of range");
    filter::SvfDesign64& sweep = s.sweep[channel];
    // Copying is valid only after channel 0 has been tuned in the same frame, so the channels must
    // run in order.
    if (shares_tuning && channel != 0 && same_bits(sweep.sample_rate, s.sweep[0].sample_rate)) {
        take_tuning(sweep, s.sweep[0]);
    } else {
        sweep.set_cutoff_q(cutoff, s.cache[kQ]);
    }
    const filter::SvfOutputs64 o = sweep.tick(x);
    flush_svf_states(sweep);
    const double band = sweep.k * o.band;
    const double morph = s.cache[kMorph];
    // What the band and low outputs leave of the input is the high output. Morph -1 gives low, 0
    // band and 1 high; -0.25 gives three quarters band and one quarter low.
    const double other = morph < 0.0 ? o.low : x - band - o.low;
    const double y = band + (other - band) * std::fabs(morph);
    const double change = y * s.wet_trim - x;
    filter::SvfDesign64& body = s.body[channel];
    const filter::SvfOutputs64 b = body.tick(change);
    flush_svf_states(body);
    // The filter works on the difference between wet and dry. Taking out its low and band parts
    // leaves the change above the body frequency, so the dry low end survives the sweep.
    const double kept = change - (body.k * b.band + b.low) * body_amount;
    const double mix = s.cache[kMix];
    // Returns the input untouched, but only after both filters have ticked, so their states are
    // current when the mix comes back up.
    if (mix == 0.0 && listen == 0.0) return x;
    const double out = x + mix * kept;
    return out + (sidechain - out) * listen;
}

}  // namespace

EnvelopeFilter envelope_filter_new(std::span<const double> v, float rate) noexcept {
    check(v.size() == kEnvelopeFilterControls, "envelope filter descriptor shape");
    const double r = rate;
    EnvelopeFilter s(r);
    s.sample_rate = rate;
    s.sidechain.set_frequency(false, v[kLowCut], v[kHighCut]);
    for (std::size_t i = 0; i < 2; ++i) {
        s.body[i] = filter::SvfDesign64::create(rate);
        s.body[i].set_cutoff_q(v[kBodyHz], kBodyQ);
        // The sweep gets no cutoff here, since the voice tunes it on each frame.
        s.sweep[i] = filter::SvfDesign64::create(rate);
    }
    // The factor exp(-1000 / (8 * rate)), an 8 ms decay: about 0.9974 per frame at 48000 Hz.
    s.peak_decay = 1.0 + static_cast<double>(static_cast<float>(math::expm1(-1000.0 / (8.0 * r))));
    s.attack_coefficient = detector_coefficient(v[kAttack], r);
    s.release_coefficient = detector_coefficient(v[kRelease], r);
    s.detector_coefficient = detector_coefficient(v[kDetectorMs], r);
    s.wet_trim = math::pow(10.0, 0.05 * v[kGainDb]);
    s.sensitivity = math::pow(10.0, 0.05 * v[kThreshold]);
    set_cutoffs(s, v);
    s.direction = parameter_ramp_coefficient(v[kDirection], 5.0, r);
    s.listen = parameter_ramp_coefficient(v[kListenKey], 4.0, r);
    std::copy(v.begin(), v.end(), s.cache.begin());
    return s;
}

void envelope_filter_update(EnvelopeFilter& s, std::span<const double> v) noexcept {
    check(v.size() == kEnvelopeFilterControls, "envelope filter descriptor shape");
    // A NaN control never equals its cached copy, so it takes the long way on each call.
    if (std::equal(v.begin(), v.end(), s.cache.begin())) return;
    auto differs = [&](std::size_t i) { return !(v[i] == s.cache[i]); };
    const double r = s.sidechain.sample_rate;
    if (differs(kAttack)) s.attack_coefficient = detector_coefficient(v[kAttack], r);
    if (differs(kRelease)) s.release_coefficient = detector_coefficient(v[kRelease], r);
    if (differs(kDetectorMs)) s.detector_coefficient = detector_coefficient(v[kDetectorMs], r);
    if (differs(kLowCut) || differs(kHighCut)) s.sidechain.set_frequency(true, v[kLowCut], v[kHighCut]);
    if (differs(kBodyHz)) {
        for (filter::SvfDesign64& b : s.body) b.set_cutoff_q(v[kBodyHz], kBodyQ);
    }
    if (differs(kFrequency) || differs(kSpan)) set_cutoffs(s, v);
    if (differs(kThreshold)) s.sensitivity = math::pow(10.0, 0.05 * v[kThreshold]);
    if (differs(kGainDb)) s.wet_trim = math::pow(10.0, 0.05 * v[kGainDb]);
    // Only the target moves; the value follows frame by frame in process. A non-finite control
    // leaves the old target.
    if (std::isfinite(v[kDirection])) s.direction.target = v[kDirection];
    if (std::isfinite(v[kListenKey])) s.listen.target = v[kListenKey];
    // Must come last, as the comparisons above need the previous values.
    std::copy(v.begin(), v.end(), s.cache.begin());
}

double envelope_cutoff(const EnvelopeFilter& s, double envelope) noexcept {
    // Maps the level into 0 to 1, with one half where the envelope equals the sensitivity.
    double x = envelope / (s.sensitivity + envelope);
    // Contour bends the position toward a smoothstep: at full contour 0.75 becomes 0.84375.
    x += ((3.0 - 2.0 * x) * x * x - x) * s.cache[kContour];
    // Direction 0 sweeps upward with level and 1 downward; 0.5 holds the middle whatever the
    // level. With a base of 500 Hz and a span of 8, the middle is about 1414 Hz.
    const double t = x + (1.0 - 2.0 * x) * s.direction.value;
    // The ratio's logarithm is kept from the last retune: pow's bits without its logarithm per sample.
    const double span = s.top / s.base;
    if (s.span_kept && span == s.span) return s.base * math::pow_with_log(span, s.span_log_high, s.span_log_low, t);
    return s.base * math::pow(span, t);
}

StereoFrame envelope_filter_process(EnvelopeFilter& s, float left, float right) noexcept {
    // A non-finite sample counts as silence for the sidechain.
    WideFrame k{std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
    ParameterRamps::advance(s.sidechain.high_pass, k, true);
    ParameterRamps::advance(s.sidechain.low_pass, k, false);
    // Read after both filters, which change the frame in place.
    const std::array<double, 2> side = {k.left, k.right};
    const std::array<double, 2> e = {envelope_follow(s, 0, side[0]), envelope_follow(s, 1, side[1])};
    const double loudest = std::fmax(e[0], e[1]);
    parameter_ramp_step(s.direction);
    const double link = s.cache[kStereoLink];
    std::array<double, 2> cutoff{};
    std::array<double, 2> level{};
    for (std::size_t i = 0; i < 2; ++i) {
        // Link 0 keeps each channel's own level and 1 gives both the louder. Levels 0.2 and 0.6 at
        // link 0.5 become 0.4 and 0.6.
        level[i] = e[i] + (loudest - e[i]) * link;
        // Linked channels mostly read the same level: its cutoff is worked out once.
        cutoff[i] = i != 0 && same_bits(level[i], level[0]) ? cutoff[0] : envelope_cutoff(s, level[i]);
        s.cutoffs[i] = static_cast<float>(cutoff[i]);
    }
    const bool shared = same_bits(cutoff[1], cutoff[0]);
    // Fades the body filter in over its lowest 20 Hz, so 5 Hz applies a quarter of it and 0
    // switches it off.
    const double body_amount = std::min(s.cache[kBodyHz] / 20.0, 1.0);
    const double listen = parameter_ramp_step(s.listen);
    const std::array<double, 2> x = {left, right};
    std::array<float, 2> out{};
    for (std::size_t i = 0; i < 2; ++i) {
        out[i] = static_cast<float>(envelope_filter_voice(s, i, x[i], side[i], cutoff[i], body_amount, listen, shared));
    }
    return {out[0], out[1]};
}

// Clears what past sound left in the filters and followers; tunings, coefficients and the control
// cache stay.
void envelope_filter_reset(EnvelopeFilter& s) noexcept {
    clear_svf_states(s.sweep);
    clear_svf_states(s.body);
    s.followers = {};
    s.sidechain.settle();
    land_ramp(s.direction);
    land_ramp(s.listen);
    s.cutoffs = {};
}

bool envelope_filter_at_rest(const EnvelopeFilter& s, double mix, double listen, double body) noexcept {
    // With listen fully on and settled, the output is the sidechain alone, so the sweep and body
    // states cannot be heard.
    const bool listening = listen == 1.0 && s.listen.value == 1.0 && s.listen.target == 1.0;
    // Both the coming control and the cached one must be zero before a stage is ignored, as either
    // may still let it sound.
    if (!listening && (mix != 0.0 || s.cache[kMix] != 0.0)) {
        if (!svf_states_zero(s.sweep)) return false;
        if ((body != 0.0 || s.cache[kBodyHz] != 0.0) && !svf_states_zero(s.body)) return false;
    }
    // With listen off and its ramp finished, the sidechain cannot reach the output, so its tail
    // does not matter.
    if (listen == 0.0 && s.listen.value == 0.0 && s.listen.target == 0.0) return true;
    return s.sidechain.silent();
}

}  // namespace orrin::fx
