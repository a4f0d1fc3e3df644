// The FM operator's binary32 phase source. The point law samples a sine at
// the running phase; the reconstructed law integrates it over each sample
// with the prepared phase source plan of the node resources.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "orrin/synth/modular/nodes/laws/tuning.hpp"
#include "orrin/synth/modular/nodes/pitch.hpp"
#include "orrin/synth/modular/nodes/sources/reconstructed_phase.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

struct FmSource {
    PitchCache cache;
    PhaseStepCache step;
    double phase = 0.0;                                     // in [0, 1)
    std::optional<ReconstructedPhaseSource> reconstructed;  // `reconstructed20` only

    // Start phase frac(start) (non-finite → 0). `moment20` stops (the
    // compiler grants it only to wavetables); `reconstructed20` needs `plan`
    // (else it stops with "prepared reconstructed phase source plan") and
    // allocates its work area.
    static FmSource create(PhaseSourceLaw law, float start_phase, const PhaseResourceBlock* plan = nullptr,
                           float rate = 48000.0f);

    // Inputs frequency, transpose, linear_fm, phase_modulation; rows ratio,
    // transpose, fine, level, index. Point law: one sample, then the phase
    // advances by the frequency clamped to ±0.45 × rate (negative runs it
    // backwards; a NaN frequency holds it). Reconstructed law: the same
    // controls through the reconstructed source.
    float next_sample(std::span<const float> inputs, std::span<const float> parameters, float rate) noexcept;

    void restart(double start_phase) noexcept;

    // The frequency of one sample clamped to ±0.45 × rate, and the point
    // law's phase step at it: the argument of the sample's sine.
    float clamped_frequency(std::span<const float> inputs, std::span<const float> parameters, float rate) noexcept;
    double point_argument(float frequency, float modulation, float rate) noexcept;

    // Checkpoint copy from a source of the same program: both must have the
    // same law ("checkpoint construction source law"); allocates nothing.
    void copy_from(const FmSource& other) noexcept;
};

// The point law over a run of samples: each sample's phase step in order
// (`push`, after the controls update it depends on; `push_held` for samples
// whose parameters stay as the last push left them), then the sines of all of
// them in one pass of the tier's vector kernel (`finish`), whose every tier
// gives the scalar sine's bits: each value is the one `next_sample` gives.
class FmPointRun {
public:
    static constexpr std::size_t kCapacity = 256;
    // Shorter runs (a node in a cycle through a unit delay runs a sample at
    // a time) take the scalar sine.
    static constexpr std::size_t kVectorFrom = 3;

    // `source` takes the point law ("FM point run of a point-law source").
    FmPointRun(FmSource& source, float rate) noexcept;

    std::size_t size() const noexcept { return count_; }

    // One sample; the run must have room for it.
    void push(std::span<const float> inputs, std::span<const float> parameters) noexcept;
    // `samples` samples of `input_count` inputs each, all with `parameters`
    // as they were at the last push (or unchanged since the run began); the
    // inputs in `held` (a mask of ports) hold the first sample's value, which
    // only the first sample's row has.
    void push_held(std::span<const float> inputs, std::size_t input_count, std::size_t samples,
                   std::span<const float> parameters, std::uint32_t held = 0) noexcept;
    // push_held of two runs (of two voices) whose pitch inputs hold (`held`
    // has ports 0..2), the same number of samples each: the two phase chains
    // in one loop, where each takes the room the other's latency leaves.
    struct HeldPush {
        std::span<const float> inputs;
        std::size_t input_count = 0;
        std::size_t samples = 0;
        std::span<const float> parameters;
        std::uint32_t held = 0;
    };
    static void push_held_pair(FmPointRun& a, const HeldPush& pa, FmPointRun& b, const HeldPush& pb) noexcept;
    // level × sin(argument) of each pushed sample, in order and clamped as
    // node outputs, into the first of `outputs` slots of a row of `stride`
    // per sample of `rows`, the other slots 0; the run is then empty.
    void finish(std::span<float> rows, std::size_t stride, std::size_t outputs) noexcept;

private:
    bool same_pitch(const float* inputs) const noexcept;
    // The held stretch's levels and step (NaN: the frequency is, and the
    // phase holds), then its arguments from the phases before each step.
    double held_step(const HeldPush& push) noexcept;
    void held_arguments(const HeldPush& push, double phase) noexcept;
    void refresh_pitch(std::span<const float> inputs, std::span<const float> parameters) noexcept;

    FmSource& source_;
    float rate_;
    bool pitch_known_ = false;
    std::array<float, 3> pitch_{};  // the pitch inputs `frequency_` was worked out from
    float frequency_ = 0.0f;
    std::size_t count_ = 0;
    std::array<double, kCapacity> arguments_;
    std::array<float, kCapacity> levels_;
};

}  // namespace orrin::synth
