/*
 * Answers the views' small questions from fixed tables. A preset is only an index, and its id,
 * English name and menu icon are tied together by position alone: index 13 is "mono-lead", "Mono
 * lead" and icon 228. Inserting or moving a factory patch therefore means the same change in both
 * tables here. Port names come from the node's kind instead, and the acceptance failures are built
 * from fixed texts.
 */
#include "orrin/vale/ui/lookups.hpp"

#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

// id() indexes the factory patches without a check of its own, so the two counts have to agree at
// compile time.
static_assert(orrin::synth::presets::kFactoryPatchCount == orrin::vale::ui::BuiltinPreset::kCount);

namespace orrin::vale::ui {

using C = ulvar::gui::Color32;

namespace {

// In index order; the ids are the factory patches' own.
constexpr std::array<std::string_view, BuiltinPreset::kCount> kDisplayNames{
    "Classic subtractive",
    "FM bell",
    "Wavetable pad",
    "Ladder bass",
    "Filter bank",
    "State-variable voice",
    "Additive spectrum",
    "Partial contours",
    "Spectral morph",
    "Cartesian spectral morph",
    "Sample loop",
    "Grain cloud",
    "Unison stack",
    "Mono lead",
    "Gated multi-segment motion",
    "One-shot multi-segment motion",
    "Colored noise",
    "Physical noise",
    "Slew sequence",
    "Sequential pitch routing",
    "Three-row control sequence",
    "Delayed pulse contours",
    "Clocked control bank",
    "Fractional sync lead",
    "Shared-phase wave blend",
    "Folded sine contours",
    "Modulated partial contours",
    "Project-synced sequence",
};

}  // namespace

// clang-format off
const std::array<FactorySound, BuiltinPreset::kCount> FACTORY_SOUNDS{{
    {123, C::rgb(0x38, 0xBD, 0xF8)},  // init
    {123, C::rgb(0x38, 0xBD, 0xF8)},  // fm-bell
    {207, C::rgb(0xA7, 0x8B, 0xFA)},  // wavetable-pad
    {122, C::rgb(0x34, 0xD3, 0x99)},  // ladder-bass
    {217, C::rgb(0xFB, 0x92, 0x3C)},  // filter-bank
    {123, C::rgb(0x38, 0xBD, 0xF8)},  // state-variable
    {207, C::rgb(0xA7, 0x8B, 0xFA)},  // additive
    {207, C::rgb(0xA7, 0x8B, 0xFA)},  // additive-contours
    {207, C::rgb(0xA7, 0x8B, 0xFA)},  // spectral
    {207, C::rgb(0xA7, 0x8B, 0xFA)},  // spectral-cartesian
    {207, C::rgb(0xA7, 0x8B, 0xFA)},  // sample-loop
    {207, C::rgb(0xA7, 0x8B, 0xFA)},  // grain-cloud
    {123, C::rgb(0x38, 0xBD, 0xF8)},  // unison
    {228, C::rgb(0xF5, 0x9E, 0x0B)},  // mono-lead
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // function-gated
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // function-one-shot
    {217, C::rgb(0xFB, 0x92, 0x3C)},  // colored-noise
    {217, C::rgb(0xFB, 0x92, 0x3C)},  // physical-noise
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // slew
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // sequential-switch
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // control-sequence
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // trigger-delay
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // sample-hold-bank
    {228, C::rgb(0xF5, 0x9E, 0x0B)},  // sync-oscillator
    {123, C::rgb(0x38, 0xBD, 0xF8)},  // multi-wave
    {122, C::rgb(0x34, 0xD3, 0x99)},  // wavefolder
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // parameter-modulation
    {177, C::rgb(0xF4, 0x72, 0xB6)},  // musical-sequence
}};
// clang-format on

BuiltinPreset::BuiltinPreset(std::uint8_t index) : index_(index) {
    // This one check carries the range rule for the whole class: 27 passes, 28 to 255 stop the
    // process. The static lookups can then index their tables directly and be noexcept.
    check(index < kCount, "built-in preset index out of range");
}

std::span<const BuiltinPreset> BuiltinPreset::all() noexcept {
    // BuiltinPreset has no default constructor, so the array cannot be created first and filled in
    // a loop; the index pack expands to BuiltinPreset(0) up to BuiltinPreset(27) instead. The
    // static is built once, on the first call, and the returned span stays valid afterwards.
    static const auto table = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<BuiltinPreset, kCount>{BuiltinPreset(static_cast<std::uint8_t>(I))...};
    }
    (std::make_index_sequence<kCount>());
    return table;
}

std::string_view BuiltinPreset::id(BuiltinPreset preset) noexcept {
    return synth::presets::factory_patches()[preset.index_].identifier;
}

// The array type fixes the length but not that every slot is filled: a missing name would leave an
// empty view at the end, so each preset needs its own line.
std::string_view BuiltinPreset::display_name(BuiltinPreset preset) noexcept { return kDisplayNames[preset.index_]; }

std::vector<std::string_view> output_port_names(std::span<const std::uint8_t> indices, const synth::NodeSpec& node) {
    std::vector<std::string_view> names;
    for (const std::uint8_t index : indices) {
        const auto ports = node.kind.outputs();
        // With two outputs, the indices {1, 5, 0} give the names of ports 1 and 0. Repeated
        // indices give repeated names, and after a skip the positions no longer line up with
        // `indices`.
        if (index < ports.size()) names.push_back(ports[index].name);
    }
    return names;
}

// The constructor is private, so a new failure can only be built here or in the function below,
// which keeps each kind paired with its text.
AcceptanceFailure saved_source_absent_error() {
    return {AcceptanceFailureKind::SavedSourceAbsent, "Saved observation source is absent"};
}

AcceptanceFailure replay_request_missed_error() {
    return {AcceptanceFailureKind::ReplayRequestMissed, "Actual Replay widget missed its request"};
}

}  // namespace orrin::vale::ui
