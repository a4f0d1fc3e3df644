#include "orrin/synth/generation/excitation.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrin::synth {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float clean_rate(float rate) noexcept { return std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f; }

std::uint32_t xorshift32(std::uint32_t s) noexcept {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

std::uint32_t nonzero_seed(std::uint32_t seed) noexcept { return seed == 0 ? PluckedString::kZeroSeed : seed; }

}  // namespace

PluckedString::PluckedString(std::uint32_t seed, float sample_rate, float lowest_hz)
    : sample_rate_(clean_rate(sample_rate)),
      lowest_(std::min(std::max(std::isfinite(lowest_hz) ? lowest_hz : 20.0f, 5.0f), sample_rate_ / 8.0f)),
      frequency_(std::min(sample_rate_ / 8.0f, std::max(lowest_, 220.0f))),
      energy_coef_(1.0f - math::expf(-1.0f / (0.02f * sample_rate_))),
      noise_state_(nonzero_seed(seed)),
      noise_seed_(nonzero_seed(seed)) {
    const auto n = static_cast<std::size_t>(std::ceil(1.01f * sample_rate_ / lowest_)) + 8;
    delay_line_.assign(n, 0.0f);
    excitation_.assign(n, 0.0f);
    design();
}

void PluckedString::reseed(std::uint32_t seed) noexcept {
    noise_seed_ = nonzero_seed(seed);
    noise_state_ = noise_seed_;
}

float PluckedString::loop_magnitude(float x) const noexcept {
    const float w = 2.0f * kPi * frequency_ / sample_rate_;
    const float r = dc_pole_;
    const float d = damping_;
    const float dc = std::sqrt(x) * (1.0f + r) / std::sqrt(4.0f * r * x + (0.01f * w) * (0.01f * w));
    const float loss = (1.0f - d) / std::sqrt(4.0f * d * x + (1.0f - d) * (1.0f - d));
    return dc * loss;
}

void PluckedString::design() noexcept {
    const float fs = sample_rate_;
    const float f = frequency_;
    const float d = damping_;
    const float p = fs / f;
    const float w = 2.0f * kPi * f / fs;
    const float sin_half = math::sinf(w * 0.5f);
    const float s = sin_half * sin_half;

    const float r = 1.0f - 0.01f * w;
    dc_pole_ = r;
    dc_gain_ = (1.0f + r) * 0.5f;

    const float tau = d > 1e-6f ? math::atan2f(d * math::sinf(w), 1.0f - d * math::cosf(w)) / w : 0.0f;
    const float phi = (kPi - w) * 0.5f - math::atan2f(math::sinf(w) * r, r * 2.0f * s + 0.01f * w);
    const float l = phi / w + (p - tau);
    // The loop always fits the line (frequency >= lowest); the bound only
    // guards the read index.
    const float whole = std::clamp(std::floor(l - 0.2f), 2.0f, float(delay_line_.size() - 1));
    delay_ = static_cast<std::uint32_t>(whole);
    const float frac = std::clamp(l - whole, 0.05f, 1.95f);

    const float denominator = math::sinf(w * (1.0f + frac) * 0.5f);
    allpass_coef_ = std::fabs(denominator) > 1e-9f ? math::sinf(w * (1.0f - frac) * 0.5f) / denominator
                                                   : (1.0f - frac) / (1.0f + frac);

    // Where the loss filter and DC blocker together pass the most (Nyquist
    // without damping).
    const float peak = d <= 1e-6f ? 1.0f : std::min(1.0f, (1.0f - d) * 0.01f * w / (4.0f * std::sqrt(d * r)));
    const float q = std::max(s, peak);
    const float g0 = math::powf(10.0f, -3.0f / (f * decay_s_));
    const float g = g0 / std::max(loop_magnitude(s), 0.25f);
    const float g_max = 0.999999f / std::max(loop_magnitude(q), 0.25f);
    const float g_limited = std::isnan(g) ? g_max : std::min(g_max, g);
    const float cap = 0.999999f * std::sqrt(p * 0.01f * w + 1.0f);
    loop_gain_ = std::isnan(g_limited) ? cap : std::min(cap, g_limited);
    // For high notes the filters' peak lies below the fundamental, and the
    // gain the fundamental asks for (up to the cap) would carry that low band
    // round the loop at a gain of 1 or more: a low mode, excited by the burst,
    // then rings on after the note's own pitch has died and the note sounds
    // low. No frequency may gain around the loop, so the gain stays under the
    // peak's limit; such notes then die sooner than asked. Where the gain is
    // already under it, it is kept as it is.
    loop_gain_ = std::min(loop_gain_, 0.999999f / std::max(loop_magnitude(peak), 0.25f));
}

void PluckedString::excite(float frequency, float amplitude, float brightness, float pick_position) noexcept {
    if (!std::isfinite(frequency)) frequency = 220.0f;
    if (!std::isfinite(amplitude)) amplitude = 1.0f;
    if (!std::isfinite(brightness)) brightness = 0.8f;
    if (!std::isfinite(pick_position)) pick_position = 0.2f;
    const float fs = sample_rate_;
    frequency_ = std::clamp(frequency, lowest_, fs / 8.0f);
    design();

    const std::uint32_t len = delay_;
    float sum = 0.0f;
    for (std::uint32_t j = 0; j < len; j += 2) {
        noise_state_ = xorshift32(noise_state_);
        excitation_[j] = float(noise_state_ & 0xFFFFu) / 32768.0f - 1.0f;
        sum += excitation_[j];
        if (j + 1 < len) {
            excitation_[j + 1] = float(noise_state_ >> 16) / 32768.0f - 1.0f;
            sum += excitation_[j + 1];
        }
    }
    const float mean = sum / float(len);

    const float b = std::clamp(brightness, 0.0f, 1.0f);
    const float cutoff = 200.0f * math::powf(0.45f * fs / 200.0f, b);
    const float u = math::expf(-2.0f * kPi * cutoff / fs);

    // std::round rounds halves away from zero.
    auto k = static_cast<std::uint32_t>(std::round(fs / frequency_ * std::clamp(pick_position, 0.0f, 1.0f)));
    k = std::min(std::max(k, 1u), len - 1);
    pick_offset_ = k;
    const float a = std::clamp(amplitude, 0.0f, 1.0f);

    const std::size_t n = delay_line_.size();
    // Start of the active part of the loop: the len samples behind the write position.
    std::size_t at = static_cast<std::size_t>((write_index_ + n - len) % n);
    float lp = 0.0f;
    float energy = 0.0f;
    for (std::uint32_t i = 0; i < len; ++i) {
        lp = (excitation_[i] - mean) * (1.0f - u) + lp * u;
        excitation_[i] = lp;
        const float e = (lp - (i < k ? 0.0f : excitation_[i - k])) * a;
        delay_line_[at] += e;
        energy += e * e;
        if (++at == n) at = 0;
    }
    const float burst = energy / float(len);
    energy_ = std::isnan(energy_) ? burst : std::max(energy_, burst);
}

void PluckedString::reset() noexcept {
    std::fill(delay_line_.begin(), delay_line_.end(), 0.0f);
    std::fill(excitation_.begin(), excitation_.end(), 0.0f);
    write_index_ = 0;
    loss_state_ = 0.0f;
    dc_x1_ = dc_y1_ = 0.0f;
    allpass_x1_ = allpass_y1_ = 0.0f;
    energy_ = 0.0f;
    noise_state_ = noise_seed_;
}

}  // namespace orrin::synth
