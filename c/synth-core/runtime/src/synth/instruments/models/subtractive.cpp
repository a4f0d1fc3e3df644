#include "orrin/synth/instruments/models/subtractive.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "model_settings.hpp"
#include "orrin/base/cpu/lanes/short_exp2.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"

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

// 2^x keeping its last argument's value: without vibrato the pitch laws, and
// once the filter envelope holds the cutoff law, repeat their argument every
// sample. The same bits give the same value.
class Exp2Memo {
public:
    float operator()(float x) noexcept {
        const auto bits = std::bit_cast<std::uint32_t>(x);
        if (!held_ || bits != bits_) {
            bits_ = bits;
            value_ = math::exp2f_short(x);
            held_ = true;
        }
        return value_;
    }

private:
    std::uint32_t bits_ = 0;
    float value_ = 0.0f;
    bool held_ = false;
};

float oscillator_hz(const OscConfig& o, float pitch, float vibrato_cents, Exp2Memo& exp2) noexcept {
    float p = (o.detune_cents + vibrato_cents) / 100.0f + (12.0f * float(o.octave) + pitch);
    if (!std::isfinite(p)) p = 69.0f;
    p = std::clamp(p, -150.0f, 150.0f);
    return 440.0f * exp2((p - 69.0f) / 12.0f);
}

}  // namespace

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

// Frames a voice renders per pass: each pass's arrays, about 2 KB of stack.
constexpr std::size_t kVoiceRun = 64;

// Whether the envelope sustains at a level its step keeps: every further step
// then returns that level and changes nothing.
bool holds_level(const AdsrEnvelope& envelope) noexcept {
    if (envelope.stage() != AdsrStage::Sustain) return false;
    AdsrEnvelope next = envelope;
    return std::bit_cast<std::uint32_t>(next.step()) == std::bit_cast<std::uint32_t>(envelope.level());
}

}  // namespace

// In runs of passes: the envelopes, fade and vibrato phases first (they read
// nothing else), which fixes the frame the voice ends at; the vibrato's
// sines, the frequencies and the oscillators up to that frame only, so that
// their state is the frame loop's; then noise, filter and output frame by
// frame.
void SubtractiveVoice::render(std::span<float> left, std::span<float> right) {
    if (amp_envelope_.is_idle()) {
        clear();
        return;
    }
    const SubtractiveConfig& s = settings_;
    const float key_octaves = s.filter.key_tracking * (pitch_ - 60.0f) / 12.0f;
    const float velocity_octaves = 2.0f * s.filter.velocity_to_cutoff * velocity_;
    // Without depth the sine is left out: 0 times a finite sine is a zero,
    // and a zero of either sign gives the pitch laws the same argument, so
    // each oscillator's frequency is one value throughout.
    const bool vibrato = s.vibrato.depth_cents != 0.0f;
    Exp2Memo osc1_exp2, osc2_exp2, cutoff_exp2;
    const float steady1 = vibrato ? 0.0f : oscillator_hz(s.osc1, pitch_, 0.0f, osc1_exp2);
    const float steady2 = vibrato ? 0.0f : oscillator_hz(s.osc2, pitch_, 0.0f, osc2_exp2);
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    float filter_level[kVoiceRun], amp_level[kVoiceRun], fade_gain[kVoiceRun];
    float hz1[kVoiceRun], hz2[kVoiceRun], o1[kVoiceRun], o2[kVoiceRun];
    double lfo[kVoiceRun];
    for (std::size_t offset = 0; offset < left.size(); offset += kVoiceRun) {
        const std::size_t run = std::min(kVoiceRun, left.size() - offset);
        std::size_t m = run;
        bool ended = false;
        // Stepped as locals, which the output's stores cannot alias; the
        // vibrato's phases too, ending at the same frame.
        AdsrEnvelope filter_envelope = filter_envelope_, amp_envelope = amp_envelope_;
        VoiceFade fade = fade_;
        float lfo_phase = lfo_phase_;
        if (!fade.fading && holds_level(filter_envelope) && holds_level(amp_envelope)) {
            // Held levels without a fade: every step of the run returns them
            // and nothing ends.
            std::fill_n(filter_level, run, std::clamp(filter_envelope.level(), 0.0f, 1.0f));
            std::fill_n(amp_level, run, std::clamp(amp_envelope.level(), 0.0f, 1.0f));
            std::fill_n(fade_gain, run, 1.0f);
            for (std::size_t i = 0; i < run; ++i) {
                if (vibrato) lfo[i] = double(kTau * lfo_phase);
                lfo_phase += lfo_increment_;
                if (lfo_phase >= 1.0f) lfo_phase -= 1.0f;
            }
        } else {
            for (std::size_t i = 0; i < run && !ended; ++i) {
                lfo[i] = double(kTau * lfo_phase);
                lfo_phase += lfo_increment_;
                if (lfo_phase >= 1.0f) lfo_phase -= 1.0f;
                filter_level[i] = std::clamp(filter_envelope.step(), 0.0f, 1.0f);
                const bool releasing = amp_envelope.stage() == AdsrStage::Release;
                amp_level[i] = std::clamp(amp_envelope.step(), 0.0f, 1.0f);
                ended = releasing && amp_envelope.is_idle();
                // 1 times the fade's gain is that gain; without a fade it stays 1.
                fade_gain[i] = 1.0f;
                if (fade.apply(fade_gain[i])) ended = true;
                if (ended) m = i + 1;
            }
        }
        filter_envelope_ = filter_envelope;
        amp_envelope_ = amp_envelope;
        fade_ = fade;
        lfo_phase_ = lfo_phase;

        if (vibrato) {
            // math::sinf's value is float(math::sin) of its widened argument.
            kernels.sine(lfo, lfo, m);
            for (std::size_t i = 0; i < m; ++i) {
                const float cents = s.vibrato.depth_cents * static_cast<float>(lfo[i]);
                hz1[i] = oscillator_hz(s.osc1, pitch_, cents, osc1_exp2);
                hz2[i] = oscillator_hz(s.osc2, pitch_, cents, osc2_exp2);
            }
            osc1_.render(std::span<const float>(hz1, m), std::span<float>(o1, m));
            osc2_.render(std::span<const float>(hz2, m), std::span<float>(o2, m));
        } else {
            osc1_.render(steady1, std::span<float>(o1, m));
            osc2_.render(steady2, std::span<float>(o2, m));
        }

        // The filter's update on its coefficients and states in locals
        // (registers) between retunings; setting the cutoff again with
        // the same bits leaves the design as it is, so only a change is set.
        filter::SvfDesign svf = filter_;
        float a1 = svf.a1, a2 = svf.a2, a3 = svf.a3, ic1 = svf.ic1eq, ic2 = svf.ic2eq;
        std::uint32_t cutoff_bits = 0;
        bool cutoff_set = false;
        for (std::size_t i = 0; i < m; ++i) {
            const float x = s.noise_level * next_noise() + (s.osc2.level * o2[i] + s.osc1.level * o1[i]);
            const float fc = s.filter.cutoff_hz *
                             cutoff_exp2(s.filter.env_amount_oct * filter_level[i] + key_octaves + velocity_octaves);
            if (!cutoff_set || std::bit_cast<std::uint32_t>(fc) != cutoff_bits) {
                svf.set_cutoff_resonance(fc, s.filter.resonance);
                a1 = svf.a1;
                a2 = svf.a2;
                a3 = svf.a3;
                cutoff_bits = std::bit_cast<std::uint32_t>(fc);
                cutoff_set = true;
            }
            const float low = filter::svf_step(x, a1, a2, a3, ic1, ic2).low;
            const float y = low * amp_level[i] * velocity_gain_ * fade_gain[i];
            left[offset + i] += y;
            right[offset + i] += y;
        }
        svf.ic1eq = ic1;
        svf.ic2eq = ic2;
        filter_ = svf;
        if (ended) {
            clear();
            return;
        }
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

void SubtractiveInstrument::reset_voices() {
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
}

}  // namespace orrin::synth
