/*
 * Supplies the pickers with their data: labels, filtered entry lists, macro lookup and the element
 * names under which rows are recorded. PickerFilter lower-cases the typed text once, and the list
 * functions then test their candidates against it.
 */
#include <algorithm>
#include <cmath>

#include "orrin/base/format.hpp"

#include "orrin/base/unicode/case.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/vale/workbench/graph/pickers.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

std::string_view global_control_variant_name(std::uint8_t index) noexcept {
    return synth::global_control_variant_name(index);
}

// An index past the end of the control laws gives an empty label instead of reading out of bounds.
std::string_view global_control_label(std::uint8_t index) noexcept {
    const auto laws = synth::control_laws();
    return index < laws.size() ? laws[index].label : std::string_view{};
}

PickerFilter::PickerFilter(std::string_view text) : lowered_(unicode::lower_case(text)) {}

// Finds the filter anywhere in the candidate, ignoring case: "fil" matches "Low Filter". An empty
// filter accepts everything.
bool PickerFilter::matches(std::string_view candidate) const {
    if (lowered_.empty()) return true;
    return unicode::lower_case(candidate).find(lowered_) != std::string::npos;
}

std::vector<std::uint8_t> global_picker_entries(const PickerFilter& filter) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t i = 0; i < kGlobalControlCount; ++i) {
        // The play mode control is left out whatever the filter says.
        if (i == kPlayModeControl) continue;
        if (filter.matches(global_control_label(i)) || filter.matches(global_control_variant_name(i))) {
            out.push_back(i);
        }
    }
    return out;
}

std::vector<std::size_t> macro_picker_entries(std::span<const synth::MacroSpec> macros, const PickerFilter& filter) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < macros.size(); ++i) {
        // The id is matched as text, so typing "1" finds macros 1, 10 and 21.
        if (filter.matches(macros[i].name) || filter.matches(fmt::format("{}", macros[i].id))) out.push_back(i);
    }
    return out;
}

// The first macro with the id wins. The pointer refers into the caller's span and lasts no longer
// than its storage.
const synth::MacroSpec* resolve_macro(std::span<const synth::MacroSpec> macros, std::uint32_t id) noexcept {
    for (const synth::MacroSpec& macro : macros) {
        if (macro.id == id) return &macro;
    }
    return nullptr;
}

// Old and new value are each written in their own precision, as in "#7 gain: 0.25 → 0.5" for a
// parameter whose text is "gain".
std::string variation_change_line(std::uint32_t node, synth::ParameterId parameter, const synth::MappingValue& previous,
                                  const synth::MappingValue& value) {
    return fmt::format("#{} {}: {} \u2192 {}", node, parameter.text().view(),
                       shortest_text(previous.widened(), previous.is_binary64()),
                       shortest_text(value.widened(), value.is_binary64()));
}

std::string global_picker_element(std::uint8_t index) {
    return fmt::format("automation-global:{}", global_control_variant_name(index));
}

std::string macro_picker_element(std::uint32_t id) { return fmt::format("automation-macro:{}", id); }

}  // namespace orrin::vale::workbench
