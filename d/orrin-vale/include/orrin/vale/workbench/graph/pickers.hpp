// What the automation target pickers list for a filter text: the global
// controls (Play mode never) and the sound's macros, and the macro a target
// names. The filter and each candidate are compared lower-cased by the full
// Unicode mapping; a candidate matches when it contains the filter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::workbench {

inline constexpr std::uint8_t kGlobalControlCount = 20;
inline constexpr std::uint8_t kPlayModeControl = 6;

// "VelocityAmount" for index 5; empty past the last.
std::string_view global_control_variant_name(std::uint8_t index) noexcept;
// "Voice gain" for index 4; empty past the last.
std::string_view global_control_label(std::uint8_t index) noexcept;

// Lower-cases the filter once; an empty filter matches all.
class PickerFilter {
public:
    explicit PickerFilter(std::string_view text);
    bool matches(std::string_view candidate) const;

private:
    std::string lowered_;
};

// The control indices listed, in index order: label or variant name matches.
std::vector<std::uint8_t> global_picker_entries(const PickerFilter& filter);
// Positions in `macros` listed, in order: name or decimal id matches.
std::vector<std::size_t> macro_picker_entries(std::span<const synth::MacroSpec> macros, const PickerFilter& filter);
// The macro of that id among the sound's, or none.
const synth::MacroSpec* resolve_macro(std::span<const synth::MacroSpec> macros, std::uint32_t id) noexcept;

inline constexpr std::string_view kCandidatePreservesText = "This candidate preserves the current design.";
// A variation candidate's change: "#{node} {parameter}: {old} → {new}", each
// value the shortest text of the binary32 or binary64 float it holds.
std::string variation_change_line(std::uint32_t node, synth::ParameterId parameter, const synth::MappingValue& previous,
                                  const synth::MappingValue& value);

// The element ids "automation-global:{variant}" and "automation-macro:{id}".
std::string global_picker_element(std::uint8_t index);
std::string macro_picker_element(std::uint32_t id);

// ---- The drawn pickers: a filter field above a combo box ----

inline constexpr float kPickerFilterWidth = 180.0f;
inline constexpr std::string_view kChooseParameterText = "Choose parameter";
inline constexpr std::string_view kChooseMacroText = "Choose Macro";

// "automation-global-filter" and "automation-global"; the control chosen in
// this frame.
std::optional<std::uint8_t> global_control_picker(ulvar::gui::Ui& ui, std::string& filter, std::uint8_t current,
                                                  NamedElementList& elements);
// "automation-macro-filter" and "automation-macro"; the combo shows the
// current macro's name (empty when unnamed), "Choose Macro" when it does not
// resolve. The macro id chosen in this frame.
std::optional<std::uint32_t> macro_target_picker(ulvar::gui::Ui& ui, std::string& filter,
                                                 std::span<const synth::MacroSpec> macros, std::uint32_t current,
                                                 NamedElementList& elements);
// "automation-parameter-filter" and "automation-parameter" over the
// module's descriptors, rows "automation-parameter:{canonical name}"; the
// combo shows the current parameter's label, "Choose parameter" without one.
std::optional<synth::ParameterId> parameter_target_picker(ulvar::gui::Ui& ui, std::string& filter,
                                                          const synth::NodeSpec& module,
                                                          std::optional<synth::ParameterId> current,
                                                          NamedElementList& elements);

}  // namespace orrin::vale::workbench
