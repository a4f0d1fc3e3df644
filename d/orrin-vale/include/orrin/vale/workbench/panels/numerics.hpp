// A module's saved numerics choices (envelope law, filter, function and
// operator numerics, the sources' rendering) as labelled drop-downs, the
// voice envelope's choice, and the Design menu's "Signal path" entry with the
// design-wide precision paths. Each hands back the design edit of a changed
// choice; the caller queues it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"

namespace orrin::vale::workbench {

// The widest a numerics drop-down is drawn.
inline constexpr float kStandardDropDownWidth = 220.0f;
inline constexpr std::string_view kMeasureSignalPathReason = "Measure Signal path menu before interaction";

// One row of the numerics table.
struct NumericsChoice {
    std::string_view id_prefix;      // "topology-filter-numerics", the module id follows after ":"
    std::string_view closed_format;  // catalog key with "{value}"
    std::string_view help;           // catalog key
};
inline constexpr NumericsChoice kEnvelopeLawChoice{
    "topology-envelope-law", "Envelope: {value}",
    "Accurate keeps long and very quiet stages moving. Original preserves the response of older saved sounds. This "
    "choice is saved with the sound."};
inline constexpr NumericsChoice kFilterNumericsChoice{
    "topology-filter-numerics", "Filter response: {value}",
    "Accurate keeps quiet signals and fine modulation moving. Original preserves older sounds. This saved choice "
    "rebuilds the filter and updates its signal and parameter paths together."};
inline constexpr NumericsChoice kFunctionNumericsChoice{
    "topology-function-numerics", "Function response: {value}",
    "Accurate preserves fine breakpoint values, curve changes and timing. Original preserves earlier sounds. "
    "Switching response restarts this function generator."};
inline constexpr NumericsChoice kFmNumericsChoice{
    "topology-fm-numerics", "Operator precision: {value}",
    "Accurate preserves fine pitch, phase modulation and level changes through operator rendering. Original "
    "preserves earlier sounds. The independent Rendering choice remains saved. Changing precision rebuilds this "
    "operator."};
inline constexpr NumericsChoice kFmRenderingChoice{
    "topology-phase-source", "Rendering: {value}",
    "Clean modulation smooths rapid pitch, level and phase-modulation changes. It uses more CPU and adds fixed "
    "latency. Changing this choice rebuilds the source and saves the mode with the sound. Classic preserves the "
    "original rendering."};
inline constexpr NumericsChoice kWavetableRenderingChoice{
    "topology-phase-source", "Rendering: {value}",
    "Integrated rendering follows pitch, level, position and phase changes with checked precision. It uses more CPU "
    "and adds fixed latency. If its precision or work limit cannot be met, rendering stops with a reported error. "
    "Changing this choice rebuilds the source and saves the mode with the sound. Classic preserves the original "
    "rendering."};

// "{template}" filled with the translated name of the option whose value is
// `current`; empty when no option holds it.
std::string numerics_closed_text(const ulvar::kit::Catalog& catalog, std::string_view closed_format,
                                 std::span<const ChoiceEntry> offered, std::uint8_t current);

// One drop-down of the table: the picked value, else `current`.
std::uint8_t numerics_drop_down(ulvar::gui::Ui& ui, const NumericsChoice& choice, std::uint32_t module,
                                std::uint8_t current, std::span<const ChoiceEntry> offered, float width,
                                NamedElementList& elements);

// The module's drop-downs by its kind; the oscillator answers with its
// construction selector (given `width`), the LFO with its timing choice.
// None when nothing changed or the kind has no such choice.
std::optional<sound_design::SoundEdit> module_numerics_choices(ulvar::gui::Ui& ui, const synth::NodeSpec& node,
                                                               NamedElementList& elements, float width);

// The voice envelope's law, id and record name `label`: the new value when
// it differs from `current`.
std::optional<std::uint8_t> envelope_precision_choice(ulvar::gui::Ui& ui, std::string_view label, std::uint8_t current,
                                                      NamedElementList& elements);

// The design's four precision paths as the menu marks them.
SignalPathState signal_path_state(synth::PrecisionLaw signal, synth::ParameterPrecision parameter,
                                  synth::PrecisionLaw target, synth::PrecisionLaw mapping) noexcept;
sound_design::SoundEdit signal_path_edit(const SignalPathAction& action);

// The Signal path submenu's content: a discard is asked for in the sizing
// pass ("Measure Signal path menu before interaction") so the first shown
// pass is measured; a click gives its edit.
std::optional<sound_design::SoundEdit> signal_path_menu_items(ulvar::gui::Ui& ui, const SignalPathState& state,
                                                              NamedElementList& elements);

// The menu row "Signal path" (recorded "signal-path") with its submenu; the
// edit chosen there.
std::optional<sound_design::SoundEdit> signal_path_menu_item(ulvar::gui::Ui& ui, synth::PrecisionLaw signal,
                                                             synth::ParameterPrecision parameter,
                                                             synth::PrecisionLaw target, synth::PrecisionLaw mapping,
                                                             bool enabled, NamedElementList& elements);

}  // namespace orrin::vale::workbench
