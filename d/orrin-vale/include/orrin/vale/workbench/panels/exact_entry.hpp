// The pieces of a parameter row: the exact entry of a stored value, the
// width arithmetic of a row, the fixed-height label row, the unit label with
// its explanation, the position field and the sequencer editor's title.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"
#include "orrin/vale/workbench/parameter_value.hpp"

namespace orrin::vale::workbench {

struct ExactEntryRequest {
    ParameterValue current;
    std::uint32_t index = 0;
    synth::ParameterId parameter;
    const synth::ParameterDescriptor* descriptor = nullptr;
    std::string_view key_text;
    std::uint64_t owner = 0;
    bool locked = false;  // shown, not editable
    // `current` is the descriptor's binary32 default, widened because the
    // module keeps binary64 values: it is written in its own binary32 digits.
    bool widened_default = false;
};

struct ExactEntryResult {
    std::optional<ParameterValue> value;  // none: unchanged
    ulvar::gui::Response response;
    bool unchanged() const noexcept { return !value.has_value(); }
};

// A new value once, in the frame the field writes its draft back, and only
// when its bits differ from the current value's.
ExactEntryResult exact_number_field(ulvar::gui::Ui& ui, const ExactEntryRequest& request, NumberFieldCache& cache,
                                    NamedElementList& elements);

// The typed text names a whole number (the text as typed, before rounding).
inline bool decimal_text_is_integer(std::string_view text) noexcept { return decimal_text_is_whole(text); }

// A row `width` wide and 28 high with the text, truncated to fit.
ulvar::gui::Response sized_label_row(ulvar::gui::Ui& ui, std::string_view text, float width);

// The explanation of the units Hz, ms, semitones and cent; empty for others.
std::string_view unit_help_text(const ulvar::kit::Catalog& catalog, synth::ParameterUnit unit);
// The unit symbol with its explanation on hover; nothing for plain and
// choice parameters.
std::optional<ulvar::gui::Response> unit_symbol_label(ulvar::gui::Ui& ui, const ulvar::kit::Catalog& catalog,
                                                      const synth::ParameterDescriptor& parameter);

// The view's control over a 0..1 position; true when it changed it.
using PositionControl = FunctionRef<bool(ulvar::gui::Ui& ui, double& position)>;
// The value edited through its position in the range; a new value only when
// enabled and the control changed.
std::optional<ParameterValue> normalized_parameter_field(ulvar::gui::Ui& ui,
                                                         const synth::ParameterDescriptor& descriptor,
                                                         const ParameterValue& value, float sample_rate, bool enabled,
                                                         PositionControl control);

// "Edit sequencer {key}" for one key, else "Edit sequencer controls".
std::string sequencer_editor_title(const ulvar::kit::Catalog& catalog, std::optional<synth::ParameterId> single_key);

// The staged entries handed on, the list left empty.
inline std::vector<ControlValue> collect_staged_entries(std::vector<ControlValue>& list) {
    std::vector<ControlValue> out = std::move(list);
    list.clear();
    return out;
}

}  // namespace orrin::vale::workbench
