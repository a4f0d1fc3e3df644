// The sequencer editor of step sequencers (32 pitch steps) and control
// sequencers (1..=32 stages of three value rows, time, gate and mode): the
// editor state with its bar preview, staged values and commit, the draggable
// step bars, the row headers with their view ranges, the settings row, the
// clock hint, the stage cells, the choice boxes, the tabs and the page
// selector. A bar drag previews in the editor only; its release, a choice or
// a typed number stages a value; the window takes the staged values once per
// frame as one design edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/elements.hpp"
#include "orrin/vale/workbench/mseg_editor/view.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {

inline constexpr float kSequencerBarWidth = 54.0f;
inline constexpr float kSequencerBarHeight = 44.0f;
inline constexpr float kSequencerRowHeaderWidth = 108.0f;
inline constexpr float kSequencerChoiceWidth = 90.0f;
inline constexpr float kSequencerGateStripHeight = 5.0f;
inline constexpr std::size_t kSequencerMaxSteps = 32;
inline constexpr std::string_view kSequencerHint =
    "Drag a bar to preview · release to apply · type a number for precision · dim steps are outside Length";

struct SequencerEditorContext {
    const synth::NodeSpec& module;
    const synth::Patch& design;
    const sound_design::EditSession& session;
    bool editable = true;
};

struct SequencerViewRange {
    double minimum = 0.0, maximum = 0.0;
    friend bool operator==(const SequencerViewRange&, const SequencerViewRange&) = default;
    // Both finite, minimum below maximum, the span finite.
    bool usable() const noexcept;
};

struct SequencerPreview {
    ParameterValue value;
    ParameterValue at_start;
    SequencerViewRange view;
    ulvar::gui::Rect bar;
    synth::ParameterId parameter;
    // Where the press was; until the pointer leaves it the value stays.
    ulvar::gui::Pos2 press;
    bool moved = false;
};

struct SequencerCommit {
    sound_design::EditTransaction transaction;
    std::vector<ParameterChange> changes;
    std::uint64_t revision = 0;
    std::uint32_t module = 0;
};

struct SequencerEditorState {
    struct EditedKey {
        synth::parameter_catalog::NodeKindKey kind;
        std::uint64_t revision = 0;
        std::uint32_t module = 0;
    };
    struct PageKey {
        std::size_t per_page = 0;
        std::uint32_t module = 0;
        std::size_t page = 0;
        friend bool operator==(const PageKey&, const PageKey&) = default;
    };
    struct ModuleView {
        std::size_t page = 0;
        std::map<std::size_t, SequencerViewRange> rows;
    };

    std::optional<EditedKey> edited;  // none: no module edited
    std::optional<sound_design::EditTransaction> baseline;
    std::vector<ParameterChange> staged;  // at most one per parameter
    std::optional<SequencerPreview> preview;
    NumberFieldCache exact_memory;
    std::optional<PageKey> page_key;
    std::vector<ulvar::gui::Id> forget_ids;
    bool reset = false;
    std::map<std::uint32_t, ModuleView> modules;
    std::set<std::uint32_t> advanced;
    bool shown = false;  // the window drew this frame; the caller clears it
    // Kept between frames so a settled frame allocates nothing.
    std::string scratch_id, scratch_text, scratch_field;
    // The settings row's cells as wide as they were last drawn.
    std::array<float, 4> settings_widths{};

    // Staged when the kind has the parameter and v is finite, in the
    // module's precision, inside the record and unequal to the current value.
    bool stage_step_value(const synth::NodeSpec& module, synth::ParameterId parameter, const ParameterValue& value);
    // The preview's value for its control, else the stored value or default.
    ParameterValue shown_value(const synth::NodeSpec& module, synth::ParameterId parameter) const;
    void clear_draft() noexcept;
    void sync_baseline(const SequencerEditorContext& context);
    void forget_memory_ids(ulvar::gui::Ui& ui);
    // The staged values against the baseline, while it accepts the design;
    // the staged list is left empty.
    std::optional<SequencerCommit> take_staged_commit(const SequencerEditorContext& context);
    // A row's view range, the row's value extent until one is set.
    SequencerViewRange& row_range(const synth::NodeSpec& module, std::size_t row);
};

bool is_control_sequencer(const synth::NodeSpec& module) noexcept;
std::size_t sequencer_row_count(const synth::NodeSpec& module) noexcept;
std::size_t sequencer_step_count(const synth::NodeSpec& module) noexcept;
// The parameter grid row `row`, step `step` edits.
std::optional<synth::ParameterId> sequencer_step_parameter(const synth::NodeSpec& module, std::size_t row,
                                                           std::size_t step);
// −12..12 (step sequencer) or −1..1, widened to every step value of the row.
SequencerViewRange sequencer_value_extent(const synth::NodeSpec& module, std::size_t row);
// The `length` value truncated towards zero, never below 0.
std::size_t sequencer_active_steps(const synth::NodeSpec& module);

// The bar's geometry: the zero line and the value line.
struct BarLines {
    float zero_y = 0.0f, value_y = 0.0f;
};
BarLines sequencer_bar_lines(ulvar::gui::Rect bar, double shown, SequencerViewRange view) noexcept;
// "Step {step} · {value}\nView {min} … {max} · …" with the catalog's text.
std::string sequencer_bar_hover_text(const ulvar::kit::Catalog& catalog, std::size_t step, double value,
                                     SequencerViewRange view);
// The shortest decimal that reads back, never with an exponent.
void plain_shortest_decimal(double value, std::string& out);
// The stored mode as an unsigned count: negative and NaN give 0, beyond the
// range saturates.
std::uint64_t sequencer_mode_of(double mode) noexcept;
std::string_view sequencer_mode_text(double mode) noexcept;
// "{first}–{last}" of page `page` (1-based steps, the last clipped to the count).
void sequencer_page_label(std::string& out, std::size_t page, std::size_t per_page, std::size_t step_count);
// The option shown for a value: min(value, count − 1).
std::size_t sequencer_choice_shown(double value, std::size_t count) noexcept;

// ---- Widgets ----

ulvar::gui::Response sequencer_step_grid(ulvar::gui::Ui& ui, NamedElementList& elements, SequencerEditorState& state,
                                         const synth::NodeSpec& module, std::size_t row, std::size_t step,
                                         SequencerViewRange view, float bar_height, bool active, bool editable);
// The exact entry of one parameter (its slot in `parameter`), recorded under
// `element`, locked during a bar preview or without staging; an entry is
// staged. Its GUI-memory id is queued once for forgetting.
ulvar::gui::Response sequencer_exact_cell(ulvar::gui::Ui& ui, const synth::NodeSpec& module,
                                          synth::ParameterId parameter, std::string_view element,
                                          SequencerEditorState& state, NamedElementList& elements,
                                          bool staging_allowed);
// A 90-point choice box, "sequencer:choice:{module}:{name}", enabled only with
// staging and no bar preview.
ulvar::gui::Response sequencer_choice_cell(ulvar::gui::Ui& ui, const synth::NodeSpec& module,
                                           synth::ParameterId parameter, std::span<const std::string_view> labels,
                                           SequencerEditorState& state, NamedElementList& elements,
                                           bool staging_allowed);
// The label, then the exact cell "sequencer:run:{module}:{name}".
ulvar::gui::Response sequencer_run_cell(ulvar::gui::Ui& ui, const synth::NodeSpec& module, synth::ParameterId parameter,
                                        std::string_view label, SequencerEditorState& state, NamedElementList& elements,
                                        bool staging_allowed);
// The settings row and the clock hint, each wrapping onto further lines.
void sequencer_control_strip(ulvar::gui::Ui& ui, const synth::NodeSpec& module, const synth::Patch& design,
                             SequencerEditorState& state, NamedElementList& elements, bool staging_allowed);
void sequencer_step_cell(ulvar::gui::Ui& ui, NamedElementList& elements, SequencerEditorState& state,
                         const synth::NodeSpec& module, std::size_t row, std::size_t step, SequencerViewRange view,
                         std::size_t active_steps, bool editable);
void sequencer_row_header(ulvar::gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                          const synth::NodeSpec& module, std::size_t row);
// The view range pop-up's "Min" and "Max" drag values.
void sequencer_range_fields(ulvar::gui::Ui& ui, NamedElementList& elements, std::uint32_t module, std::size_t row,
                            SequencerViewRange& range);
// The run cells and choices of the strip's first row, and its second row.
void sequencer_settings_row(ulvar::gui::Ui& ui, const synth::NodeSpec& module, SequencerEditorState& state,
                            NamedElementList& elements, bool staging_allowed);
void sequencer_clock_hint(ulvar::gui::Ui& ui, const synth::NodeSpec& module, const synth::Patch& design);
void sequencer_mode_cell(ulvar::gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                         const synth::NodeSpec& module, std::size_t stage, bool editable);
void sequencer_time_cell(ulvar::gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                         const synth::NodeSpec& module, std::size_t stage, bool editable);
void sequencer_gate_cell(ulvar::gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                         const synth::NodeSpec& module, std::size_t stage, bool editable);
void sequencer_editor_tabs(ulvar::gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                           std::uint32_t module);
void sequencer_page_selector(ulvar::gui::Ui& ui, SequencerEditorState& state, NamedElementList& elements,
                             std::uint32_t module, std::size_t step_count, std::size_t per_page);

}  // namespace orrin::vale::workbench
