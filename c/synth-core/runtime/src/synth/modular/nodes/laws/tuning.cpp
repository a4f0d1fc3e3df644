#include "orrin/synth/modular/nodes/laws/tuning.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "orrin/base/cpu/features.hpp"

namespace orrin::synth {

namespace {

double library_fma(double a, double b, double c) noexcept { return std::fma(a, b, c); }

__attribute__((target("fma"))) double hardware_fma(double a, double b, double c) noexcept {
    return __builtin_fma(a, b, c);
}

// The processor probe's AVX-512F tier includes the FMA bit; elsewhere the
// library's fma (correctly rounded, so the same bits) serves.
bool hardware_fma_available() noexcept { return cpu_features().avx512f; }

using FmaFn = double (*)(double, double, double) noexcept;

std::atomic<FmaFn>& fma_slot() noexcept {
    static std::atomic<FmaFn> slot{hardware_fma_available() ? &hardware_fma : &library_fma};
    return slot;
}

double clamp_steps(double st) noexcept { return std::clamp(st, -192.0, 192.0); }

double law64(TuningCache64& cache, double f, double t, double m, double r, double c, double fine) noexcept {
    const double x = clamp_steps(fine / 100.0 + (t + c)) / 12.0;
    if (std::bit_cast<std::uint64_t>(x) != std::bit_cast<std::uint64_t>(cache.key)) {
        cache.key = x;
        cache.factor = std::exp2(x);
    }
    return fma_slot().load(std::memory_order_relaxed)(f * r, cache.factor, m);
}

double wrap_unit(double p) noexcept {
    if (p >= 0.0 && p < 1.0) return p;
    if (p >= 1.0 && p < 2.0) return p - 1.0;
    if (p > -1.0 && p < 0.0) return p + 1.0;
    const double m = std::fmod(p, 1.0);
    return m < 0.0 ? m + 1.0 : m;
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

FmaKernel active_fma_kernel() noexcept {
    return fma_slot().load(std::memory_order_relaxed) == &hardware_fma ? FmaKernel::Hardware : FmaKernel::Library;
}

bool force_fma_kernel_for_testing(FmaKernel kernel) noexcept {
    if (kernel == FmaKernel::Hardware && !hardware_fma_available()) return false;
    fma_slot().store(kernel == FmaKernel::Hardware ? &hardware_fma : &library_fma, std::memory_order_relaxed);
    return true;
}

void reset_fma_kernel_for_testing() noexcept {
    fma_slot().store(hardware_fma_available() ? &hardware_fma : &library_fma, std::memory_order_relaxed);
}

double phase_advance(double& phase, double delta) noexcept {
    const double before = phase;
    phase = wrap_unit(phase + delta);
    return before;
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
    double c = std::fmod(n * tempo * ratio / (rate * 60.0), 1.0);
    if (c < 0.0) c += 1.0;
    const double o = std::clamp(std::isfinite(offset) ? static_cast<double>(offset) : 0.0, 0.0, 1.0);
    double p = std::fmod(o + (base + c), 1.0);
    if (p < 0.0) p += 1.0;
    return p == 1.0 ? 0.0 : p;
}

}  // namespace orrin::synth
