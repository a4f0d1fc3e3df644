/*
 * Turns tuning controls into a frequency and brings phases back into one cycle. The tuning laws
 * sum transpose, coarse and fine into semitones, convert them through a cached exponential, and
 * add linear FM after the ratio. The phase functions reduce a value with fmod, whose result takes
 * the sign of its input, and lift negative remainders by 1.
 */
#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/fused_multiply_add.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::synth {

namespace {

double clamp_steps(double st) noexcept { return std::clamp(st, -192.0, 192.0); }

double law64(TuningCache64& cache, double f, double t, double m, double r, double c, double fine) noexcept {
    // Steps are limited to 16 octaves each way, then turned into octaves. With f = 100, r = 2, t =
    // 12, m = 5 and no coarse or fine, x is 1, the factor 2 and the result 405.
    const double x = clamp_steps(fine / 100.0 + (t + c)) / 12.0;
    if (orrin::bit_cast<std::uint64_t>(x) != orrin::bit_cast<std::uint64_t>(cache.key)) {
        cache.key = x;
        cache.factor = math::exp2(x);
    }
    // The library's fma is correctly rounded, so it gives the processor's bits
    // and picks the instruction itself where there is one.
    return orrin::math::fused_multiply_add(f * r, cache.factor, m);
}

}  // namespace

float tuning_law(PitchCache& cache, float frequency, float transpose, float linear_fm, float ratio, float coarse,
                 float fine_cents) noexcept {
    const float st = std::clamp(fine_cents / 100.0f + coarse + transpose, -192.0f, 192.0f);
    return linear_fm + frequency * ratio * cache.ratio_for(st);
}

double tuning_law_binary64(TuningCache64& cache, double f, double t, double m, double r, double c,
                           double fine) noexcept {
    return law64(cache, f, t, m, r, c, fine);
}

double tuning_law_binary64(TuningCache64& cache, double f, double t, double m, float r, float c, float fine) noexcept {
    return law64(cache, f, t, m, r, c, fine);
}

double tuning_law_binary64(TuningCache64& cache, float f, float t, float m, float r, float c, float fine) noexcept {
    return law64(cache, f, t, m, r, c, fine);
}

double phase_wrap_outside(double p) noexcept {
    // Values just below zero skip fmod: -0.25 gives 0.75.
    if (p > -1.0 && p < 0.0) return p + 1.0;
    const double m = std::fmod(p, 1.0);
    return m < 0.0 ? m + 1.0 : m;
}

double phase_advance_hz(double& phase, double frequency, float rate) noexcept {
    return phase_advance(phase, frequency / static_cast<double>(rate));
}

double start_phase(double value) noexcept {
    const double m = std::fmod(std::isfinite(value) ? value : 0.0, 1.0);
    return m < 0.0 ? m + 1.0 : m;
}

double transport_locked_phase(unsigned __int128 frame, double tempo, double rate, double ratio, float offset,
                              double base) noexcept {
    const double n = static_cast<double>(frame);
    // The phase comes from the absolute frame, so no rounding builds up from step to step: frame
    // 12000 at tempo 120, rate 48000 and ratio 1 gives 0.5.
    double c = std::fmod(n * tempo * ratio / (rate * 60.0), 1.0);
    if (c < 0.0) c += 1.0;
    const double o = std::clamp(std::isfinite(offset) ? static_cast<double>(offset) : 0.0, 0.0, 1.0);
    double p = std::fmod(o + (base + c), 1.0);
    if (p < 0.0) p += 1.0;
    // Adding 1 to a tiny negative remainder can round to exactly 1.0, which must read as 0.
    return p == 1.0 ? 0.0 : p;
}

}  // namespace orrin::synth
