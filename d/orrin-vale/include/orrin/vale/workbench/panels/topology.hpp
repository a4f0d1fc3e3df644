// The saved choices that shape how a module is built: its structural choices
// and counts, comb mode, anti-aliasing, oscillator and LFO timing, the law and
// numerics entry lists, source bank menus, the module topology picker and the
// signal path menu. Each draws a drop-down (or field) from the design's saved
// value every frame and hands back the picked value or edit; the caller turns
// it into a design edit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {

// One offered value: its byte, the name used in element ids and the catalog
// key of its label.
struct ChoiceEntry {
    std::uint8_t value = 0;
    std::string_view value_name;
    std::string_view label;
};

// The structural choices, all values in table order (function mode: Gated
// first).
std::span<const ChoiceEntry> waveform_entries() noexcept;
std::span<const ChoiceEntry> lfo_shape_entries() noexcept;
std::span<const ChoiceEntry> filter_mode_entries() noexcept;
std::span<const ChoiceEntry> ladder_mode_entries() noexcept;
std::span<const ChoiceEntry> math_operation_entries() noexcept;
std::span<const ChoiceEntry> slew_mode_entries() noexcept;
std::span<const ChoiceEntry> function_mode_entries() noexcept;
std::span<const ChoiceEntry> interpolation_entries() noexcept;
// Accurate before Original: envelope law and timing (Accurate / LegacyF32),
// filter, function and operator numerics (Binary64 / Original).
std::span<const ChoiceEntry> law_entries() noexcept;
std::span<const ChoiceEntry> numerics_entries() noexcept;
std::span<const ChoiceEntry> phase_source_entries() noexcept;
// ordered_f64 then balanced_f64.
std::span<const ChoiceEntry> reduction_entries() noexcept;
// The label of the entry holding `value`; empty when none does.
std::string_view choice_entry_label(std::span<const ChoiceEntry> entries, std::uint8_t value) noexcept;

// The common drop-down: GUI id from `key` and the module, the closed text,
// one entry per offered value (selected when it is `current`), the
// drop-down registered as `element_id` and each entry as
// "{element_id}:{value name}". Returns the picked value, else `current`.
// Without a width the closed box takes its text's.
struct DropDown {
    std::string_view key;
    std::uint32_t module = 0;
    std::string_view closed_text;
    std::string_view element_id;
    std::string_view hover;  // catalog key; none when empty
};
std::uint8_t choice_drop_down(ulvar::gui::Ui& ui, const DropDown& drop_down, std::uint8_t current,
                              std::span<const ChoiceEntry> offered, NamedElementList& elements,
                              std::optional<float> width = std::nullopt);

// A structural choice with the caller's label ("Filter mode", ...): closed
// text "{label}: {value}", element ids "topology:{module}:choice:{label}" and
// ":{value name}" with the untranslated label. A value outside the table
// shows as its number.
std::uint8_t topology_choice(ulvar::gui::Ui& ui, std::string_view label, std::uint8_t current,
                             std::span<const ChoiceEntry> offered, std::uint32_t module, NamedElementList& elements);

// The label, then a count field limited to `maximum` ("topology:{module}:count").
std::uint8_t topology_count_field(ulvar::gui::Ui& ui, NumberFieldCache& cache, std::string_view label,
                                  std::uint8_t current, std::uint8_t maximum, std::uint32_t module,
                                  NamedElementList& elements);

std::uint8_t comb_mode_help(ulvar::gui::Ui& ui, std::uint8_t current, std::uint32_t module, NamedElementList& elements);
// The hard-sync sources' anti-aliasing: Classic (Triangle) then Enhanced (Cubic).
std::uint8_t source_filter_choice(ulvar::gui::Ui& ui, std::uint8_t current, std::uint32_t module,
                                  NamedElementList& elements);

// The replace-module edit of `module` with only its LFO timing changed, when
// the pick differs from the saved timing.
std::optional<sound_design::SoundEdit> lfo_timing_choice(ulvar::gui::Ui& ui, const synth::NodeSpec& module,
                                                         NamedElementList& elements);

// "{label} #{id}" closed and per entry; ids "bank-menu:{label}" and
// "bank-choice:{label}:{id}". Returns the picked identity.
std::uint32_t source_bank_menu(ulvar::gui::Ui& ui, std::string_view label, std::uint32_t current,
                               std::span<const std::uint32_t> banks, NamedElementList& elements);
// The texts a bank menu formats each frame, kept by a caller that draws it
// every frame so that a settled frame allocates nothing for them.
struct BankMenuTexts {
    std::string closed;
    std::string entry;
    std::string entry_id;
    std::string element_id;
};
std::uint32_t source_bank_menu(ulvar::gui::Ui& ui, std::string_view label, std::uint32_t current,
                               std::span<const std::uint32_t> banks, NamedElementList& elements, BankMenuTexts& texts);

// The module's structural choices and counts under ("module-topology", id);
// a picked structure gives the replaced module with its planned parameter
// list, none when not editable, nothing was picked, the result equals the
// module or the stored parameters do not match their layout.
std::optional<sound_design::SoundEdit> module_topology_picker(ulvar::gui::Ui& ui, NumberFieldCache& cache,
                                                              const synth::NodeSpec& module, bool editable,
                                                              NamedElementList& elements);

// The four precision paths of the signal path menu.
enum class SignalPath : std::uint8_t { Signal, Mapping, StoredValues, Parameters };
struct SignalPathEntry {
    std::string_view title;
    std::string_view description;
};
struct SignalPathGroup {
    SignalPath path;
    std::string_view heading;    // empty for the first group
    std::string_view id_prefix;  // "signal-path", ...
    SignalPathEntry precise;
    SignalPathEntry original;
};

struct SignalPathAction {
    SignalPath path = SignalPath::Signal;
    bool precise = true;
    friend bool operator==(const SignalPathAction&, const SignalPathAction&) = default;
};
// The current choice of each group, in group order.
struct SignalPathState {
    bool precise[4] = {false, false, false, false};
};
// Draws the groups as radio rows (Precise before Original), registered as
// "{prefix}:{title}"; a click gives its group's action.
std::optional<SignalPathAction> signal_path_menu(ulvar::gui::Ui& ui, const SignalPathState& state,
                                                 NamedElementList& elements);

}  // namespace orrin::vale::workbench
