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

// A variation target row's maximum: a Hz parameter's is lowered to 0.45 × the
// rate clamped to 8000..384000, and one that is not a number takes that cap.
double variation_target_maximum(double maximum, bool hz, double sample_rate) noexcept;

// The element ids "automation-global:{variant}" and "automation-macro:{id}".
std::string global_picker_element(std::uint8_t index);
std::string macro_picker_element(std::uint32_t id);

}  // namespace orrin::vale::workbench
