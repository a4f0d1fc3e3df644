#include "orrin/vale/ui/lookups.hpp"

#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

static_assert(orrin::synth::presets::kFactoryPatchCount == orrin::vale::ui::BuiltinPreset::kCount);

namespace orrin::vale::ui {

namespace {

// clang-format off
constexpr std::array<std::string_view, BuiltinPreset::kCount> kDisplayNames{
    "Classic subtractive", "FM bell", "Wavetable pad", "Ladder bass", "Filter bank", "State-variable voice",
    "Additive spectrum", "Partial contours", "Spectral morph", "Cartesian spectral morph", "Sample loop",
    "Grain cloud", "Unison stack", "Mono lead", "Gated multi-segment motion", "One-shot multi-segment motion",
    "Colored noise", "Physical noise", "Slew sequence", "Sequential pitch routing", "Three-row control sequence",
    "Delayed pulse contours", "Clocked control bank", "Fractional sync lead", "Shared-phase wave blend",
    "Folded sine contours", "Modulated partial contours", "Project-synced sequence",
};
// clang-format on

}  // namespace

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

std::string_view BuiltinPreset::display_name(BuiltinPreset preset) noexcept { return kDisplayNames[preset.index_]; }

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

AcceptanceFailure AcceptanceFailure::saved_source_absent() {
    return {AcceptanceFailureKind::SavedSourceAbsent, "Saved observation source is absent"};
}

AcceptanceFailure AcceptanceFailure::replay_request_missed() {
    return {AcceptanceFailureKind::ReplayRequestMissed, "Actual Replay widget missed its request"};
}

AcceptanceFailure saved_source_absent_error() { return AcceptanceFailure::saved_source_absent(); }
AcceptanceFailure replay_request_missed_error() { return AcceptanceFailure::replay_request_missed(); }

}  // namespace orrin::vale::ui
