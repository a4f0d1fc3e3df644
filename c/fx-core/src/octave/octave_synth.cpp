/*
 * Follows the pitch of a stereo input and adds synthesized octave voices to it. The cleaned input
 * is band-limited at the full rate, decimated into a ring and compared with its own past to give
 * estimates. follow_estimate turns these into a lock, octave_track derives a gate, a gliding
 * frequency and a shared phase, and octave_voices and octave_output make the sound.
 * octave_synth_update has to run before the first frame, because the constructor leaves the
 * controls as NaN. The frame step and the run share these helpers and the state, so a stream can
 * switch between them.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>
#include <variant>

#include "octave/octave_ops.hpp"
#include "octave/svf_cascade.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/fx/history/history.hpp"
#include "shared/studio_helpers.hpp"

namespace orrin::fx {
namespace {

// The order is the layout of the incoming values and of OctaveSynth::copies. Adding or moving an
// entry means changing the descriptor and kControls with it.
enum Control : std::size_t {
    kDry,
    kDownOne,
    kDownTwo,
    kUp,
    kSubColor,
    kUpperColor,
    kSubCutHz,
    kWetCutoffHz,
    kTrackingLowHz,
    kTrackingHighHz,
    kTrackingConfidence,
    kTrackingFloorDb,
    kAttackMs,
    kReleaseMs,
    kGlideMs,
};

// A relative distance, taken against the larger of the two frequencies compared.
constexpr double kLockTolerance = 0.045;
constexpr double kSemitone = 1.059463094359;

// x rounded to the nearest integer, halves away from zero.
double nearest(double x) noexcept { return std::round(x); }

// Written as a negated equality so that NaN differs from everything, itself included. The first
// update relies on this to see every control as changed.
bool differs(double a, double b) noexcept { return !(a == b); }

// A single NaN or infinity would otherwise stay in the recursive filters and the envelope long
// after the bad sample has passed.
float clean(float x) noexcept { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

PitchDetector::PitchDetector(float rate) noexcept {
    const double r = rate;
    // Whole-number decimation keeps the analysis rate at 3000 Hz or above when the input rate is.
    // At 44100 the quotient 14.7 becomes 14, giving 3150 Hz; a rate below 3000 is not decimated.
    const double b = std::trunc(r / 3000.0);
    decimation_ = b >= 1.0 ? static_cast<std::uint64_t>(b) : 1;
    analysis_rate_ = r / static_cast<double>(decimation_);
    const double c = analysis_rate_;
    // The cascades run before decimation, so they are designed for the full rate although their
    // cutoff follows the analysis rate. At 3150 Hz it is 882 Hz, below the 1575 Hz where the kept
    // frames would fold.
    for (auto& cascade : lowpass_) cascade = butterworth8_lowpass(rate, std::min(0.28 * c, 920.0));
    for (filter::SvfDesign64& h : highpass_) {
        h = filter::SvfDesign64::create(rate);
        h.set_cutoff_q(12.0, 0.7071067811865476);
    }
    // These lengths count decimated frames. At 3150 Hz the window is 113 frames, the hop 11, and
    // the longest lag 145, just past one period of 22 Hz.
    window_ = static_cast<std::uint64_t>(nearest(0.036 * c));
    hop_ = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(nearest(0.0035 * c)));
    lag_limit_ = static_cast<std::uint64_t>(std::ceil(c / 22.0)) + 1;
    check(lag_limit_ < kLagEntries, "pitch lag inside its sums");
    decimation_countdown_ = decimation_;
    // Starting at one makes the first kept frame trigger an analysis, which then finds too little
    // history and reports NoPitch.
    hop_countdown_ = 1;
}

// Clears the history but keeps the filter designs and lengths. The ring, the lag sums and stored_
// must be cleared together, since the sums are later reduced by frames read back from the ring.
void PitchDetector::reset() noexcept {
    for (auto& cascade : lowpass_) svf_clear_states(cascade);
    svf_clear_states(highpass_);
    ring_left_.fill(0.0);
    ring_right_.fill(0.0);
    cross_.fill(0.0);
    current_.fill(0.0);
    lagged_.fill(0.0);
    head_ = 0;
    stored_ = 0;
    decimation_countdown_ = decimation_;
    hop_countdown_ = 1;
}

PitchEstimate PitchDetector::push(double left, double right, double high_hz) noexcept {
    const std::array<double, 2> x = limit(left, right);
    return push_limited(x[0], x[1], high_hz);
}

// Runs on every input frame, including those the decimation drops, because the filters need the
// full-rate signal.
std::array<double, 2> PitchDetector::limit(double left, double right) noexcept {
    std::array<double, 2> x = {left, right};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        filter::SvfDesign64& h = highpass_[ch];
        const filter::SvfOutputs64 o = filter::svf_tick_flushed(h, x[ch]);
        // The high-pass output is what remains of the input after the scaled band and low outputs
        // are removed; it then feeds the low-pass cascade.
        x[ch] = svf_lowpass_cascade(lowpass_[ch], x[ch] - h.k * o.band - o.low);
    }
    return x;
}

void PitchDetector::band_limit(std::span<filter::Lanes2d> frames) noexcept {
    // Both channels' filters share their designs: the left's coefficients serve both lanes.
    constexpr std::size_t kSections = std::tuple_size_v<decltype(lowpass_)::value_type>;
    const SvfPairCoefficients high = svf_pair_coefficients(highpass_[0]);
    const SvfPair high_k = svf_both(highpass_[0].k);
    // States are copied into lane pairs here and written back after the loop, so limit and
    // band_limit can follow one another on the same stream.
    SvfPairStates high_states = svf_pair_states(highpass_[0], highpass_[1]);
    std::array<SvfPairCoefficients, kSections> c;
    std::array<SvfPairStates, kSections> states;
    for (std::size_t i = 0; i < kSections; ++i) {
        c[i] = svf_pair_coefficients(lowpass_[0][i]);
        states[i] = svf_pair_states(lowpass_[0][i], lowpass_[1][i]);
    }
    // In waves: step u takes the high-pass to frame u and section i to frame
    // u - 1 - i, which the section before took in step u - 1. Each filter sees
    // its frames in order; the stages' chains overlap instead of one frame's
    // whole cascade waiting for the frame before.
    const std::size_t n = frames.size();
    // The extra kSections steps drain the cascade. With four sections, step 5 takes the high-pass
    // to frame 5, section 0 to frame 4 and section 3 to frame 1; the last step, n + 3, finishes
    // frame n - 1.
    for (std::size_t u = 0; u < n + kSections; ++u) {
        if (u < n) {
            SvfPair& x = frames[u];
            const SvfPairOutputs o = svf_pair_tick(high, high_states.ic1, high_states.ic2, x);
            x = x - high_k * o.band - o.low;
        }
#pragma GCC unroll 4
        for (std::size_t i = 0; i < kSections; ++i) {
            // The first test must come first: it rejects steps where the unsigned u - 1 - i would
            // wrap. The second skips sections that have already finished the run.
            if (u < i + 1 || u - 1 - i >= n) continue;
            SvfPair& y = frames[u - 1 - i];
            y = svf_pair_tick(c[i], states[i].ic1, states[i].ic2, y).low;
        }
    }
    svf_store_pair_states(highpass_[0], highpass_[1], high_states);
    for (std::size_t i = 0; i < kSections; ++i) svf_store_pair_states(lowpass_[0][i], lowpass_[1][i], states[i]);
}

PitchEstimate PitchDetector::push_decimated(double left, double right, double high_hz) noexcept {
    // The head moves backwards, from 0 to 511 and then 510, so the frame j steps back lies at
    // head_ + j.
    head_ = (head_ + kRingFrames - 1) % kRingFrames;
    ring_left_[head_] = ring_left_[head_ + kRingFrames] = left;
    ring_right_[head_] = ring_right_[head_ + kRingFrames] = right;

    // stored_ still excludes the frame just written, so it equals the number of older frames to
    // pair with. On the very first frame n is 0 and no sum changes.
    const std::uint64_t n = std::min(lag_limit_, stored_);
    check(n < kLagEntries, "pitch lag inside its sums");
    // The lags' sums are independent: two lags in two lanes, each lane with
    // the one-lag steps. Lags up to `leaving` also drop the frame leaving the window.
    const std::uint64_t leaving = stored_ >= window_ ? std::min(n, stored_ - window_) : 0;
    check(window_ + leaving < kRingFrames, "pitch ring index inside its frames");
    using Pair = filter::Lanes2d;
    const double* const lefts = ring_left_.data() + head_;
    const double* const rights = ring_right_.data() + head_;
    const auto both = [](double x) { return Pair{x, x}; };
    const auto load = [](const double* p) {
        Pair v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    const auto store = [](double* p, Pair v) { std::memcpy(p, &v, sizeof v); };
    const Pair now_right = both(rights[0]), now_left = both(lefts[0]);
    const Pair now_power = now_right * now_right + now_left * now_left;
    const Pair gone_right = both(rights[window_]), gone_left = both(lefts[window_]);
    const Pair gone_power = gone_right * gone_right + gone_left * gone_left;
    struct Sums {
        Pair cross, current, lagged;
    };
    // One step of lags i and i + 1, or of lag i twice; `read(p)` gives the
    // lanes' frames from p, the channel's newest frame.
    const auto step = [&](Sums s, auto read, auto drop) {
        const Pair lag_right = read(rights), lag_left = read(lefts);
        s.cross = s.cross + (now_right * lag_right + now_left * lag_left);
        s.current = s.current + now_power;
        s.lagged = s.lagged + (lag_right * lag_right + lag_left * lag_left);
        if constexpr (decltype(drop)::value) {
            const Pair gone_lag_right = read(rights + window_), gone_lag_left = read(lefts + window_);
            s.cross = s.cross - (gone_right * gone_lag_right + gone_left * gone_lag_left);
            s.current = s.current - gone_power;
            s.lagged = s.lagged - (gone_lag_right * gone_lag_right + gone_lag_left * gone_lag_left);
        }
        return s;
    };
    // The end is inclusive and the return value is the next lag to do. An empty range, such as 1
    // to 0, returns its start untouched.
    const auto lag_range = [&](std::uint64_t i, std::uint64_t end, auto drop) {
        for (; i + 1 <= end; i += 2) {
            const auto pair = [i, &load](const double* p) { return load(p + i); };
            const Sums s = step({load(&cross_[i]), load(&current_[i]), load(&lagged_[i])}, pair, drop);
            store(&cross_[i], s.cross);
            store(&current_[i], s.current);
            store(&lagged_[i], s.lagged);
        }
        if (i > end) return i;
        // An odd lag left over is computed in both lanes and lane 0 is kept, so the neighbouring
        // lag's sums are not touched.
        const auto single = [i, &both](const double* p) { return both(p[i]); };
        const Sums s = step({both(cross_[i]), both(current_[i]), both(lagged_[i])}, single, drop);
        cross_[i] = s.cross[0];
        current_[i] = s.current[0];
        lagged_[i] = s.lagged[0];
        return i + 1;
    };
    // The inner call handles the lags that drop a pair, and its result starts the outer one. With
    // leaving at 42 and n at 138, that is 1 to 42, then 43 to 138.
    lag_range(lag_range(1, leaving, std::true_type{}), n, std::false_type{});
    // Must follow the lag work, which counts older frames only. The cap matches the ring, beyond
    // which frames are overwritten.
    stored_ = std::min<std::uint64_t>(stored_ + 1, kRingFrames);

    // The sums advance with every kept frame, but the peak search runs once per hop. In between,
    // the default NoAnalysis tells the caller to hold what it has.
    if (--hop_countdown_ != 0) return {};
    hop_countdown_ = hop_;
    return analyse(high_hz);
}

PitchEstimate PitchDetector::analyse(double high_hz) const noexcept {
    using Tag = PitchEstimate::Tag;
    const double c = analysis_rate_;
    const double settle = nearest(0.012 * c);
    const double stored = static_cast<double>(stored_);
    const double fresh = std::max(stored - settle, 0.0);
    // Limits the search to lags with enough history. At 3000 Hz settle is 36, so 60 stored frames
    // allow 24 lags, 120 allow 80 by the two-thirds bound, and a full ring allows the whole 138.
    const double g = std::min({fresh, static_cast<double>(lag_limit_), std::floor(2.0 * stored / 3.0)});
    // The search starts at lag 2 and needs a neighbour on both sides, so fewer than three lags
    // cannot yield a peak.
    if (g < 3.0) return {Tag::NoPitch};
    const auto lags = static_cast<std::uint64_t>(g);
    check(lags < kLagEntries, "pitch lag inside its sums");

    // Gives 1 when the signal repeats exactly at lag t. Near-silence, or a NaN denominator, counts
    // as 0 so that it cannot form a peak, and the clamp absorbs rounding left in the running sums.
    const auto nsdf = [this](std::uint64_t t) {
        const double denominator = current_[t] + lagged_[t];
        if (!(denominator > 1e-10)) return 0.0;
        return std::clamp(2.0 * cross_[t] / denominator, -1.0, 1.0);
    };
    struct Peak {
        double frequency;
        double clarity;
    };
    std::array<Peak, kLagEntries> peaks{};
    std::size_t count = 0;
    double best = 0.0;
    for (std::uint64_t t = 2; t < lags; ++t) {
        const double v = nsdf(t - 1);
        const double a = nsdf(t);
        const double cn = nsdf(t + 1);
        if (!(a >= 0.55 && a > v && a > cn)) continue;
        // Fits a parabola through the three points; being a strict maximum makes the divisor
        // negative, not zero. For 0.8, 0.95 and 0.9, delta is 0.5 * -0.1 / -0.2 = 0.25 and the
        // clarity 0.95625, so lag 30 at 3000 Hz reads 3000 / 30.25, about 99.2 Hz.
        const double delta = std::clamp(0.5 * (v - cn) / (v - 2.0 * a + cn), -0.5, 0.5);
        const Peak p{c / (static_cast<double>(t) + delta), std::min(1.0, a - 0.25 * (v - cn) * delta)};
        peaks[count++] = p;
        best = std::max(best, p.clarity);
    }
    const Peak* chosen = nullptr;
    // Peaks are stored by rising lag, so this takes the highest frequency whose clarity comes
    // close enough to the best. Multiples of the true period score almost as well and would
    // otherwise win by a hair.
    for (std::size_t i = 0; i < count && chosen == nullptr; ++i) {
        const double ratio = peaks[i].frequency / c;
        // The bar loosens as frequency rises: at a tenth of the analysis rate it is 0.9921 of the
        // best, at a quarter about 0.958, and it stops at 0.943. The best peak clears it, so
        // nothing is chosen only when no peak was found.
        const double bar = (0.993 - std::min(9.0 * ratio * ratio * ratio * ratio, 0.05)) * best;
        if (peaks[i].clarity >= bar) chosen = &peaks[i];
    }
    if (chosen == nullptr) return {Tag::NoPitch};
    // Reported as found, although above the tracking range; follow_estimate turns it down and the
    // lock is released.
    if (chosen->frequency > high_hz) return {Tag::Pitch, chosen->frequency, chosen->clarity};
    Peak result = *chosen;
    // An octave error picks a subharmonic; a clear peak at a whole multiple above wins.
    for (std::size_t i = 0; i < count && peaks[i].frequency > high_hz; ++i) {
        const double ratio = peaks[i].frequency / chosen->frequency;
        if (ratio >= 1.95 && std::abs(ratio - nearest(ratio)) < 0.05 && peaks[i].clarity >= 0.965 * chosen->clarity) {
            result = peaks[i];
            break;
        }
    }
    return {Tag::Pitch, result.frequency, result.clarity};
}

double octave_voice_wave(double phase, double frequency, double rate, double colour) noexcept {
    return octave_voice_wave_of_sine(math::sin(2.0 * std::numbers::pi * phase), frequency, rate, colour);
}

double octave_voice_wave_of_sine(double s, double frequency, double rate, double colour) noexcept {
    // From q = 0.06 up the quotient rounds to at least 1, so the fade is 1 without the division.
    const double q = 0.46 - 5.0 * frequency / rate;
    const double fade = q >= 0.06 ? 1.0 : std::min(1.0, std::max(0.0, q / 0.06));
    const double s2 = s * s;
    // The harmonics come from the sine by the multiple-angle identities, 3s - 4s³ for the third
    // and 16s⁵ - 20s³ + 5s for the fifth, so one sine call per voice is enough.
    return s + colour * (0.25 * (3.0 - 4.0 * s2) * s + 0.1 * (16.0 * s2 * s2 - 20.0 * s2 + 5.0) * s * fade);
}

OctaveSynth::OctaveSynth(float rate) noexcept
    : detector(rate), envelope_coefficient(studio::time_constant_coefficient(22.0, rate)), sample_rate(rate) {
    // NaN compares unequal to any value, so the first update computes every coefficient.
    copies.fill(std::numeric_limits<double>::quiet_NaN());
}

void octave_synth_update(OctaveSynth& synth, std::span<const double> values) noexcept {
    check(values.size() == OctaveSynth::kControls, "octave descriptor shape");
    std::array<bool, OctaveSynth::kControls> changed{};
    bool any = false;
    // The flag is assigned inside the accumulation, without short-circuiting, so changed[] is
    // complete even after the first difference.
    for (std::size_t i = 0; i < changed.size(); ++i) any |= changed[i] = differs(values[i], synth.copies[i]);
    if (!any) return;
    const double rate = synth.sample_rate;
    // A cut of 0 gives a coefficient of exactly 0, which octave_output takes as filter off.
    if (changed[kSubCutHz]) {
        synth.subsonic_coefficient =
            static_cast<float>(1.0 - math::exp(-2.0 * std::numbers::pi * 0.644 * values[kSubCutHz] / rate));
    }
    if (changed[kWetCutoffHz]) {
        // NaN is tested explicitly because std::min would return it when it is the first argument.
        // It selects the highest cutoff allowed, 0.45 of the rate.
        const double f = std::isnan(values[kWetCutoffHz]) ? 0.45 * rate : std::min(values[kWetCutoffHz], 0.45 * rate);
        const double sigma = math::sin(std::numbers::pi * f / rate);
        // y is 1 - cos of the cutoff's angle per sample, written with the half-angle sine to stay
        // accurate at low cutoffs. At a quarter of the rate y is 1 and the coefficient is √3 - 1,
        // about 0.732.
        const double y = 2.0 * sigma * sigma;
        synth.lowpass_coefficient = static_cast<float>(std::sqrt((2.0 + y) * y) - y);
    }
    if (changed[kTrackingFloorDb]) synth.floor = math::pow(10.0, values[kTrackingFloorDb] / 20.0);
    if (changed[kAttackMs]) synth.attack = studio::time_constant_coefficient(values[kAttackMs], rate);
    if (changed[kReleaseMs]) synth.release = studio::time_constant_coefficient(values[kReleaseMs], rate);
    // Zero glide means a jump: with a coefficient of 1 the glided frequency equals the locked
    // pitch on the next tracked frame.
    if (changed[kGlideMs])
        synth.glide = values[kGlideMs] == 0.0 ? 1.0 : studio::time_constant_coefficient(values[kGlideMs], rate);
    // Comes last because the comparison needs the old values. The per-frame code reads its levels,
    // ranges and colours from these copies.
    std::copy_n(values.begin(), synth.copies.size(), synth.copies.begin());
}

namespace {

// Tracks the lock from one estimate; returns whether the lock was lost.
bool follow_estimate(OctaveSynth& s, const PitchEstimate& e, double level) noexcept {
    using Tag = PitchEstimate::Tag;
    // Between analyses the lock stays as it was, and this is not reported as a loss.
    if (e.tag == Tag::NoAnalysis) return false;
    const std::array<double, OctaveSynth::kControls>& v = s.copies;
    const double high = v[kTrackingHighHz];
    // The lower limit is held at least a semitone below the upper one, so crossed settings still
    // leave a usable range. With low at 500 and high at 400 it becomes about 377.6 Hz.
    const bool acceptable = e.tag == Tag::Pitch && level >= s.floor && e.clarity >= v[kTrackingConfidence] &&
                            e.frequency <= high && e.frequency >= std::min(v[kTrackingLowHz], high / kSemitone);
    if (!acceptable) {
        // Clearing the flag also retires previous, which is read only while the flag is set. A new
        // lock then needs two agreeing estimates.
        s.has_estimate = false;
        s.pitch = 0.0f;
        return true;
    }
    const double f = e.frequency;
    const double pitch = s.pitch;
    // With the pitch at 0 this is false for a positive f, so a first estimate cannot lock on its
    // own. From a lock at 100 Hz, 104 is followed at once (4 < 4.68), while 106 has to be close to
    // the estimate before it.
    const bool near_pitch = std::abs(pitch - f) < kLockTolerance * std::max(pitch, f);
    const bool confirmed = s.has_estimate && std::abs(s.previous - f) < kLockTolerance * std::max(s.previous, f);
    // An unconfirmed jump leaves the old pitch sounding; it is remembered in previous so that the
    // next estimate can confirm it.
    if (near_pitch || confirmed) s.pitch = static_cast<float>(f);
    s.has_estimate = true;
    s.previous = f;
    return false;
}

}  // namespace

namespace {

// The phase multipliers are relative to a phase running at a quarter of the pitch: 2 gives half
// the pitch, 1 a quarter and 8 twice. They are whole numbers, so wrapping the shared phase at 1
// causes no jump in a voice.
struct Voice {
    Control level;
    double phase_multiplier;
    double frequency_multiplier;
    Control colour;
};
// clang-format off
constexpr std::array<Voice, 3> kVoices = {{
    {kDownOne, 2.0, 0.5, kSubColor},
    {kDownTwo, 1.0, 0.25, kSubColor},
    {kUp, 8.0, 2.0, kUpperColor},
}};
// clang-format on

// The tracking part of a frame, its input already band-limited for the
// detector: envelope, estimate, gate and glide; returns the phase the voices take.
double octave_track(OctaveSynth& s, double l, double r, double limited_left, double limited_right) noexcept {
    // Smooths the louder channel's power. For a steady sine of amplitude 0.5 it settles near
    // 0.125, and the root times √2 below turns that back into 0.5.
    s.envelope = (std::max(l * l, r * r) - s.envelope) * s.envelope_coefficient + s.envelope;
    if (s.envelope < 1e-20) s.envelope = 0.0;
    const double level = std::sqrt(s.envelope) * 1.4142135623730951;
    const std::array<double, OctaveSynth::kControls>& v = s.copies;

    const PitchEstimate e = s.detector.push_limited(limited_left, limited_right, v[kTrackingHighHz]);
    double target = 0.0;
    // follow_estimate has to run first, since it may clear or set the pitch tested after it. On a
    // loss the target stays 0 and glided keeps its frequency, so the release fades out on the last
    // note.
    if (!follow_estimate(s, e, level) && s.pitch > 0.0f) {
        const double pitch = s.pitch;
        // From silence the glide starts at the new pitch; otherwise a note would slide in from the
        // frequency of an earlier one.
        const double from = s.gate == 0.0 ? pitch : s.glided;
        s.glided = (pitch - from) * s.glide + from;
        target = level < s.floor ? 0.0 : level;
    }
    const double k = target > s.gate ? s.attack : s.release;
    s.gate = (target - s.gate) * k + s.gate;
    // An exponential release approaches zero without arriving. The snap lets voice_sounds skip the
    // voices and octave_synth_at_rest become true.
    if (target == 0.0 && s.gate < 1e-7) s.gate = 0.0;

    // The voices take the phase from before the step. At 200 Hz and 48000 the step is 50 / 48000,
    // for voices at 50, 100 and 400 Hz.
    const double phase = s.phase;
    s.phase += s.glided * 0.25 / static_cast<double>(s.sample_rate);
    if (s.phase >= 1.0) s.phase -= 1.0;
    return phase;
}

// Whether voice i sounds at the gate.
bool voice_sounds(const OctaveSynth& s, std::size_t i, double gate) noexcept {
    return !(s.copies[kVoices[i].level] == 0.0 || gate == 0.0);
}

// The voices at the gate; `sines` the voices' sines at their phases (read
// only for sounding voices).
std::array<float, 3> octave_voices(const OctaveSynth& s, double gate, double glided,
                                   const std::array<double, 3>& sines) noexcept {
    const std::array<double, OctaveSynth::kControls>& v = s.copies;
    std::array<float, 3> voices{};
    for (std::size_t i = 0; i < kVoices.size(); ++i) {
        const Voice& voice = kVoices[i];
        if (!voice_sounds(s, i, gate)) continue;
        // The frequency passed here sets only the fade of the fifth harmonic; the oscillation
        // itself is already in the sine.
        const double wave =
            octave_voice_wave_of_sine(sines[i], voice.frequency_multiplier * glided, s.sample_rate, v[voice.colour]);
        voices[i] = static_cast<float>(v[voice.level] * (gate * wave));
    }
    return voices;
}

// The voices mixed, filtered and added to the dry frame.
StereoFrame octave_output(OctaveSynth& s, float left, float right, const std::array<float, 3>& voices) noexcept {
    float sub = voices[1] + voices[0];
    const float ks = s.subsonic_coefficient;
    // Zeroing the states while the filter is off keeps a leftover value from blocking
    // octave_synth_at_rest.
    if (ks == 0.0f) {
        s.subsonic = {};
    } else {
        for (float& state : s.subsonic) {
            // Two one-pole low-passes in series, each subtracted from the signal, form a
            // high-pass. It acts on the two lower voices; the upper one joins at the low-pass
            // below.
            state = flush_subnormal((sub - state) * ks + state);
            sub -= state;
        }
    }
    s.lowpass = flush_subnormal((voices[2] + sub - s.lowpass) * s.lowpass_coefficient + s.lowpass);
    const float wet = s.lowpass;
    const double dry = s.copies[kDry];
    // Returns the dry frame bit for bit; adding a zero would turn a negative zero into a positive
    // one.
    if (dry == 1.0 && wet == 0.0f) return {left, right};
    return {static_cast<float>(static_cast<double>(left) * dry) + wet,
            static_cast<float>(static_cast<double>(right) * dry) + wet};
}

double voice_angle(std::size_t i, double phase) noexcept {
    return 2.0 * std::numbers::pi * (kVoices[i].phase_multiplier * phase);
}

// Frames a run tracks ahead of its voices.
constexpr std::size_t kOctaveStretch = 64;

}  // namespace

StereoFrame octave_synth_process(OctaveSynth& s, StereoFrame in) noexcept {
    const float left = clean(in.left);
    const float right = clean(in.right);
    const std::array<double, 2> limited = s.detector.limit(left, right);
    const double phase = octave_track(s, left, right, limited[0], limited[1]);
    std::array<double, 3> sines{};
    for (std::size_t i = 0; i < kVoices.size(); ++i) {
        if (voice_sounds(s, i, s.gate)) sines[i] = math::sin(voice_angle(i, phase));
    }
    return octave_output(s, left, right, octave_voices(s, s.gate, s.glided, sines));
}

void octave_synth_process_run(OctaveSynth& s, std::span<const WideFrame> in, std::span<StereoFrame> out) noexcept {
    check(in.size() == out.size(), "an effect run writes one frame per input frame");
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    constexpr std::size_t N = kOctaveStretch;
    for (std::size_t start = 0; start < in.size(); start += N) {
        const std::size_t n = std::min(N, in.size() - start);
        // The voices do not feed the tracking: the detector's cascades over the
        // stretch in lanes, the tracking frame by frame, the voices' sines in
        // one array call, then the voices and the output filters.
        std::array<StereoFrame, N> dry;
        std::array<filter::Lanes2d, N> limited;
        for (std::size_t t = 0; t < n; ++t) {
            // Narrowing to float comes before the cleaning, so the run feeds the detector the same
            // kind of values as the frame step.
            dry[t] = {clean(static_cast<float>(in[start + t].left)), clean(static_cast<float>(in[start + t].right))};
            limited[t] = filter::Lanes2d{dry[t].left, dry[t].right};
        }
        s.detector.band_limit(std::span(limited.data(), n));
        // Tracking moves s.gate and s.glided on to the end of the stretch before a voice is made,
        // so the value for each frame is saved.
        std::array<double, N> gate;
        std::array<double, N> glided;
        // Only sounding voices' sines, packed in frame order, as the frame step takes them.
        std::array<double, 3 * N> sines;
        std::size_t sounding = 0;
        for (std::size_t t = 0; t < n; ++t) {
            const double phase = octave_track(s, dry[t].left, dry[t].right, limited[t][0], limited[t][1]);
            gate[t] = s.gate;
            glided[t] = s.glided;
            for (std::size_t i = 0; i < kVoices.size(); ++i) {
                if (voice_sounds(s, i, gate[t])) sines[sounding++] = voice_angle(i, phase);
            }
        }
        kernels.sine(sines.data(), sines.data(), sounding);
        // The voices do not feed one another across frames: all of them, then the filters.
        std::array<std::array<float, 3>, N> voices;
        // Walks the packed sines in the order they were written. If two voices sound on every
        // frame, frame 3 begins at index 6.
        std::size_t next = 0;
        for (std::size_t t = 0; t < n; ++t) {
            std::array<double, 3> at{};
            for (std::size_t i = 0; i < kVoices.size(); ++i) {
                if (voice_sounds(s, i, gate[t])) at[i] = sines[next++];
            }
            voices[t] = octave_voices(s, gate[t], glided[t], at);
        }
        // The output filters carry state from frame to frame, so this pass has to go in order.
        for (std::size_t t = 0; t < n; ++t) out[start + t] = octave_output(s, dry[t].left, dry[t].right, voices[t]);
    }
}

// Keeps the control copies and coefficients, so no update is needed afterwards. previous may stay,
// since it is not read while has_estimate is false.
void octave_synth_reset(OctaveSynth& s) noexcept {
    s.detector.reset();
    s.has_estimate = false;
    s.pitch = 0.0f;
    s.lowpass = 0.0f;
    s.envelope = 0.0;
    s.glided = 0.0;
    s.gate = 0.0;
    s.phase = 0.0;
    s.subsonic = {};
}

// Looks at what can still reach the output: the gate and the filter states. The detector and
// envelope may hold history while this is true.
bool octave_synth_at_rest(const OctaveSynth& s) noexcept {
    return s.subsonic[0] == 0.0f && s.subsonic[1] == 0.0f && s.lowpass == 0.0f && s.gate == 0.0;
}

namespace detail {

OctaveSynth* StudioOps<StudioKind::Octave>::construct(const StorageShape& shape, std::span<const double> values) {
    const auto* rate = std::get_if<RateShape>(&shape);
    check(rate != nullptr && rate->studio == StudioKind::Octave, kPlannedLayoutMessage);
    auto* state = new OctaveSynth(rate->sample_rate);
    // Replaces the constructor's NaN controls before the state can process a frame. The caller
    // owns the returned pointer.
    octave_synth_update(*state, values);
    return state;
}

bool StudioOps<StudioKind::Octave>::matches(const State& state, const StorageShape& shape) noexcept {
    const auto* rate = std::get_if<RateShape>(&shape);
    // The whole shape is compared, so a different sample rate means the state cannot be reused.
    return rate != nullptr && *rate == RateShape{StudioKind::Octave, 0, state.sample_rate};
}

}  // namespace detail
}  // namespace orrin::fx
