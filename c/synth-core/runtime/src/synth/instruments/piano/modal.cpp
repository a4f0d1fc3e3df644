/*
 * Synthesises a piano note as a sum of decaying partials plus a short filtered noise burst. Each
 * partial has two slightly detuned oscillators and two amplitudes, a prompt part and an
 * aftersound, that decay at different speeds. note_on stores the key and velocity, has
 * prepare_modes derive frequencies and decay factors, then adds the strike's energy; render
 * advances everything by one sample per call. The voice stops itself once partials, noise and
 * output filters have all faded.
 */
#include "orrin/synth/instruments/piano/modal.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orrin::synth {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// ln(10^5): decays are given as the time to fall by 100 dB.
constexpr float kHundredDb = 11.512925f;

// Multiplying by this factor for seconds * rate samples leaves 1/100000 of the level. One second
// at 48000 Hz gives about 0.99976. The 1 ms floor keeps the divisor above zero.
float decay_per_sample(float seconds, float rate) noexcept {
    return math::expf(-kHundredDb / (std::max(seconds, 0.001f) * rate));
}

float one_pole(float hz, float rate) noexcept { return 1.0f - math::expf(-2.0f * kPi * hz / rate); }

}  // namespace

ModalPianoVoice::ModalPianoVoice(const PianoConfig& settings, float sample_rate) noexcept
    : sample_rate_(sample_rate),
      settings_(settings),
      contact_coef_(1.0f - math::expf(-1.0f / (0.0014f * sample_rate))),
      noise_lowpass_coef_(one_pole(420.0f, sample_rate)),
      noise_highpass_coef_(one_pole(75.0f, sample_rate)) {
    // Cosine 1 with sine 0 is phase zero. A pair of zeros could not be rotated out of silence.
    a_cos_.fill(1.0);
    b_cos_.fill(1.0);
    a_step_cos_.fill(1.0);
    b_step_cos_.fill(1.0);
}

// Leaves the oscillator phases alone, so it can run in the middle of a note. It reads key_,
// detune_, velocity_ and settings_, which must be set beforehand.
void ModalPianoVoice::prepare_modes() noexcept {
    const float rate = sample_rate_;
    const PianoConfig& s = settings_;
    const float kf = std::min(float(key_) / 127.0f, 1.0f);
    // A fractional key number in which 69 is 440 Hz; key 60 without detune gives about 261.6 Hz.
    float m = float(key_) + detune_ / 100.0f + s.tune_cents / 100.0f;
    m = std::clamp(std::isfinite(m) ? m : 69.0f, -150.0f, 150.0f);
    const float f0 = 440.0f * math::exp2f((m - 69.0f) / 12.0f);

    const float bi = math::powf(kf, 2.2f) * 0.00046f + 0.000042f;
    const float rf = s.resonance * 1.18f + 0.45f;

    // Keys above 62 lean right and lower ones left. The squares of the two gains add up to 2, so
    // total power stays the same across the keyboard; key 127 at full width gives about 0.80 left
    // and 1.17 right.
    const float p = (float(key_) - 62.0f) * 0.015625f * 0.36f * s.stereo_width;
    gain_left_ = std::sqrt(std::max(1.0f - p, 0.1f));
    gain_right_ = std::sqrt(std::max(1.0f + p, 0.1f));

    const float limit = 0.42f * rate;
    // Harder strikes open the output filter: at brightness 0.62 and full velocity the cutoff is
    // 9104 Hz. The cap keeps it below the Nyquist frequency.
    const float fc = (velocity_ * 0.55f + 0.45f) * (s.brightness * 9200.0f) + 3400.0f;
    output_coef_ = one_pole(std::isfinite(fc) ? std::min(fc, limit) : limit, rate);

    const float tp = (rf * 0.45f + 0.65f) * std::max(1.35f - 0.85f * kf, 0.28f);
    const float ta = std::max(9.2f - 6.3f * kf, 1.4f) * rf;
    const float td = (s.damper_release_ms / 1000.0f) * (1.3f - 0.42f * kf);

    mode_count_ = kModes;
    for (std::size_t i = 0; i < kModes; ++i) {
        const float n = float(i + 1);
        // The root term stretches upper partials sharp, as stiff strings do. For key 60, partial
        // 10 lies about 0.65 % above ten times the fundamental.
        const float fn = f0 * n * std::sqrt(bi * n * n + 1.0f);
        // Partial frequencies rise with n, so the first one past the limit (21600 Hz at 48000)
        // ends the list. Amplitudes beyond it are zeroed so that a later retune which raises
        // mode_count_ does not bring back stale levels.
        if (fn >= 0.45f * rate) {
            mode_count_ = i;
            for (std::size_t j = i; j < kModes; ++j) {
                a_step_sin_[j] = b_step_sin_[j] = 0.0;
                a_step_cos_[j] = b_step_cos_[j] = 1.0;
                prompt_[j] = aftersound_[j] = envelope_[j] = 0.0f;
            }
            break;
        }
        // A detuning in cents: one oscillator goes flat by w, the other sharp by 1.15 w, and the
        // pair beats slowly. Zero stereo width puts both on the same frequency.
        float w = (n * 0.032f + 0.24f + 0.28f * kf) * s.stereo_width;
        if (!std::isfinite(w)) w = 0.0f;
        const float fa = fn * math::exp2f(std::clamp(-w, -9600.0f, 9600.0f) / 1200.0f);
        const float fb = fn * math::exp2f(std::clamp(1.15f * w, -9600.0f, 9600.0f) / 1200.0f);
        const double wa = 2.0 * std::numbers::pi * double(fa) / double(rate);
        const double wb = 2.0 * std::numbers::pi * double(fb) / double(rate);
        a_step_sin_[i] = math::sin(wa);
        a_step_cos_[i] = math::cos(wa);
        b_step_sin_[i] = math::sin(wb);
        b_step_cos_[i] = math::cos(wb);
        // Higher partials die sooner: the eighth has about a quarter of the first one's prompt
        // decay time.
        prompt_decay_[i] = decay_per_sample(tp / std::max(math::powf(n, 0.68f), 1.0f), rate);
        aftersound_decay_[i] = decay_per_sample(ta / std::max(math::powf(n, 0.46f), 1.0f), rate);
        damper_decay_[i] = decay_per_sample(td / ((n - 1.0f) * 0.06f + 1.0f), rate);
    }
}

void ModalPianoVoice::apply_settings(const PianoConfig& settings) noexcept {
    settings_ = settings;
    // An idle voice can skip this because note_on prepares the modes itself.
    if (active_) prepare_modes();
}

void ModalPianoVoice::note_on(std::uint8_t key, float detune_cents, float velocity) noexcept {
    const float v = std::clamp(std::isfinite(velocity) ? velocity : 0.0f, 0.0f, 1.0f);
    const float v2 = v * v;
    // Testing the square also catches velocities so small that squaring them underflows to zero.
    // Such a note damps whatever is ringing.
    if (v2 == 0.0f) {
        set_damper();
        return;
    }
    // Just an idle voice starts from clean phases. One that is still ringing keeps its oscillators
    // and amplitudes, so a repeated strike adds to the sound without a jump in the waveform.
    if (!active_) {
        a_sin_.fill(0.0);
        a_cos_.fill(1.0);
        b_sin_.fill(0.0);
        b_cos_.fill(1.0);
        envelope_.fill(0.0f);
        prompt_.fill(0.0f);
        aftersound_.fill(0.0f);
        output_a_ = output_b_ = 0.0f;
    }
    key_ = std::min<std::uint8_t>(key, 127);
    detune_ = std::isfinite(detune_cents) ? std::clamp(detune_cents, -1200.0f, 1200.0f) : 0.0f;
    velocity_squared_ = v2;
    velocity_ = v;
    active_ = true;
    damper_ = false;
    // Must come before the loop below, which relies on the new mode_count_.
    prepare_modes();

    const PianoConfig& s = settings_;
    // Harder hammers and faster strikes shorten the contact time, so envelope_ catches up with its
    // target sooner. Hardness 0.52 at velocity 0.8 gives h = 0.6544 and a contact of about 1.7 ms.
    const float h = std::clamp(s.hammer_hardness * 0.52f + 0.48f * v, 0.0f, 1.0f);
    const float contact = std::clamp(0.0034f - 0.0026f * h, 0.00065f, 0.004f);
    contact_coef_ = 1.0f - math::expf(-1.0f / (contact * sample_rate_));

    if (mode_count_ >= 1) {
        const float kf = std::min(float(key_) / 127.0f, 1.0f);
        float m = float(key_) + detune_ / 100.0f + s.tune_cents / 100.0f;
        m = std::clamp(std::isfinite(m) ? m : 69.0f, -150.0f, 150.0f);
        const float f0 = 440.0f * math::exp2f((m - 69.0f) / 12.0f);
        const float bf = std::clamp((0.58f * v + 0.42f) * s.brightness, 0.0f, 1.0f);
        const float width = std::max((0.55f * h + 0.45f) * 12.5f * bf + 3.2f, 2.0f);
        const float split = 0.16f * v + 0.5f;
        const float u = kf * -0.026f + 0.13157895f;
        const float q = 1.48f - 0.52f * bf;
        const float low = f0 < 185.0f ? 1.18f : 1.0f;
        for (std::size_t i = 0; i < mode_count_; ++i) {
            const float n = float(i + 1);
            float shape = 1.0f;
            if (i == 0) {
                // Weakens the fundamental of low notes: at 27.5 Hz the factor is about 0.65, and
                // it reaches 1 at 135 Hz.
                shape = f0 < 135.0f ? f0 / 135.0f * 0.44f + 0.56f : 1.0f;
            } else if (i < 3) {
                shape = low / math::powf(n, q);
            } else {
                shape = 1.0f / math::powf(n, q);
            }
            const float spread = (n - 1.0f) / width;
            // The sine acts like a strike point at fraction u of the string, weakening partials
            // for which n * u is near a whole number; the 0.24 keeps them from vanishing. The
            // exponential rolls off upper partials, more gently when width is large.
            const float e = (std::fabs(math::sinf(n * kPi * u)) * 0.76f + 0.24f) * v2 *
                            math::expf(-0.52f * (spread * spread)) * shape;
            // Repeated strikes pile up energy, so each partial has a ceiling: 0.884 prompt and
            // 0.676 aftersound for the first.
            const float cap = 1.3f / math::powf(n, 1.02f);
            const float prompt_limit = cap * 0.68f;
            const float after_limit = cap * 0.52f;
            const float p = prompt_[i] + e * split;
            const float a = aftersound_[i] + e * (1.0f - split);
            prompt_[i] = std::isnan(p) ? prompt_limit : std::min(p, prompt_limit);
            aftersound_[i] = std::isnan(a) ? after_limit : std::min(a, after_limit);
        }
    }

    note_counter_ += 1;
    // Mixing in the strike counter gives repeated notes on one key different noise.
    noise_generator_ = (std::uint32_t(key_) * 2246822507u) ^ (note_counter_ * 3266489909u) ^ 2654435769u;
    noise_position_ = 0;
    // With h = 0.6544 at 48000 Hz this is 483 samples, about 10 ms.
    const float len = std::round(((1.0f - h) * 0.0045f + 0.0085f) * sample_rate_);
    constexpr float kMaxLength = 4294967295.0f;
    // The range is checked before the cast because converting an out-of-range float to an integer
    // is undefined.
    noise_length_ = len >= kMaxLength ? std::numeric_limits<std::uint32_t>::max()
                                      : std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(len, 0.0f)), 1);
    noise_lowpass1_ = noise_lowpass2_ = noise_highpass_ = 0.0f;
}

std::pair<float, float> ModalPianoVoice::render() noexcept {
    if (!active_) return {0.0f, 0.0f};
    float sum_a = 0.0f;
    float sum_b = 0.0f;
    float peak = 0.0f;
    for (std::size_t i = 0; i < mode_count_; ++i) {
        if (damper_) {
            prompt_[i] *= damper_decay_[i];
            aftersound_[i] *= damper_decay_[i];
        } else {
            prompt_[i] *= prompt_decay_[i];
            aftersound_[i] *= aftersound_decay_[i];
        }
        // envelope_ chases the decaying target instead of jumping to it, which softens the attack.
        envelope_[i] += (prompt_[i] + aftersound_[i] - envelope_[i]) * contact_coef_;
        const auto a = static_cast<float>(a_sin_[i]);
        const auto b = static_cast<float>(b_sin_[i]);
        {
            const double s = a_sin_[i] * a_step_cos_[i] + a_cos_[i] * a_step_sin_[i];
            const double c = a_cos_[i] * a_step_cos_[i] - a_sin_[i] * a_step_sin_[i];
            // Rounding would slowly change the oscillator's radius. This factor approximates one
            // over the radius near 1, so a squared radius of 1.0002 is scaled by 0.9999.
            const double r = (3.0 - (s * s + c * c)) * 0.5;
            a_sin_[i] = s * r;
            a_cos_[i] = c * r;
        }
        {
            const double s = b_sin_[i] * b_step_cos_[i] + b_cos_[i] * b_step_sin_[i];
            const double c = b_cos_[i] * b_step_cos_[i] - b_sin_[i] * b_step_sin_[i];
            const double r = (3.0 - (s * s + c * c)) * 0.5;
            b_sin_[i] = s * r;
            b_cos_[i] = c * r;
        }
        sum_a += envelope_[i] * (0.64f * a + 0.36f * b);
        sum_b += envelope_[i] * (0.36f * a + 0.64f * b);
        // Includes the target as well as the envelope, because right after a strike the envelope
        // is still near zero and the voice would look finished.
        peak = std::max({peak, std::fabs(prompt_[i] + aftersound_[i]), std::fabs(envelope_[i])});
    }
    const bool modes_alive = peak >= 0.00001f;

    float noise = 0.0f;
    bool noise_alive = false;
    if (noise_position_ < noise_length_) {
        noise_generator_ = noise_generator_ * 1664525u + 1013904223u;
        const float white = float(noise_generator_ >> 8) / 8388607.5f - 1.0f;
        noise_lowpass1_ += (white - noise_lowpass1_) * noise_lowpass_coef_;
        noise_lowpass2_ += (noise_lowpass1_ - noise_lowpass2_) * noise_lowpass_coef_;
        // Subtracting this slower follower from the low-passed noise leaves a band roughly between
        // 75 and 420 Hz.
        noise_highpass_ += (noise_lowpass2_ - noise_highpass_) * noise_highpass_coef_;
        // A half sine that starts and ends near zero, so the burst has no clicks. The max keeps a
        // slightly negative sine out of powf.
        const float window =
            math::powf(std::max(math::sinf((float(noise_position_) + 0.5f) / float(noise_length_) * kPi), 0.0f), 1.6f);
        noise = (settings_.hammer_hardness * 0.16f + 0.14f) * window * (noise_lowpass2_ - noise_highpass_) *
                velocity_squared_;
        noise_position_ += 1;
        noise_alive = noise_position_ < noise_length_;
    }

    output_a_ += (sum_a - output_a_) * output_coef_;
    output_b_ += (sum_b - output_b_) * output_coef_;
    // The output filters are tested too, so their tails ring out before stop clears them.
    if (modes_alive || noise_alive || std::fabs(output_a_) >= 0.00001f || std::fabs(output_b_) >= 0.00001f) {
        return {(output_a_ * 0.58f + noise) * gain_left_, (output_b_ * 0.58f + noise) * gain_right_};
    }
    stop();
    return {0.0f, 0.0f};
}

void ModalPianoVoice::stop() noexcept {
    active_ = false;
    damper_ = false;
    mode_count_ = 0;
    velocity_squared_ = velocity_ = 0.0f;
    output_a_ = output_b_ = 0.0f;
    noise_position_ = noise_length_ = 0;
    noise_lowpass1_ = noise_lowpass2_ = noise_highpass_ = 0.0f;
    envelope_.fill(0.0f);
    prompt_.fill(0.0f);
    aftersound_.fill(0.0f);
}

// note_counter_ is left running, so noise seeds go on changing after a reset.
void ModalPianoVoice::reset() noexcept {
    stop();
    key_ = 60;
    detune_ = 0.0f;
    a_sin_.fill(0.0);
    a_cos_.fill(1.0);
    b_sin_.fill(0.0);
    b_cos_.fill(1.0);
    noise_generator_ = 1;
}

}  // namespace orrin::synth
