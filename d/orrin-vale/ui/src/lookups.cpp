#include "orrin/vale/ui/lookups.hpp"

#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

static_assert(orrin::synth::presets::kFactoryPatchCount == orrin::vale::ui::BuiltinPreset::kCount);

namespace orrin::vale::ui {

using C = ulvar::gui::Color32;

// clang-format off
const std::array<FactorySound, BuiltinPreset::kCount> FACTORY_SOUNDS{{
    {0, "init", "Classic subtractive", 123, C::rgb(0x38, 0xBD, 0xF8)},
    {1, "fm-bell", "FM bell", 123, C::rgb(0x38, 0xBD, 0xF8)},
    {2, "wavetable-pad", "Wavetable pad", 207, C::rgb(0xA7, 0x8B, 0xFA)},
    {3, "ladder-bass", "Ladder bass", 122, C::rgb(0x34, 0xD3, 0x99)},
    {4, "filter-bank", "Filter bank", 217, C::rgb(0xFB, 0x92, 0x3C)},
    {5, "state-variable", "State-variable voice", 123, C::rgb(0x38, 0xBD, 0xF8)},
    {6, "additive", "Additive spectrum", 207, C::rgb(0xA7, 0x8B, 0xFA)},
    {7, "additive-contours", "Partial contours", 207, C::rgb(0xA7, 0x8B, 0xFA)},
    {8, "spectral", "Spectral morph", 207, C::rgb(0xA7, 0x8B, 0xFA)},
    {9, "spectral-cartesian", "Cartesian spectral morph", 207, C::rgb(0xA7, 0x8B, 0xFA)},
    {10, "sample-loop", "Sample loop", 207, C::rgb(0xA7, 0x8B, 0xFA)},
    {11, "grain-cloud", "Grain cloud", 207, C::rgb(0xA7, 0x8B, 0xFA)},
    {12, "unison", "Unison stack", 123, C::rgb(0x38, 0xBD, 0xF8)},
    {13, "mono-lead", "Mono lead", 228, C::rgb(0xF5, 0x9E, 0x0B)},
    {14, "function-gated", "Gated multi-segment motion", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {15, "function-one-shot", "One-shot multi-segment motion", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {16, "colored-noise", "Colored noise", 217, C::rgb(0xFB, 0x92, 0x3C)},
    {17, "physical-noise", "Physical noise", 217, C::rgb(0xFB, 0x92, 0x3C)},
    {18, "slew", "Slew sequence", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {19, "sequential-switch", "Sequential pitch routing", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {20, "control-sequence", "Three-row control sequence", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {21, "trigger-delay", "Delayed pulse contours", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {22, "sample-hold-bank", "Clocked control bank", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {23, "sync-oscillator", "Fractional sync lead", 228, C::rgb(0xF5, 0x9E, 0x0B)},
    {24, "multi-wave", "Shared-phase wave blend", 123, C::rgb(0x38, 0xBD, 0xF8)},
    {25, "wavefolder", "Folded sine contours", 122, C::rgb(0x34, 0xD3, 0x99)},
    {26, "parameter-modulation", "Modulated partial contours", 177, C::rgb(0xF4, 0x72, 0xB6)},
    {27, "musical-sequence", "Project-synced sequence", 177, C::rgb(0xF4, 0x72, 0xB6)},
}};
// clang-format on

BuiltinPreset::BuiltinPreset(std::uint8_t index) : index_(index) {
    check(index < kCount, "built-in preset index out of range");
}

std::span<const BuiltinPreset> BuiltinPreset::all() noexcept {
    static const auto table = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<BuiltinPreset, kCount>{BuiltinPreset(Unchecked{}, static_cast<std::uint8_t>(I))...};
    }
    (std::make_index_sequence<kCount>());
    return table;
}

std::string_view BuiltinPreset::id(BuiltinPreset preset) noexcept {
    return synth::presets::factory_patches()[preset.index_].identifier;
}

std::string_view BuiltinPreset::display_name(BuiltinPreset preset) noexcept {
    return FACTORY_SOUNDS[preset.index_].display_name;
}

std::string_view slew_mode_name(synth::SlewMode mode) noexcept {
    return mode == synth::SlewMode::Exponential ? "Exponential" : "Linear";
}

std::vector<std::string_view> output_port_names(std::span<const std::uint8_t> indices, const synth::NodeSpec& node) {
    std::vector<std::string_view> names;
    for (const std::uint8_t index : indices) {
        const auto ports = node.kind.outputs();
        if (index < ports.size()) names.push_back(ports[index].name);
    }
    return names;
}

AcceptanceFailure saved_source_absent_error() {
    return {AcceptanceFailureKind::SavedSourceAbsent, "Saved observation source is absent"};
}

AcceptanceFailure replay_request_missed_error() {
    return {AcceptanceFailureKind::ReplayRequestMissed, "Actual Replay widget missed its request"};
}

}  // namespace orrin::vale::ui
