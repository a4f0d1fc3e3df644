#include "orrin/synth/instruments/models/subtractive.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

#include "model_settings.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/short_exp2.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"
#include "orrin/filter/svf/design_runs.hpp"

namespace orrin::synth {

namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

OscConfig sanitize_osc(const OscConfig& o) noexcept {
    return OscConfig{
        .waveform = o.waveform,
        .octave = std::clamp<std::int8_t>(o.octave, -3, 3),
        .detune_cents = clamp_or_default(o.detune_cents, 0.0f, -100.0f, 100.0f),
        .level = clamp_or_default(o.level, 1.0f, 0.0f, 1.0f),
        .pulse_width = clamp_or_default(o.pulse_width, 0.5f, 0.05f, 0.95f),
    };
}

float lfo_increment_for(float rate_hz, float sample_rate) noexcept {
    const float hz = std::isfinite(rate_hz) ? rate_hz : 1.0f;
    return std::clamp(hz, 0.0f, 40.0f) / sample_rate;
}

// Pulse width and waveform into the oscillator. A change to the triangle
// starts its integrator at the triangle's value for the current phase.
void apply_osc(BlepOscillator& osc, const OscConfig& o) noexcept {
    const float width = std::isfinite(o.pulse_width) ? o.pulse_width : 0.5f;
    osc.set_pulse_width(std::clamp(width, 0.05f, 0.95f));
    const auto waveform = static_cast<std::uint8_t>(o.waveform);
    if (waveform == BlepOscillator::kTriangle && osc.waveform() != BlepOscillator::kTriangle) {
        osc.set_integrator(1.0f - 4.0f * std::fabs(osc.phase() - 0.5f));
    }
    osc.set_waveform(waveform);
}

// The octaves from 440 Hz of an oscillator's pitch.
float pitch_octaves(const OscConfig& o, float pitch, float vibrato_cents) noexcept {
    float p = (o.detune_cents + vibrato_cents) / 100.0f + (12.0f * float(o.octave) + pitch);
    if (!std::isfinite(p)) p = 69.0f;
    p = std::clamp(p, -150.0f, 150.0f);
    return (p - 69.0f) / 12.0f;
}

float oscillator_hz(const OscConfig& o, float pitch, float vibrato_cents, subtractive_detail::Exp2Memo& exp2) noexcept {
    return 440.0f * exp2(pitch_octaves(o, pitch, vibrato_cents));
}

}  // namespace

float subtractive_detail::Exp2Memo::operator()(float x) noexcept {
    const auto bits = orrin::bit_cast<std::uint32_t>(x);
    if (!held_ || bits != bits_) {
        bits_ = bits;
        value_ = math::exp2f_short(x);
        held_ = true;
    }
    return value_;
}

void subtractive_detail::exp2_short_run(const float* x, float* out, std::size_t n) noexcept {
    using Lanes2d = double __attribute__((vector_size(16)));
    using Lanes2l = std::int64_t __attribute__((vector_size(16)));
    using Lanes2u = std::uint64_t __attribute__((vector_size(16)));
    using namespace lanes::transcendental_detail;
    namespace binary32_detail = math::binary32_detail;
    using binary32_detail::kTwoToThe32nds;
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        // small_exponential's steps on 2^x = e^(x ln 2).
        const Lanes2d p = Lanes2d{double(x[i]), double(x[i + 1])} * kLn2Full;
        // Lanes outside the short range (NaN too) go on from 0 and take exp2f.
        const Lanes2l in_range = (p <= binary32_detail::kSmallExpLimit) & (p >= -binary32_detail::kSmallExpLimit);
        const Lanes2d from = reinterpret_cast<Lanes2d>(reinterpret_cast<Lanes2l>(p) & in_range);
        Lanes2d k{};
        const Lanes2d e = binary32_detail::small_exponential_series(from, k);
        const Lanes2l whole = __builtin_convertvector(k, Lanes2l);
        const Lanes2d scale = reinterpret_cast<Lanes2d>(reinterpret_cast<Lanes2u>((whole >> 5) + 1023) << 52);
        const Lanes2d t{kTwoToThe32nds[whole[0] & 31], kTwoToThe32nds[whole[1] & 31]};
        const Lanes2d value = (t + t * e) * scale;
        for (std::size_t l = 0; l < 2; ++l) {
            const bool short_path = in_range[l] != 0 && binary32_detail::binary32_rounds_alike(value[l]);
            out[i + l] = short_path ? float(value[l]) : math::exp2f(x[i + l]);
        }
    }
    for (; i < n; ++i) out[i] = math::exp2f_short(x[i]);
}

SubtractiveConfig default_subtractive_config() noexcept {
    const OscConfig osc{
        .waveform = OscWaveform::Saw, .octave = 0, .detune_cents = 0.0f, .level = 1.0f, .pulse_width = 0.5f};
    const AdsrConfig env{};
    return SubtractiveConfig{
        .osc1 = osc,
        .osc2 = osc,
        .noise_level = 0.0f,
        .filter = {.cutoff_hz = 1200.0f,
                   .resonance = 0.2f,
                   .env_amount_oct = 2.5f,
                   .key_tracking = 0.5f,
                   .velocity_to_cutoff = 0.4f},
        .filter_env = env,
        .amp_env = env,
        .vibrato = {.rate_hz = 5.0f, .depth_cents = 0.0f},
        .gain = 1.0f,
    };
}

SubtractiveConfig sanitize_subtractive(const SubtractiveConfig& c, float sample_rate) noexcept {
    return SubtractiveConfig{
        .osc1 = sanitize_osc(c.osc1),
        .osc2 = sanitize_osc(c.osc2),
        .noise_level = clamp_or_default(c.noise_level, 0.0f, 0.0f, 1.0f),
        .filter =
            {
                .cutoff_hz = clamp_or_default(c.filter.cutoff_hz, 1200.0f, 20.0f, 0.45f * sample_rate),
                .resonance = clamp_or_default(c.filter.resonance, 0.2f, 0.0f, 1.0f),
                .env_amount_oct = clamp_or_default(c.filter.env_amount_oct, 2.5f, -6.0f, 6.0f),
                .key_tracking = clamp_or_default(c.filter.key_tracking, 0.5f, 0.0f, 1.0f),
                .velocity_to_cutoff = clamp_or_default(c.filter.velocity_to_cutoff, 0.4f, 0.0f, 1.0f),
            },
        .filter_env = sanitize_adsr(c.filter_env),
        .amp_env = sanitize_adsr(c.amp_env),
        .vibrato =
            {
                .rate_hz = clamp_or_default(c.vibrato.rate_hz, 5.0f, 0.0f, 12.0f),
                .depth_cents = clamp_or_default(c.vibrato.depth_cents, 0.0f, 0.0f, 100.0f),
            },
        .gain = clamp_or_default(c.gain, 1.0f, 0.0f, 4.0f),
    };
}

// Voice.

SubtractiveVoice::SubtractiveVoice(const SubtractiveConfig& settings, std::uint32_t noise_seed,
                                   float sample_rate) noexcept
    : filter_envelope_(settings.filter_env, sample_rate),
      amp_envelope_(settings.amp_env, sample_rate),
      filter_(filter::SvfDesign::create(sample_rate)),
      noise_seed_(noise_seed),
      noise_state_(noise_seed),
      fade_{.gain = 1.0f, .coefficient = fade_coefficient(sample_rate), .fading = false},
      osc1_(sample_rate),
      osc2_(sample_rate),
      settings_(settings),
      lfo_rate_(sample_rate),
      lfo_increment_(lfo_increment_for(settings.vibrato.rate_hz, sample_rate)) {
    apply_settings(settings);
}

void SubtractiveVoice::apply_settings(const SubtractiveConfig& settings) noexcept {
    settings_ = settings;
    apply_osc(osc1_, settings.osc1);
    apply_osc(osc2_, settings.osc2);
    filter_envelope_.configure(settings.filter_env);
    amp_envelope_.configure(settings.amp_env);
    lfo_increment_ = lfo_increment_for(settings.vibrato.rate_hz, lfo_rate_);
}

void SubtractiveVoice::clear() noexcept {
    filter_envelope_.clear();
    amp_envelope_.clear();
    filter_.ic1eq = 0.0f;
    filter_.ic2eq = 0.0f;
    fade_.clear();
}

void SubtractiveVoice::reset() noexcept {
    clear();
    for (BlepOscillator* osc : {&osc1_, &osc2_}) {
        osc->set_phase(0.0f);
        osc->set_integrator(-1.0f);
    }
    lfo_phase_ = 0.0f;
    noise_state_ = noise_seed_;
    pitch_ = 60.0f;
    velocity_ = 0.0f;
    velocity_gain_ = 0.0f;
}

void SubtractiveVoice::start(std::uint8_t key, float cents, float velocity) {
    if (fade_.fading || amp_envelope_.is_idle()) clear();
    pitch_ = float(key) + (std::isfinite(cents) ? cents : 0.0f) / 100.0f;
    velocity_ = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    velocity_gain_ = velocity_ * velocity_;
    filter_envelope_.start();
    amp_envelope_.start();
}

void SubtractiveVoice::release() {
    filter_envelope_.release();
    amp_envelope_.release();
}

float SubtractiveVoice::next_noise() noexcept {
    noise_state_ ^= noise_state_ << 13;
    noise_state_ ^= noise_state_ >> 17;
    noise_state_ ^= noise_state_ << 5;
    return float(noise_state_ >> 8) * 0x1p-23f - 1.0f;
}

namespace {

// Whether the envelope sustains at a level its step keeps: every further step
// then returns that level and changes nothing.
bool holds_level(const AdsrEnvelope& envelope) noexcept {
    if (envelope.stage() != AdsrStage::Sustain) return false;
    AdsrEnvelope next = envelope;
    return orrin::bit_cast<std::uint32_t>(next.step()) == orrin::bit_cast<std::uint32_t>(envelope.level());
}

// Four voices side by side; IEEE operations lane by lane, so each lane gives
// the scalar's bits.
using Lanes4f = float __attribute__((vector_size(16)));
using Lanes4i = std::int32_t __attribute__((vector_size(16)));
using Lanes4u = std::uint32_t __attribute__((vector_size(16)));

constexpr std::int32_t kMinusZeroBits = std::numeric_limits<std::int32_t>::min();

// A sine's sample at phase t in [0, 1) is float(sin(2 pi double(t))): +0 at
// t = 0, positive up to t = 0.5 (2 pi t rounds to at most the binary64 pi,
// which lies below pi), negative above it (2 pi t rounds past pi, short of
// 2 pi, and the sine's magnitude there is far above binary32's least). A zero
// level times it is a zero of the sign the level's and that sign give, and so
// is that level times +-1 of this sign: the level, its sign flipped where the
// sample is negative (a product with +-1 is exact).

bool plays_silent_sine(const BlepOscillator& osc, float level) noexcept {
    const std::uint8_t w = osc.waveform();
    const bool sine = w != BlepOscillator::kSaw && w != BlepOscillator::kPulse && w != BlepOscillator::kTriangle;
    return sine && (orrin::bit_cast<std::uint32_t>(level) << 1) == 0 && osc.phase() >= 0.0f && osc.phase() < 1.0f;
}

// One step of a phase in [0, 1) by an increment in [0, 1), lane by lane with
// the scalar's operations: the result stays in [0, 1).
Lanes4f step_phase(Lanes4f phase, Lanes4f increment) noexcept {
    const Lanes4f stepped = phase + increment;
    const Lanes4i wrapped = stepped >= 1.0f;
    return reinterpret_cast<Lanes4f>((reinterpret_cast<Lanes4i>(stepped - 1.0f) & wrapped) |
                                     (reinterpret_cast<Lanes4i>(stepped) & ~wrapped));
}

// Frames [from, to) of the first `lanes` voices' outputs (one a lane) added
// to both outputs, which do not overlap: each frame's in the voices' order,
// as rendering the voices one after another adds them, four frames at a time.
void add_voices(const Lanes4f* ys, std::size_t from, std::size_t to, std::size_t lanes, float* left,
                float* right) noexcept {
    std::size_t i = from;
    for (; i + 4 <= to; i += 4) {
        // Voice l's outputs of the four frames in row l.
        Lanes4f rows[4];
        blep_detail::transpose4(ys + i, rows);
        Lanes4f l4, r4;
        std::memcpy(&l4, left + i, sizeof l4);
        std::memcpy(&r4, right + i, sizeof r4);
        for (std::size_t l = 0; l < lanes; ++l) {
            l4 = l4 + rows[l];
            r4 = r4 + rows[l];
        }
        std::memcpy(left + i, &l4, sizeof l4);
        std::memcpy(right + i, &r4, sizeof r4);
    }
    for (; i < to; ++i) {
        for (std::size_t l = 0; l < lanes; ++l) {
            left[i] += ys[i][l];
            right[i] += ys[i][l];
        }
    }
}

// Each lane's level times +-1 of the sign of the sine's sample at its phase.
Lanes4f times_sine_sign(Lanes4f level, Lanes4f phase) noexcept {
    const Lanes4i negative = phase > 0.5f;
    return reinterpret_cast<Lanes4f>(reinterpret_cast<Lanes4i>(level) ^ (negative & kMinusZeroBits));
}

}  // namespace

unsigned SubtractiveVoice::steady_saws() const noexcept {
    if (settings_.vibrato.depth_cents != 0.0f) return 0;
    return (osc1_.waveform() == BlepOscillator::kSaw ? 1u : 0u) | (osc2_.waveform() == BlepOscillator::kSaw ? 2u : 0u);
}

unsigned SubtractiveVoice::silent_sines() const noexcept {
    // With vibrato the frequency changes each frame: the oscillators render.
    if (settings_.vibrato.depth_cents != 0.0f) return 0;
    return (plays_silent_sine(osc1_, settings_.osc1.level) ? 1u : 0u) |
           (plays_silent_sine(osc2_, settings_.osc2.level) ? 2u : 0u);
}

// The envelopes, fade and vibrato phases first (they read nothing else),
// which fixes the frame the voice ends at; then the vibrato's sines, the
// frequencies and the oscillators up to that frame only, so that their state
// is the frame loop's.
void SubtractiveVoice::prepare_run(Run& r, std::size_t run, unsigned sines_left, unsigned saws_left) {
    const SubtractiveConfig& s = settings_;
    // Without depth the sine is left out: 0 times a finite sine is a zero,
    // and a zero of either sign gives the pitch laws the same argument, so
    // each oscillator's frequency is one value throughout.
    const bool vibrato = s.vibrato.depth_cents != 0.0f;
    std::size_t m = run;
    bool ended = false;
    double lfo[kRun];
    // Stepped as locals, which the run's stores cannot alias; the vibrato's
    // phases too, ending at the same frame.
    float lfo_phase = lfo_phase_;
    if (!fade_.fading && holds_level(filter_envelope_) && holds_level(amp_envelope_)) {
        // Held levels without a fade: every step of the run returns them and
        // nothing ends, so the envelopes and the fade stay as they are.
        // Only frame 0 is written: a group whose runs are all held reads no
        // other (and none ends); render_voices fills the rest out otherwise.
        r.filter_level[0] = std::clamp(filter_envelope_.level(), 0.0f, 1.0f);
        r.amp_level[0] = std::clamp(amp_envelope_.level(), 0.0f, 1.0f);
        r.fade_gain[0] = 1.0f;
        r.held = true;
        // Without vibrato nothing reads the phases: the filter pass steps
        // them beside its own recurrence.
        r.lfo_left = !vibrato;
        if (vibrato) {
            for (std::size_t i = 0; i < run; ++i) {
                lfo[i] = double(kTau * lfo_phase);
                lfo_phase += lfo_increment_;
                if (lfo_phase >= 1.0f) lfo_phase -= 1.0f;
            }
        }
    } else {
        AdsrEnvelope filter_envelope = filter_envelope_, amp_envelope = amp_envelope_;
        VoiceFade fade = fade_;
        r.held = false;
        r.lfo_left = false;
        for (std::size_t i = 0; i < run && !ended; ++i) {
            lfo[i] = double(kTau * lfo_phase);
            lfo_phase += lfo_increment_;
            if (lfo_phase >= 1.0f) lfo_phase -= 1.0f;
            r.filter_level[i] = std::clamp(filter_envelope.step(), 0.0f, 1.0f);
            const bool releasing = amp_envelope.stage() == AdsrStage::Release;
            r.amp_level[i] = std::clamp(amp_envelope.step(), 0.0f, 1.0f);
            ended = releasing && amp_envelope.is_idle();
            // 1 times the fade's gain is that gain; without a fade it stays 1.
            r.fade_gain[i] = 1.0f;
            if (fade.apply(r.fade_gain[i])) ended = true;
            if (ended) m = i + 1;
        }
        filter_envelope_ = filter_envelope;
        amp_envelope_ = amp_envelope;
        fade_ = fade;
    }
    lfo_phase_ = lfo_phase;

    // The pitch law reads only the detune and octave of an oscillator: where
    // both have the same, the second takes the first's frequency, and where
    // its state is the first's too, the first's samples and state.
    const bool alike =
        orrin::bit_cast<std::uint32_t>(s.osc1.detune_cents) == orrin::bit_cast<std::uint32_t>(s.osc2.detune_cents) &&
        s.osc1.octave == s.osc2.octave;
    const bool twins = alike && sines_left == 0 && saws_left == 0 && osc2_.same_state(osc1_);
    if (vibrato) {
        float hz1[kRun], hz2[kRun];
        // math::sinf's value is float(math::sin) of its widened argument.
        dsp::transcendental_kernels().sine(lfo, lfo, m);
        // The pitch laws' 2^x for the run in lanes, then each frequency.
        float x1[kRun] = {}, x2[kRun] = {};
        for (std::size_t i = 0; i < m; ++i) {
            const float cents = s.vibrato.depth_cents * static_cast<float>(lfo[i]);
            x1[i] = pitch_octaves(s.osc1, pitch_, cents);
            if (!alike) x2[i] = pitch_octaves(s.osc2, pitch_, cents);
        }
        subtractive_detail::exp2_short_run(x1, hz1, m);
        for (std::size_t i = 0; i < m; ++i) hz1[i] = 440.0f * hz1[i];
        if (alike) {
            std::copy_n(hz1, m, hz2);
        } else {
            subtractive_detail::exp2_short_run(x2, hz2, m);
            for (std::size_t i = 0; i < m; ++i) hz2[i] = 440.0f * hz2[i];
        }
        osc1_.render(std::span<const float>(hz1, m), std::span<float>(r.o1, m));
        if (twins) {
            std::copy_n(r.o1, m, r.o2);
            osc2_ = osc1_;
        } else {
            osc2_.render(std::span<const float>(hz2, m), std::span<float>(r.o2, m));
        }
    } else {
        const float hz1 = oscillator_hz(s.osc1, pitch_, 0.0f, osc1_exp2_);
        const float hz2 = oscillator_hz(s.osc2, pitch_, 0.0f, osc2_exp2_);
        // Oscillators left to the filter pass only take their frequency
        // here (m is at least 1, so rendering would set it too).
        if (((sines_left | saws_left) & 1u) != 0) {
            osc1_.set_frequency(hz1);
        } else {
            osc1_.render(hz1, std::span<float>(r.o1, m));
        }
        if (((sines_left | saws_left) & 2u) != 0) {
            osc2_.set_frequency(hz2);
        } else if (twins) {
            std::copy_n(r.o1, m, r.o2);
            osc2_ = osc1_;
        } else {
            osc2_.render(hz2, std::span<float>(r.o2, m));
        }
    }
    r.saws_left = vibrato ? 0u : saws_left;
    r.sines_left = vibrato ? 0u : sines_left;
    r.frames = m;
    r.ended = ended;
}

// Noise, mix, cutoff, filter and output frame by frame, in each lane the
// frame loop's operations in its order. The filters' states stay in
// registers; moving levels give each frame's coefficients, worked out for the
// run before the recurrence. Lanes past `count` repeat the first voice, and
// their results are dropped. A voice ending before the others leaves the
// lanes at its last frame.
void SubtractiveVoice::filter_runs(SubtractiveVoice* const* voices, const Run* runs, std::size_t count, float* left,
                                   float* right) noexcept {
    std::size_t live[4] = {0, 1, 2, 3};
    std::size_t lanes = count;
    std::size_t from = 0;
    while (lanes != 0) {
        std::size_t to = kRun;
        for (std::size_t l = 0; l < lanes; ++l) to = std::min(to, runs[live[l]].frames);
        SubtractiveVoice* v[4];
        const Run* r[4];
        for (std::size_t l = 0; l < 4; ++l) {
            v[l] = voices[live[l < lanes ? l : 0]];
            r[l] = &runs[live[l < lanes ? l : 0]];
        }
        Lanes4f noise_level, level1, level2, env_amount, key_octaves, velocity_octaves, velocity_gain;
        Lanes4f a1, a2, a3, ic1, ic2;
        Lanes4u noise;
        Lanes4f lfo_phase, lfo_increment;
        Lanes4i lfo_lanes;
        // The silent sines, the same oscillators in every lane.
        const unsigned sines = r[0]->sines_left;
        // The steady saws, the same oscillators in every lane.
        const unsigned saws = r[0]->saws_left;
        // Two saws of the same state in every lane give the same samples and
        // states: the second takes the first's.
        bool twin_saws = saws == 3u;
        Lanes4f phase1, increment1, phase2, increment2;
        for (std::size_t l = 0; l < 4; ++l) {
            SubtractiveVoice& voice = *v[l];
            const SubtractiveConfig& s = voice.settings_;
            noise_level[l] = s.noise_level;
            level1[l] = s.osc1.level;
            level2[l] = s.osc2.level;
            env_amount[l] = s.filter.env_amount_oct;
            key_octaves[l] = s.filter.key_tracking * (voice.pitch_ - 60.0f) / 12.0f;
            velocity_octaves[l] = 2.0f * s.filter.velocity_to_cutoff * voice.velocity_;
            velocity_gain[l] = voice.velocity_gain_;
            const float argument = env_amount[l] * r[l]->filter_level[from] + key_octaves[l] + velocity_octaves[l];
            if (l < lanes) {
                const float fc = s.filter.cutoff_hz * voice.cutoff_exp2_(argument);
                voice.filter_.set_cutoff_resonance(fc, s.filter.resonance);
            }
            a1[l] = voice.filter_.a1;
            a2[l] = voice.filter_.a2;
            a3[l] = voice.filter_.a3;
            ic1[l] = voice.filter_.ic1eq;
            ic2[l] = voice.filter_.ic2eq;
            noise[l] = voice.noise_state_;
            lfo_phase[l] = voice.lfo_phase_;
            lfo_increment[l] = voice.lfo_increment_;
            lfo_lanes[l] = r[l]->lfo_left ? -1 : 0;
            twin_saws = twin_saws && voice.osc2_.same_state(voice.osc1_);
            check(r[l]->sines_left == sines && r[l]->saws_left == saws,
                  "a group's voices leave the same oscillators to the filter pass");
            phase1[l] = voice.osc1_.phase();
            increment1[l] = voice.osc1_.increment();
            phase2[l] = voice.osc2_.phase();
            increment2[l] = voice.osc2_.increment();
        }
        // Outputs that overlap take the voices' sums one store after another.
        const auto left_at = reinterpret_cast<std::uintptr_t>(left), right_at = reinterpret_cast<std::uintptr_t>(right);
        const bool apart = left_at + to * sizeof(float) <= right_at || right_at + to * sizeof(float) <= left_at;
        // Held levels repeat every frame: so does the cutoff's argument, set
        // at the first frame.
        bool held = true;
        for (std::size_t l = 0; l < 4; ++l) held = held && r[l]->held;
        const Lanes4f held_amp{r[0]->amp_level[from], r[1]->amp_level[from], r[2]->amp_level[from],
                               r[3]->amp_level[from]};
        const Lanes4f held_fade{r[0]->fade_gain[from], r[1]->fade_gain[from], r[2]->fade_gain[from],
                                r[3]->fade_gain[from]};
        // Frame i of one of the runs' arrays in the lanes; a lone voice's
        // repeated in every lane.
        const auto gather = [&]<bool kOne>(const float(Run::*array)[kRun], std::size_t i) {
            if constexpr (kOne) {
                const float value = (r[0]->*array)[i];
                return Lanes4f{value, value, value, value};
            } else {
                return Lanes4f{(r[0]->*array)[i], (r[1]->*array)[i], (r[2]->*array)[i], (r[3]->*array)[i]};
            }
        };
        // The plain forms need the LFO left to this pass in every lane or in
        // none, and saws' increments of at least 0 (set_frequency's are).
        std::size_t lfo_count = 0;
        for (std::size_t l = 0; l < 4; ++l) lfo_count += lfo_lanes[l] != 0 ? 1 : 0;
        const bool lfo_everywhere = lfo_count == 4;
        bool plain_forms = lfo_everywhere || lfo_count == 0;
        for (std::size_t l = 0; l < 4; ++l) {
            plain_forms = plain_forms && ((saws & 1u) == 0 || increment1[l] >= 0.0f) &&
                          ((saws & 2u) == 0 || increment2[l] >= 0.0f);
        }
        const auto frames = [&]<bool kHeld, bool kOne, int kTwins>() {
            // Moving levels: each frame's cutoff and its coefficients for the
            // run first, a voice at a time (the design of a cutoff depends on
            // nothing else, so the frames' designs are the ones setting each
            // changed cutoff in turn gives); lanes past `count` keep theirs.
            constexpr std::size_t kLaneFrames = kOne || kHeld ? 1 : kRun;
            [[maybe_unused]] Lanes4f c1[kLaneFrames], c2[kLaneFrames], c3[kLaneFrames];
            [[maybe_unused]] float b1[kRun], b2[kRun], b3[kRun];
            if constexpr (!kHeld) {
                const std::size_t count_run = to - from;
                for (std::size_t l = 0; l < lanes; ++l) {
                    SubtractiveVoice& voice = *v[l];
                    const FilterConfig& f = voice.settings_.filter;
                    float argument[kRun], cutoff[kRun];
                    for (std::size_t i = from; i < to; ++i) {
                        argument[i] = env_amount[l] * r[l]->filter_level[i] + key_octaves[l] + velocity_octaves[l];
                    }
                    subtractive_detail::exp2_short_run(argument + from, cutoff + from, count_run);
                    for (std::size_t i = from; i < to; ++i) cutoff[i] = f.cutoff_hz * cutoff[i];
                    filter::svf_cutoff_resonance_run(voice.filter_, cutoff + from, f.resonance, count_run, b1 + from,
                                                     b2 + from, b3 + from);
                    if constexpr (!kOne) {
                        for (std::size_t i = from; i < to; ++i) {
                            if (l == 0) {
                                c1[i] = a1;
                                c2[i] = a2;
                                c3[i] = a3;
                            }
                            c1[i][l] = b1[i];
                            c2[i][l] = b2[i];
                            c3[i][l] = b3[i];
                        }
                    }
                }
            }
            // The filters' recurrence beside their inputs, which fill its
            // latency; its states stay in registers, and so do the loop's
            // constants (the output stores could alias the captures).
            Lanes4f lfo = lfo_phase, p1 = phase1, p2 = phase2;
            Lanes4u state = noise;
            Lanes4f s1 = ic1, s2 = ic2;
            Lanes4f k1 = a1, k2 = a2, k3 = a3;
            const Lanes4f lfo_step = lfo_increment, step1 = increment1, step2 = increment2;
            const Lanes4f gain1 = level1, gain2 = level2, noise_gain = noise_level, velocity = velocity_gain;
            const Lanes4f amp_held = held_amp, fade_held = held_fade;
            const Lanes4i lfo_mask = lfo_lanes;
            // kTwins: two twin saws and the LFO in every lane (1) or in none
            // (2), which the plain forms take; these constants then fold.
            const unsigned sine_bits = kTwins != 0 ? 0u : sines, saw_bits = kTwins != 0 ? 3u : saws;
            const bool twins = kTwins != 0 || twin_saws;
            const bool lfo_all = kTwins == 1 || (kTwins == 0 && lfo_everywhere);
            const bool plain_frames = kTwins != 0 || plain_forms;
            // The outputs of a group's voices, added after the recurrence.
            [[maybe_unused]] Lanes4f ys[kOne ? 1 : kRun];
            const auto output = [&](std::size_t i, Lanes4f y) {
                if constexpr (kOne) {
                    left[i] += y[0];
                    right[i] += y[0];
                } else {
                    ys[i] = y;
                }
            };
            for (std::size_t i = from; i < to; ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Below 2^24, so the signed conversion is the unsigned one, exact.
                const Lanes4f white =
                    __builtin_convertvector(reinterpret_cast<Lanes4i>(state >> 8), Lanes4f) * 0x1p-23f - 1.0f;
                Lanes4f mixed1, mixed2;
                // A frame where no phase wraps and no saw is next to a step
                // takes the plain forms: each step is the sum, each saw 2t - 1.
                bool plain = plain_frames;
                Lanes4f lfo_next = lfo, next1 = p1, next2 = p2;
                if (plain) {
                    Lanes4i rare{};
                    if (lfo_all) {
                        lfo_next = lfo + lfo_step;
                        rare |= lfo_next >= 1.0f;
                    }
                    if (((sine_bits | saw_bits) & 1u) != 0) {
                        next1 = p1 + step1;
                        rare |= next1 >= 1.0f;
                        if ((saw_bits & 1u) != 0) rare |= blep_detail::saw_near_step(p1, step1);
                    }
                    if (((sine_bits | saw_bits) & 2u) != 0 && !twins) {
                        next2 = p2 + step2;
                        rare |= next2 >= 1.0f;
                        if ((saw_bits & 2u) != 0) rare |= blep_detail::saw_near_step(p2, step2);
                    }
                    plain = !blep_detail::any_lane(rare);
                }
                if (plain) [[likely]] {
                    lfo = lfo_next;
                    Lanes4f saw1{};
                    if ((sine_bits & 1u) != 0) {
                        mixed1 = times_sine_sign(gain1, p1);
                    } else if ((saw_bits & 1u) != 0) {
                        saw1 = blep_detail::saw_lanes_between_steps(p1);
                        mixed1 = gain1 * saw1;
                    } else {
                        mixed1 = gain1 * gather.template operator()<kOne>(&Run::o1, i);
                    }
                    if ((sine_bits & 2u) != 0) {
                        mixed2 = times_sine_sign(gain2, p2);
                    } else if (twins) {
                        mixed2 = gain2 * saw1;
                    } else if ((saw_bits & 2u) != 0) {
                        mixed2 = gain2 * blep_detail::saw_lanes_between_steps(p2);
                    } else {
                        mixed2 = gain2 * gather.template operator()<kOne>(&Run::o2, i);
                    }
                    p1 = next1;
                    p2 = next2;
                } else {
                    // Lanes without their LFO left to this pass keep it.
                    const Lanes4f stepped = step_phase(lfo, lfo_step);
                    lfo = reinterpret_cast<Lanes4f>((reinterpret_cast<Lanes4i>(stepped) & lfo_mask) |
                                                    (reinterpret_cast<Lanes4i>(lfo) & ~lfo_mask));
                    Lanes4f saw1{};
                    if ((sine_bits & 1u) != 0) {
                        mixed1 = times_sine_sign(gain1, p1);
                        p1 = step_phase(p1, step1);
                    } else if ((saw_bits & 1u) != 0) {
                        // The tick's sample at the phase, then its step.
                        saw1 = blep_detail::saw_lanes(p1, step1);
                        mixed1 = gain1 * saw1;
                        p1 = step_phase(p1, step1);
                    } else {
                        mixed1 = gain1 * gather.template operator()<kOne>(&Run::o1, i);
                    }
                    if ((sine_bits & 2u) != 0) {
                        mixed2 = times_sine_sign(gain2, p2);
                        p2 = step_phase(p2, step2);
                    } else if (twins) {
                        mixed2 = gain2 * saw1;
                    } else if ((saw_bits & 2u) != 0) {
                        mixed2 = gain2 * blep_detail::saw_lanes(p2, step2);
                        p2 = step_phase(p2, step2);
                    } else {
                        mixed2 = gain2 * gather.template operator()<kOne>(&Run::o2, i);
                    }
                }
                const Lanes4f input = noise_gain * white + (mixed2 + mixed1);
                if constexpr (kHeld) {
                    const Lanes4f low = filter::svf_step(input, k1, k2, k3, s1, s2).low;
                    output(i, low * amp_held * velocity * fade_held);
                } else {
                    if constexpr (kOne) {
                        k1 = Lanes4f{b1[i], b1[i], b1[i], b1[i]};
                        k2 = Lanes4f{b2[i], b2[i], b2[i], b2[i]};
                        k3 = Lanes4f{b3[i], b3[i], b3[i], b3[i]};
                    } else {
                        k1 = c1[i];
                        k2 = c2[i];
                        k3 = c3[i];
                    }
                    const Lanes4f amp = gather.template operator()<kOne>(&Run::amp_level, i);
                    const Lanes4f fade = gather.template operator()<kOne>(&Run::fade_gain, i);
                    const Lanes4f low = filter::svf_step(input, k1, k2, k3, s1, s2).low;
                    output(i, low * amp * velocity * fade);
                }
            }
            lfo_phase = lfo;
            phase1 = p1;
            phase2 = p2;
            noise = state;
            ic1 = s1;
            ic2 = s2;
            if constexpr (!kOne) {
                if (apart) {
                    add_voices(ys, from, to, lanes, left, right);
                } else {
                    for (std::size_t i = from; i < to; ++i) {
                        for (std::size_t l = 0; l < lanes; ++l) {
                            left[i] += ys[i][l];
                            right[i] += ys[i][l];
                        }
                    }
                }
            }
        };
        const int twins_form = !(plain_forms && saws == 3u && twin_saws) ? 0 : (lfo_everywhere ? 1 : 2);
        const auto pick = [&]<bool kHeld, bool kOne>() {
            if (twins_form == 1) {
                frames.template operator()<kHeld, kOne, 1>();
            } else if (twins_form == 2) {
                frames.template operator()<kHeld, kOne, 2>();
            } else {
                frames.template operator()<kHeld, kOne, 0>();
            }
        };
        if (lanes == 1) {
            held ? pick.template operator()<true, true>() : pick.template operator()<false, true>();
        } else {
            held ? pick.template operator()<true, false>() : pick.template operator()<false, false>();
        }
        for (std::size_t l = 0; l < lanes; ++l) {
            v[l]->filter_.ic1eq = ic1[l];
            v[l]->filter_.ic2eq = ic2[l];
            v[l]->noise_state_ = noise[l];
            v[l]->lfo_phase_ = lfo_phase[l];
            if (((sines | saws) & 1u) != 0) v[l]->osc1_.set_phase(phase1[l]);
            if (twin_saws) {
                v[l]->osc2_ = v[l]->osc1_;
            } else if (((sines | saws) & 2u) != 0) {
                v[l]->osc2_.set_phase(phase2[l]);
            }
        }
        from = to;
        std::size_t kept = 0;
        for (std::size_t l = 0; l < lanes; ++l) {
            if (runs[live[l]].frames > to) live[kept++] = live[l];
        }
        lanes = kept;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (runs[i].ended) voices[i]->clear();
    }
}

void SubtractiveVoice::render(std::span<float> left, std::span<float> right) {
    if (amp_envelope_.is_idle()) {
        clear();
        return;
    }
    Run run;
    SubtractiveVoice* const self = this;
    for (std::size_t offset = 0; offset < left.size(); offset += kRun) {
        prepare_run(run, std::min(kRun, left.size() - offset), silent_sines());
        filter_runs(&self, &run, 1, left.data() + offset, right.data() + offset);
        if (run.ended) return;
    }
}

// Instrument.

namespace {

VoicePool::Voices build_subtractive_voices(const SubtractiveConfig& settings, std::size_t count, float rate) {
    VoicePool::Voices voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t seed = (static_cast<std::uint32_t>(i + 1) * 2654435769u) | 1u;
        voices.push_back(std::make_unique<SubtractiveVoice>(settings, seed, rate));
    }
    return voices;
}

}  // namespace

SubtractiveInstrument::SubtractiveInstrument(const SubtractiveConfig& settings, std::size_t voices, float sample_rate)
    : SubtractiveInstrument(sanitize_subtractive(settings, sanitize_model_rate(sample_rate)),
                            sanitize_model_rate(sample_rate), clamp_model_voices(voices)) {}

SubtractiveInstrument::SubtractiveInstrument(const SubtractiveConfig& sanitised, float rate, std::size_t voices)
    : PooledModelInstrument(rate, build_subtractive_voices(sanitised, voices, rate), sanitised.gain),
      settings_(sanitised) {}

std::optional<float> SubtractiveInstrument::apply_settings(const InstrumentUpdate& update) {
    const auto* config = std::get_if<SubtractiveConfig>(&update);
    if (!config) return std::nullopt;
    settings_ = sanitize_subtractive(*config, sample_rate());
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).apply_settings(settings_);
    return settings_.gain;
}

void SubtractiveInstrument::render_voices(std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    SubtractiveVoice* active[64];
    check(voice_count() <= std::size(active), "a subtractive instrument holds at most 64 voices");
    std::size_t count = 0;
    for (std::size_t i = 0; i < voice_count(); ++i) {
        if (mutable_voice(i).is_active()) active[count++] = &mutable_voice(i);
    }
    SubtractiveVoice::Run runs[4];
    for (std::size_t offset = 0; offset < n && count != 0; offset += SubtractiveVoice::kRun) {
        const std::size_t frames = std::min(SubtractiveVoice::kRun, n - offset);
        std::size_t kept = 0;
        for (std::size_t group = 0; group < count; group += 4) {
            const std::size_t lanes = std::min<std::size_t>(4, count - group);
            // The filter pass steps the silent sines all the group's voices have.
            unsigned sines = 3u;
            for (std::size_t l = 0; l < lanes; ++l) sines &= active[group + l]->silent_sines();
            // and the steady saws.
            unsigned saws = 3u;
            for (std::size_t l = 0; l < lanes; ++l) saws &= active[group + l]->steady_saws();
            for (std::size_t l = 0; l < lanes; ++l) active[group + l]->prepare_run(runs[l], frames, sines, saws);
            // Held runs beside moving ones: the filter pass reads every frame.
            bool held = true;
            for (std::size_t l = 0; l < lanes; ++l) held = held && runs[l].held;
            for (std::size_t l = 0; l < lanes && !held; ++l) {
                SubtractiveVoice::Run& r = runs[l];
                if (!r.held) continue;
                std::fill_n(r.filter_level + 1, frames - 1, r.filter_level[0]);
                std::fill_n(r.amp_level + 1, frames - 1, r.amp_level[0]);
                std::fill_n(r.fade_gain + 1, frames - 1, r.fade_gain[0]);
            }
            SubtractiveVoice::filter_runs(active + group, runs, lanes, left.data() + offset, right.data() + offset);
            // A voice that ended is cleared and renders no more of the chunk.
            for (std::size_t l = 0; l < lanes; ++l) {
                if (!runs[l].ended) active[kept++] = active[group + l];
            }
        }
        count = kept;
    }
}

void SubtractiveInstrument::reset_voices() {
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
}

}  // namespace orrin::synth
