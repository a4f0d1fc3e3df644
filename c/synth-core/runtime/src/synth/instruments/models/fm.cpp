/*
 * Produces tones by phase modulation among four sine operators, wired by one of six fixed
 * algorithms. An algorithm names the modulators of each operator and the carriers that are heard.
 * Carrier envelopes alone decide whether a voice is alive; modulators shape the sound but cannot
 * prolong it. start and apply_settings recompute increments and levels, and render evaluates the
 * operators from the last to the first so that modulator outputs are ready when needed.
 */
#include "orrin/synth/instruments/models/fm.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model_settings.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {

namespace {

// How the operators are wired. A mask may only name operators with a higher index than its own,
// because render computes them from index 3 down and would read a lower one as 0. In all shapes
// operator 0 is a carrier, which the carrier_norm_ sum relies on.
struct AlgorithmShape {
    std::array<std::uint8_t, 4> modulators;  // bit j: operator j + 1 modulates
    std::array<std::uint8_t, 4> carriers;
};

// Indexed by FmAlgorithm: Stack4, DualMod, TwoPairs, TripleMod, PairPlusTwo, FourVoices.
constexpr std::array<AlgorithmShape, 6> kAlgorithms = {{
    {{0b0010, 0b0100, 0b1000, 0}, {1, 0, 0, 0}},
    {{0b0110, 0, 0b1000, 0}, {1, 0, 0, 0}},
    {{0b0010, 0, 0b1000, 0}, {1, 0, 1, 0}},
    {{0b1110, 0, 0, 0}, {1, 0, 0, 0}},
    {{0, 0, 0b1000, 0}, {1, 1, 1, 0}},
    {{0, 0, 0, 0}, {1, 1, 1, 1}},
}};

constexpr double kTwoPi = 2.0 * std::numbers::pi;

FmOpConfig sanitize_op(const FmOpConfig& op) noexcept {
    return FmOpConfig{
        .ratio = clamp_or_default(op.ratio, 1.0f, 0.25f, 16.0f),
        .detune_cents = clamp_or_default(op.detune_cents, 0.0f, -100.0f, 100.0f),
        .level = clamp_or_default(op.level, 1.0f, 0.0f, 1.0f),
        .velocity_sensitivity = clamp_or_default(op.velocity_sensitivity, 0.0f, 0.0f, 1.0f),
        .env = sanitize_adsr(op.env),
    };
}

}  // namespace

FmConfig default_fm_config() noexcept {
    const FmOpConfig op{
        .ratio = 1.0f, .detune_cents = 0.0f, .level = 1.0f, .velocity_sensitivity = 0.0f, .env = AdsrConfig{}};
    return FmConfig{.algorithm = FmAlgorithm::Stack4, .ops = {op, op, op, op}, .feedback = 0.0f, .gain = 1.0f};
}

// An algorithm value outside the table falls back to Stack4, since an enum can hold a number that
// names none of its members.
FmConfig sanitize_fm(const FmConfig& c) noexcept {
    FmConfig out;
    out.algorithm = static_cast<std::uint8_t>(c.algorithm) < kAlgorithms.size() ? c.algorithm : FmAlgorithm::Stack4;
    for (std::size_t k = 0; k < 4; ++k) out.ops[k] = sanitize_op(c.ops[k]);
    out.feedback = clamp_or_default(c.feedback, 0.0f, 0.0f, 1.0f);
    out.gain = clamp_or_default(c.gain, 1.0f, 0.0f, 4.0f);
    return out;
}

// Voice.

FmVoice::FmVoice(const FmConfig& settings, float sample_rate) noexcept
    : envelopes_{AdsrEnvelope(settings.ops[0].env, sample_rate), AdsrEnvelope(settings.ops[1].env, sample_rate),
                 AdsrEnvelope(settings.ops[2].env, sample_rate), AdsrEnvelope(settings.ops[3].env, sample_rate)},
      sample_rate_(sample_rate),
      fade_{.gain = 1.0f, .coefficient = fade_coefficient(sample_rate), .fading = false},
      settings_(settings) {
    // Loads the wiring, carrier norm and feedback scale, which the initialiser list does not set.
    apply_settings(settings);
}

bool FmVoice::carrier_envelope_active() const noexcept {
    for (std::size_t k = 0; k < 4; ++k) {
        if (carrier_[k] && !envelopes_[k].is_idle()) return true;
    }
    return false;
}

bool FmVoice::is_active() const { return carrier_envelope_active(); }

// Releasing means that a carrier still sounds but none is held. One held carrier is enough to
// answer false, and held modulators do not count.
bool FmVoice::is_releasing() const {
    if (!carrier_envelope_active()) return false;
    for (std::size_t k = 0; k < 4; ++k) {
        if (carrier_[k] && envelopes_[k].is_held()) return false;
    }
    return true;
}

void FmVoice::apply_settings(const FmConfig& settings) noexcept {
    // Must be read before carrier_ is replaced, as it asks about the old carriers. Example: if
    // only operator 4 of FourVoices still sounds and Stack4 is chosen, its sole carrier, operator
    // 1, is idle, so the voice is cleared below.
    const bool was_active = carrier_envelope_active();
    settings_ = settings;
    for (std::size_t k = 0; k < 4; ++k) envelopes_[k].configure(settings.ops[k].env);
    const AlgorithmShape& shape = kAlgorithms[static_cast<std::uint8_t>(settings.algorithm) % kAlgorithms.size()];
    modulator_mask_ = shape.modulators;
    carrier_ = shape.carriers;
    // Averages the carriers so that more of them do not play louder: TwoPairs gives 1/2,
    // FourVoices 1/4. The leading 1 stands for operator 0.
    carrier_norm_ = 1.0f / float(1 + carrier_[1] + carrier_[2] + carrier_[3]);
    feedback_scale_ = settings.feedback * std::numbers::pi_v<float>;
    // A voice survives a change of algorithm only while a carrier still sounds.
    if (!(was_active && carrier_envelope_active())) clear();
    compute_operators();
}

// Ends the sound but keeps phases, pitch and velocity; reset restores those as well.
void FmVoice::clear() noexcept {
    for (AdsrEnvelope& e : envelopes_) e.clear();
    feedback_last_ = 0.0f;
    feedback_prev_ = 0.0f;
    fade_.clear();
}

// Derives each operator's phase increment and level from pitch_, velocity_ and settings_, which
// have to be set beforehand.
void FmVoice::compute_operators() noexcept {
    const float p = std::clamp(std::isfinite(pitch_) ? pitch_ : 69.0f, -150.0f, 150.0f);
    const double base = math::exp2((double(p) - 69.0) / 12.0);
    const double rate = sample_rate_;
    for (std::size_t k = 0; k < 4; ++k) {
        const FmOpConfig& op = settings_.ops[k];
        const float d = std::clamp(std::isfinite(op.detune_cents) ? op.detune_cents : 0.0f, -9600.0f, 9600.0f);
        const double f = math::exp2(double(d) / 1200.0) * (base * 440.0 * double(op.ratio));
        // Increments are capped at 0.45 cycles per sample, which keeps operators under half the
        // sample rate and lets render wrap a phase with one subtraction. A frequency that is not a
        // number takes the cap too.
        increment_[k] = (std::isnan(f) ? 0.45 * rate : std::min(0.45 * rate, f)) / rate;
        // Sensitivity blends between a fixed and a velocity-driven level: sensitivity 0.5 at
        // velocity 0.2 gives 0.1 + 0.5 = 0.6, times level. On a modulator this changes the timbre,
        // on a carrier the loudness.
        op_level_[k] = (op.velocity_sensitivity * velocity_ + (1.0f - op.velocity_sensitivity)) * op.level;
    }
}

void FmVoice::start(std::uint8_t key, float cents, float velocity) {
    // A voice that is still sounding and not fading is retriggered without clearing, so its
    // feedback history survives.
    if (fade_.fading || !carrier_envelope_active()) clear();
    pitch_ = float(key) + (std::isfinite(cents) ? cents : 0.0f) / 100.0f;
    velocity_ = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    // This overall gain comes on top of the sensitivity of the single operators.
    velocity_gain_ = velocity_ * velocity_;
    compute_operators();
    for (AdsrEnvelope& e : envelopes_) e.start();
}

// Modulators are released together with the carriers, so the timbre changes along with the
// loudness.
void FmVoice::release() {
    for (AdsrEnvelope& e : envelopes_) e.release();
}

void FmVoice::reset() noexcept {
    clear();
    phase_.fill(0.0);
    pitch_ = 60.0f;
    velocity_ = 0.0f;
    velocity_gain_ = 0.0f;
    compute_operators();
}

void FmVoice::render(std::span<float> left, std::span<float> right) {
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (!carrier_envelope_active()) {
            clear();
            return;
        }
        std::array<float, 4> out{};
        // Counts 3, 2, 1, 0. The decrement inside the test avoids an unsigned index going below
        // zero in the body.
        for (std::size_t k = 4; k-- > 0;) {
            float m = 0.0f;
            if (modulator_mask_[k] != 0) {
                for (std::size_t j = 0; j < 4; ++j) {
                    if (modulator_mask_[k] & (1u << j)) m += out[j];
                }
                // Scales the modulator sum to radians: one modulator at full level shifts the
                // phase by up to 8.
                m *= 8.0f;
            }
            // Stepped for each operator on each sample, so modulator envelopes stay in time with
            // the carriers.
            const float e = std::clamp(envelopes_[k].step(), 0.0f, 1.0f);
            if (k == 3) {
                // The last operator modulates itself with the mean of its two previous outputs,
                // which damps the flutter that a single sample of feedback can cause. At feedback
                // 1 the shift reaches at most pi.
                const float fb = feedback_scale_ * 0.5f * (feedback_last_ + feedback_prev_);
                out[k] = float(math::sin(double(m + fb) + kTwoPi * phase_[k])) * e * op_level_[k];
                // The older value is saved first, otherwise both would hold the newest output.
                feedback_prev_ = feedback_last_;
                feedback_last_ = out[k];
            } else {
                out[k] = float(math::sin(double(m) + kTwoPi * phase_[k])) * e * op_level_[k];
            }
            phase_[k] += increment_[k];
            if (phase_[k] >= 1.0) phase_[k] -= 1.0;
        }
        float sum = 0.0f;
        for (std::size_t k = 0; k < 4; ++k) {
            if (carrier_[k]) sum += out[k];
        }
        float y = sum * carrier_norm_ * velocity_gain_;
        const bool faded = fade_.apply(y);
        left[i] += y;
        right[i] += y;
        // Clearing as soon as the last carrier ends also stops modulators whose envelopes run
        // longer.
        if (faded || !carrier_envelope_active()) {
            clear();
            return;
        }
    }
}

// Instrument.

namespace {

VoicePool::Voices build_fm_voices(const FmConfig& settings, std::size_t count, float rate) {
    VoicePool::Voices voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) voices.push_back(std::make_unique<FmVoice>(settings, rate));
    return voices;
}

}  // namespace

// Passing rate before voice count selects the second constructor, which takes values already
// sanitised.
FmInstrument::FmInstrument(const FmConfig& settings, std::size_t voices, float sample_rate)
    : FmInstrument(sanitize_fm(settings), sanitize_model_rate(sample_rate), clamp_model_voices(voices)) {}

FmInstrument::FmInstrument(const FmConfig& sanitised, float rate, std::size_t voices)
    : PooledModelInstrument(rate, build_fm_voices(sanitised, voices, rate), sanitised.gain), settings_(sanitised) {}

// Settings of another type give nullopt and leave the voices alone.
std::optional<float> FmInstrument::apply_settings(const InstrumentUpdate& update) {
    const auto* config = std::get_if<FmConfig>(&update);
    if (!config) return std::nullopt;
    settings_ = sanitize_fm(*config);
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).apply_settings(settings_);
    return settings_.gain;
}

void FmInstrument::reset_voices() {
    for (std::size_t i = 0; i < voice_count(); ++i) mutable_voice(i).reset();
}

}  // namespace orrin::synth
