// The one frequency law of every pitched node (frequency, transpose and
// linear FM inputs with ratio, coarse and fine parameters) in binary32 and
// binary64, and the phase wrap rules. 2^(x/12) is recomputed only when the
// transposition's bits change.
#pragma once

#include <bit>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/modular/nodes/pitch.hpp"

namespace orrin::synth {

// Binary64 cache: key = clamped half steps / 12, factor 2^key; a fresh cache
// has a NaN key so the first use computes.
struct TuningCache64 {
    double key = orrin::bit_cast<double>(~std::uint64_t{0});
    double factor = 1.0;
};

// m + f · r · 2^(st/12), st = fine / 100 + coarse + transpose clamped to
// −192..192, all binary32 (the binary32 cache is the node pitch cache).
float tuning_law(PitchCache& cache, float frequency, float transpose, float linear_fm, float ratio, float coarse,
                 float fine_cents) noexcept;

// fma(f · r, 2^x, m) with x = clamp(fine / 100 + (transpose + coarse), −192,
// 192) / 12, in binary64; one rounding for the product and the sum.
double tuning_law_binary64(TuningCache64& cache, double frequency, double transpose, double linear_fm, double ratio,
                           double coarse, double fine_cents) noexcept;
double tuning_law_binary64(TuningCache64& cache, double frequency, double transpose, double linear_fm, float ratio,
                           float coarse, float fine_cents) noexcept;
double tuning_law_binary64(TuningCache64& cache, float frequency, float transpose, float linear_fm, float ratio,
                           float coarse, float fine_cents) noexcept;

// The phase step frequency / rate of binary32 values, in binary64, divided
// again only when either value's bits change.
struct PhaseStepCache {
    std::uint32_t frequency_bits = 0;
    std::uint32_t rate_bits = 0;
    bool known = false;
    double step = 0.0;

    double step_for(float frequency, float rate) noexcept {
        const auto f = orrin::bit_cast<std::uint32_t>(frequency);
        const auto r = orrin::bit_cast<std::uint32_t>(rate);
        if (!known || f != frequency_bits || r != rate_bits) {
            frequency_bits = f;
            rate_bits = r;
            known = true;
            step = double(frequency) / double(rate);
        }
        return step;
    }
};

// A phase outside [0, 2) brought into [0, 1): the remainder by 1, raised by 1
// when negative.
double phase_wrap_outside(double p) noexcept;

// Returns the phase before the step and brings p + d into [0, 1). Inline: a
// phase source takes this step every sample, and a step rarely leaves [0, 2).
inline double phase_advance(double& phase, double delta) noexcept {
    const double before = phase;
    const double p = phase + delta;
    if (p >= 0.0 && p < 1.0) {
        phase = p;
    } else if (p >= 1.0 && p < 2.0) {
        phase = p - 1.0;
    } else {
        phase = phase_wrap_outside(p);
    }
    return before;
}
double phase_advance_hz(double& phase, double frequency, float rate) noexcept;
// The value (non-finite → 0) modulo 1, raised into [0, 1).
double start_phase(double value) noexcept;

// The phase locked to the transport: frame n at `tempo` BPM and `rate` Hz with
// `ratio` cycles per beat, plus the offset (non-finite → 0, clamped to 0..1)
// and the base phase, in [0, 1).
double transport_locked_phase(unsigned __int128 frame, double tempo, double rate, double ratio, float offset,
                              double base) noexcept;

}  // namespace orrin::synth
