// The SpectralMorph node's frame: the partial bank driven by a prepared
// spectrum, scanned between two neighbouring frames by the morph position and
// blended either by level and phase (polar) or by complex value (cartesian).
#pragma once

#include <cstdint>

#include "orrin/synth/modular/nodes/additive/partials.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/spectrum/prepared_spectrum.hpp"

namespace orrin::synth {

inline constexpr std::size_t kSpectralFirstPartial = 11;

struct SpectralMorphState {
    bool restart_pending = true;
    float start_phase = 0.0f;
    PartialBank bank;
    PreparedSpectrumHandle spectrum;
    MorphInterpolation interpolation = MorphInterpolation::Polar;

    // Partials from parameter 11 on; the phases start at the first frame,
    // from the note start phase (row 5).
    static SpectralMorphState create(std::size_t partials, bool shared_cache, PreparedSpectrumHandle spectrum,
                                     MorphInterpolation interpolation, Parameters p, float rate);
};

// A note start with "Restart phase on note": the next frame sets the phases
// from the blended ratios.
inline void spectral_restart_phases(SpectralMorphState& state, float start_phase) noexcept {
    state.restart_pending = true;
    state.start_phase = start_phase;
}

// A voice's note start: envelopes restart; with "Restart phase on note"
// (row 6) the next frame restarts the phases. Voice reset: envelopes idle and
// the phases restart on the next frame.
void spectral_note_start(SpectralMorphState& state, Parameters p) noexcept;
void spectral_reset(SpectralMorphState& state, Parameters p) noexcept;

}  // namespace orrin::synth
