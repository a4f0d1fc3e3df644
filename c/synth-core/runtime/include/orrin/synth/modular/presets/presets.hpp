// The factory patches of the modular instrument, built in code. The base patch
// "Modular warm poly" is the default modular patch wherever one is needed;
// most presets are that patch with a few changes. Every builder is pure and
// returns a new document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth::presets {

Patch warm_poly();
Patch phase_bell();
Patch spectrum_pad();
Patch driven_ladder();
Patch spectral_voice();
Patch state_variable_voice();
Patch additive_glass();
Patch evolving_additive_contours();
Patch spectral_morph_scan(MorphInterpolation interpolation);
Patch stereo_sample_loop();
Patch stereo_grain_cloud();
Patch independent_unison();
Patch monophonic_stacked_lead();
Patch function_motion(FunctionMode mode);
Patch colored_noise();
Patch physical_noise();
Patch slew_sequence(SlewMode law);
Patch sequential_pitch_routing();
Patch three_row_control_sequence();
Patch delayed_pulse_contours();
Patch clocked_control_bank();
Patch fractional_sync_lead();
Patch shared_phase_wave_blend();
Patch folded_sine_contours();
Patch modulated_partial_contours();
Patch project_synced_sequence();

// The base of the sampled presets: node 1 of the given source kind (a
// sample_player or granular node reading sample 1) into the output, node 2,
// and a computed 24,000-frame stereo sample at 48 kHz.
Patch default_patch_instrument(const NodeKind& source);

struct FactoryPatch {
    std::uint8_t index = 0;
    std::string_view identifier;  // the fixture lookup's name
    std::string_view name;        // the patch's display name
    Patch (*build)() = nullptr;
};

inline constexpr std::size_t kFactoryPatchCount = 28;

// The 28 factory patches in index order.
std::span<const FactoryPatch> factory_patches() noexcept;
// None above index 27.
std::optional<Patch> factory_patch(std::size_t index);
std::optional<Patch> factory_patch(std::string_view identifier);

}  // namespace orrin::synth::presets
