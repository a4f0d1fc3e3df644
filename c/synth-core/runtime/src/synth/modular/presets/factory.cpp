/*
 * Holds the table of built-in patches and finds them by position or by identifier. A row stores a
 * function rather than a finished patch, so each successful lookup builds a fresh one that the
 * caller can change without touching the table. A failed lookup gives an empty optional.
 */
#include <algorithm>

#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth::presets {

namespace {

// The build column is called without arguments, so these wrappers fix the mode for builders that
// take one.
Patch spectral_polar() { return spectral_morph_scan(MorphInterpolation::Polar); }
Patch spectral_cartesian() { return spectral_morph_scan(MorphInterpolation::Cartesian); }
Patch function_gated() { return function_motion(FunctionMode::Gated); }
Patch function_one_shot() { return function_motion(FunctionMode::OneShot); }
// The table offers only the exponential law; the linear one is reached by calling slew_sequence
// directly.
Patch slew_exponential() { return slew_sequence(SlewMode::Exponential); }

// The number at the start of each row equals its position. Lookup by index goes by position and
// does not read that number, so moving a row changes which patch an index yields. More rows than
// kFactoryPatchCount do not compile, so the count has to grow with the table.
constexpr FactoryPatch kFactory[kFactoryPatchCount] = {
    {0, "init", "Modular warm poly", warm_poly},
    {1, "fm-bell", "Modular phase bell", phase_bell},
    {2, "wavetable-pad", "Modular spectrum pad", spectrum_pad},
    {3, "ladder-bass", "Modular driven ladder", driven_ladder},
    {4, "filter-bank", "Modular spectral voice", spectral_voice},
    {5, "state-variable", "Modular state-variable voice", state_variable_voice},
    {6, "additive", "Modular additive glass", additive_glass},
    {7, "additive-contours", "Modular evolving additive contours", evolving_additive_contours},
    {8, "spectral", "Modular spectral morph Polar", spectral_polar},
    {9, "spectral-cartesian", "Modular spectral morph Cartesian", spectral_cartesian},
    {10, "sample-loop", "Modular stereo sample loop", stereo_sample_loop},
    {11, "grain-cloud", "Modular stereo grain cloud", stereo_grain_cloud},
    {12, "unison", "Modular independent unison", independent_unison},
    {13, "mono-lead", "Monophonic stacked lead", monophonic_stacked_lead},
    {14, "function-gated", "Modular Gated multi-segment motion", function_gated},
    {15, "function-one-shot", "Modular OneShot multi-segment motion", function_one_shot},
    {16, "colored-noise", "Modular colored noise", colored_noise},
    {17, "physical-noise", "Modular physical-Hz noise", physical_noise},
    {18, "slew", "Modular Exponential slew sequence", slew_exponential},
    {19, "sequential-switch", "Sequential pitch routing", sequential_pitch_routing},
    {20, "control-sequence", "Three-row control sequence", three_row_control_sequence},
    {21, "trigger-delay", "Delayed pulse contours", delayed_pulse_contours},
    {22, "sample-hold-bank", "Clocked control bank", clocked_control_bank},
    {23, "sync-oscillator", "Fractional sync lead", fractional_sync_lead},
    {24, "multi-wave", "Shared-phase wave blend", shared_phase_wave_blend},
    {25, "wavefolder", "Folded sine contours", folded_sine_contours},
    {26, "parameter-modulation", "Modulated partial contours", modulated_partial_contours},
    {27, "musical-sequence", "Project-synced eight-step sequence", project_synced_sequence},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run; no patch is built here.
std::span<const FactoryPatch> factory_patches() noexcept { return kFactory; }

std::optional<Patch> factory_patch(std::size_t index) {
    // Must precede the array access. The index is unsigned, so a negative number converted to it
    // becomes huge and ends here too; index 3 yields "ladder-bass".
    if (index >= kFactoryPatchCount) return std::nullopt;
    return kFactory[index].build();
}

std::optional<Patch> factory_patch(std::string_view identifier) {
    // Compares the whole text, case included: "slew" finds row 18, "Slew" finds nothing. The first
    // match wins, so a duplicate identifier further down could not be reached by name.
    const auto* at = std::find_if(std::begin(kFactory), std::end(kFactory),
                                  [identifier](const FactoryPatch& f) { return f.identifier == identifier; });
    if (at == std::end(kFactory)) return std::nullopt;
    return at->build();
}

}  // namespace orrin::synth::presets
