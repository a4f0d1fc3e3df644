// The comb resonator node: a tuned binary64 feedback delay loop. The history
// is sized once at construction from the comb memory layout; the step never
// allocates, and every loop intermediate that is not finite is stored as 0 so
// that nothing non-finite can circulate.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "orrin/synth/comb/resonator_response.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

inline constexpr std::size_t kCombOutputs = 10;

struct CombState {
    CombMemoryLayout layout;
    CombMode mode = CombMode::Feedback;
    std::vector<double> history;
    std::uint64_t write_position = 0;
    std::uint64_t filled = 0;
    CombSettings controls;  // sanitized
    double damped = 0.0;
    CombDesign response;
    std::uint32_t transpose_bits = 0x7fc00000u;  // a NaN: the first evaluation computes
    float transpose_factor = 1.0f;
    bool reset_high = false;

    // Invalidates the history (contents stay, never read); the `reset` edge.
    void invalidate() noexcept {
        write_position = 0;
        filled = 0;
        damped = 0.0;
    }
    // Note start with "Clear resonance on note" on, and voice reset.
    void clear() noexcept {
        invalidate();
        reset_high = false;
    }
};

// Builds the state and evaluates the controls once with the default inputs
// (audio 0, frequency 440 Hz, offsets 0). Errors are the layout's.
Result<CombState, CombLayoutError> comb_new(float rate, std::int32_t minimum_hz, CombMode mode, Parameters parameters);
void comb_set_controls(CombState& state, Inputs in, Parameters p) noexcept;

}  // namespace orrin::synth
