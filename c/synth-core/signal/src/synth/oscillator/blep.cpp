#include "orrin/synth/oscillator/blep.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace orrin::synth {

namespace {

// The polyBLEP residual around a step at t = 0 (phase units, dt the increment).
float blep(float t, float dt) noexcept {
    if (t < dt) {
        const float x = t / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (t > 1.0f - dt) {
        const float x = (t - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

float wrap_unit(float t) noexcept { return t < 0.0f ? t + 1.0f : t; }

// A band-limited square switching from +1 to -1 at `edge`.
float square(float p, float dt, float edge) noexcept {
    return (p < edge ? 1.0f : -1.0f) + blep(p, dt) - blep(wrap_unit(p - edge), dt);
}

double sine_argument(float phase) noexcept { return 2.0 * std::numbers::pi * double(phase); }

// Phases a sine run gathers before its array call: 256 bytes of stack.
constexpr std::size_t kSineRun = 64;

using blep_detail::Lanes4f;
using blep_detail::saw_lanes;

}  // namespace

float blep_sine(float phase) noexcept {
    const double x = sine_argument(phase);
    // Over (0, 1) the short sine, where its value proves the kernel's rounding
    // to binary32 (every such phase was checked); the kernel elsewhere.
    if (phase > 0.0f && phase < 1.0f) {
        double s = 0.0, c = 0.0;
        math::binary32_detail::small_sine_cosine(x, s, c);
        if (math::binary32_detail::binary32_rounds_alike(s)) return static_cast<float>(s);
    }
    return static_cast<float>(math::sin(x));
}

BlepOscillator::BlepOscillator(float sample_rate) noexcept : rate_(sample_rate) {
    set_frequency(440.0f);
    // The array kernels' tier is chosen here, off the render thread.
    static_cast<void>(dsp::transcendental_kernels());
}

void BlepOscillator::set_frequency(float hz) noexcept {
    // Set once a sample by the nodes and mostly unchanged: the same bits give
    // the increment and leak already held.
    if (orrin::bit_cast<std::uint32_t>(hz) == frequency_bits_) return;
    frequency_bits_ = orrin::bit_cast<std::uint32_t>(hz);
    const float f = std::isfinite(hz) ? hz : 440.0f;
    increment_ = std::min(0.45f * rate_, std::max(f, 0.0f)) / rate_;
    leak_ = 1.0f - std::max(1.0f / (0.15f * rate_), 0.25f * increment_);
}

float BlepOscillator::tick() noexcept {
    const float p = phase_;
    const float dt = increment_;
    float out = 0.0f;
    switch (waveform_) {
        case kSaw: out = 2.0f * p - 1.0f - blep(p, dt); break;
        case kPulse: out = square(p, dt, pulse_width_); break;
        case kTriangle:
            integrator_ = std::clamp(4.0f * dt * square(p, dt, 0.5f) + leak_ * integrator_, -2.0f, 2.0f);
            out = integrator_;
            break;
        default: out = blep_sine(p); break;
    }
    advance();
    return std::clamp(out, -1.0f, 1.0f);
}

void BlepOscillator::advance() noexcept {
    phase_ += increment_;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
}

bool BlepOscillator::same_state(const BlepOscillator& other) const noexcept {
    const auto bits = [](float x) { return orrin::bit_cast<std::uint32_t>(x); };
    return bits(rate_) == bits(other.rate_) && bits(phase_) == bits(other.phase_) &&
           bits(increment_) == bits(other.increment_) && bits(pulse_width_) == bits(other.pulse_width_) &&
           bits(integrator_) == bits(other.integrator_) && bits(leak_) == bits(other.leak_) &&
           waveform_ == other.waveform_ && frequency_bits_ == other.frequency_bits_;
}

void BlepOscillator::render(std::span<const float> hz, std::span<float> out) noexcept { render_run(hz.data(), 1, out); }

void BlepOscillator::render(float hz, std::span<float> out) noexcept { render_run(&hz, 0, out); }

void BlepOscillator::render_run(const float* hz, std::size_t hz_stride, std::span<float> out) noexcept {
    if (waveform_ == kSaw) {
        render_saw(hz, hz_stride, out);
        return;
    }
    const bool sine = waveform_ != kPulse && waveform_ != kTriangle;
    if (!sine) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            set_frequency(hz[i * hz_stride]);
            out[i] = tick();
        }
        return;
    }
    // blep_sine's value is float(math::sin) of its argument for every phase
    // (its short path is used only where it rounds alike), which the turn
    // sine array gives in every tier from the phases themselves.
    const dsp::TranscendentalKernels& kernels = dsp::transcendental_kernels();
    float phases[kSineRun];
    // At one frequency, setting it again leaves increment and leak as they
    // are: it is set once and the phase steps as a local.
    if (hz_stride == 0 && !out.empty()) set_frequency(hz[0]);
    for (std::size_t start = 0; start < out.size(); start += kSineRun) {
        const std::size_t m = std::min(kSineRun, out.size() - start);
        if (hz_stride == 0) {
            float phase = phase_;
            for (std::size_t i = 0; i < m; ++i) {
                phases[i] = phase;
                phase += increment_;
                if (phase >= 1.0f) phase -= 1.0f;
            }
            phase_ = phase;
        } else {
            for (std::size_t i = 0; i < m; ++i) {
                set_frequency(hz[(start + i) * hz_stride]);
                phases[i] = phase_;
                advance();
            }
        }
        float* run = out.data() + start;
        kernels.turn_sine_binary32(phases, run, m);
        for (std::size_t i = 0; i < m; ++i) run[i] = std::clamp(run[i], -1.0f, 1.0f);
    }
}

void BlepOscillator::render_saw(const float* hz, std::size_t hz_stride, std::span<float> out) noexcept {
    // The phases and increments step first, as the ticks step them; then the
    // samples, which read nothing else, four at a time. Padding lanes start
    // at phase 0 and are dropped.
    alignas(16) float phases[kSineRun];
    alignas(16) float increments[kSineRun];
    alignas(16) float samples[kSineRun];
    if (hz_stride == 0 && !out.empty()) set_frequency(hz[0]);
    for (std::size_t start = 0; start < out.size(); start += kSineRun) {
        const std::size_t m = std::min(kSineRun, out.size() - start);
        if (hz_stride == 0) {
            float phase = phase_;
            const float dt = increment_;
            for (std::size_t i = 0; i < m; ++i) {
                phases[i] = phase;
                increments[i] = dt;
                phase += dt;
                // A wrap a cycle: the branch keeps the compare off the
                // phases' chain of additions.
                if (__builtin_expect(phase >= 1.0f, 0)) phase -= 1.0f;
            }
            phase_ = phase;
        } else {
            for (std::size_t i = 0; i < m; ++i) {
                set_frequency(hz[(start + i) * hz_stride]);
                phases[i] = phase_;
                increments[i] = increment_;
                advance();
            }
        }
        const std::size_t padded = (m + 3) & ~std::size_t(3);
        for (std::size_t i = m; i < padded; ++i) {
            phases[i] = 0.0f;
            increments[i] = increments[0];
        }
        for (std::size_t i = 0; i < padded; i += 4) {
            Lanes4f t, dt;
            std::memcpy(&t, phases + i, sizeof t);
            std::memcpy(&dt, increments + i, sizeof dt);
            const Lanes4f value = saw_lanes(t, dt);
            std::memcpy(samples + i, &value, sizeof value);
        }
        std::copy_n(samples, m, out.data() + start);
    }
}

}  // namespace orrin::synth
