// The FM operator's native binary64 phase source (point law).
#pragma once

#include <span>

#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

struct NativeFmSource {
    double phase = 0.0;  // in [0, 1)
    TuningCache64 cache;
    float rate = 48000.0f;

    // Start phase frac(start) (non-finite → 0). Moment20 and the
    // reconstructed law (whose plan is not delivered yet) stop the process.
    static NativeFmSource create(PhaseSourceLaw law, float sample_rate, double start_phase) noexcept;

    // Binary64 throughout: frequency from the binary64 tuning law (non-finite
    // → 440) clamped to ±0.45 × rate; level × sin(2π × phase + input × index)
    // with the phase before its step.
    double next_sample(std::span<const double> inputs, std::span<const double> parameters) noexcept;

    void restart(double start_phase) noexcept;
    // Copies phase, pitch cache and rate from a checkpoint of the same law.
    void restore_checkpoint(const NativeFmSource& checkpoint) noexcept;
};

}  // namespace orrin::synth
