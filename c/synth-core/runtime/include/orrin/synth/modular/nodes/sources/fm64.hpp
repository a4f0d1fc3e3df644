// The FM operator's native binary64 phase source: the point law, or the
// reconstructed law over the prepared phase source plan.
#pragma once

#include <optional>
#include <span>

#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/sources/reconstructed_phase.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

struct NativeFmSource {
    double phase = 0.0;  // in [0, 1)
    TuningCache64 cache;
    float rate = 48000.0f;
    std::optional<ReconstructedPhaseSource> reconstructed;  // `reconstructed20` only

    // Start phase frac(start) (non-finite → 0). `moment20` stops;
    // `reconstructed20` needs `plan` (else it stops with "prepared native FM
    // reconstruction plan") and allocates its work area.
    static NativeFmSource create(PhaseSourceLaw law, float sample_rate, double start_phase,
                                 const PhaseResourceBlock* plan = nullptr);

    // Binary64 throughout: frequency from the binary64 tuning law (non-finite
    // → 440) clamped to ±0.45 × rate, phase modulation input × index, level
    // row 3. Point law: level × sin(2π × phase + modulation) with the phase
    // before its step; reconstructed law: the reconstructed source's sample.
    double next_sample(std::span<const double> inputs, std::span<const double> parameters) noexcept;

    void restart(double start_phase) noexcept;
    // Copies phase (or work area and history), pitch cache and rate from a
    // checkpoint of the same law ("checkpoint program binds native FM source
    // law" otherwise); allocates nothing.
    void restore_checkpoint(const NativeFmSource& checkpoint) noexcept;
    void copy_from(const NativeFmSource& other) noexcept { restore_checkpoint(other); }
};

}  // namespace orrin::synth
