// The effect parameter row: one parameter of one output effect, with its
// label and hovers, an in-row or trailing slider, the value editor, its unit
// and a reset button. A slider drag is heard live between a begin and an end
// of one gesture and never enters the undo history; a typed, chosen or reset
// value is committed as one staged value. Also the value texts, help texts,
// the latency line and the slot title the effect pages share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/document.hpp"
#include "orrin/fx/graph/kind.hpp"
#include "orrin/fx/graph/parameter_control.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/i18n/catalog_language.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"
#include "orrin/vale/workbench/panels/actions.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"

namespace orrin::vale::workbench {

inline constexpr std::string_view kEffectParameterUnavailable = "Effect parameter unavailable";

// What the effect pages draw from: the design, the effect document being
// worked on when it is not yet the design's, and whether edits are refused.
struct EffectDesign {
    const sound_design::EditSession& design;
    const fx::EffectDocument* working = nullptr;
    bool locked = false;

    const fx::EffectDocument& document() const noexcept { return working ? *working : *design.current().effects(); }
    const fx::EffectNodeSpec* find(std::uint32_t id) const noexcept;
};

// ---- Width budget ----

struct EffectRowBudget {
    bool compact = false;
    float a = 0.0f;             // reset cell
    float b = 0.0f;             // unit cell
    float c = 0.0f;             // value cell
    float s = 0.0f;             // spacing
    float fixed = 0.0f;         // F = a + b + c + 4s + 2
    float label_column = 0.0f;  // L
    float one_line = 0.0f;      // P
    bool fits = false;
    bool cell_layout = false;
    // The in-row slider's width (or its empty space's); 0 without one.
    float in_row_slider = 0.0f;
    bool slider_in_row = false;
};

// The row's widths at available width `width` (not finite or negative: 0).
EffectRowBudget effect_row_budget(fx::EffectKindCode kind, float width) noexcept;

// Kinds 22..30: the dynamic equalizer and the kinds with dedicated pages.
bool is_effect_page_kind(fx::EffectKindCode kind) noexcept;
// Kinds 23..30, whose rows show the value clamped into its range.
bool is_dedicated_effect_kind(fx::EffectKindCode kind) noexcept;

// ---- The effective range at a rate ----

struct EffectiveParameter {
    enum class State : std::uint8_t { Absent, Unavailable, Available };
    State state = State::Absent;
    double minimum = 0.0;
    double maximum = 0.0;
    double value = 0.0;
};

// The parameter as the effect graph applies it at `sample_rate`: unavailable
// when the document does not compile, absent at a rate outside
// 8000..=384000 Hz (0 included) or without the node or key.
EffectiveParameter effective_effect_parameter(const fx::EffectDocument& document, std::uint32_t node,
                                              fx::EffectParameter key, float sample_rate);

// ---- Slider ----

struct EffectSliderRange {
    double lower = 0.0;
    double upper = 1.0;
    bool in_units = false;  // runs over lower..upper itself, else 0..1
    // The slider's own bounds.
    double slider_minimum() const noexcept { return in_units ? lower : 0.0; }
    double slider_maximum() const noexcept { return in_units ? upper : 1.0; }
};

// Whether the parameter has a slider: not integer, minimum ≠ maximum.
bool has_effect_slider(const fx::EffectParameterDescriptor& descriptor) noexcept;
EffectSliderRange effect_slider_range(fx::EffectKindCode kind, const fx::EffectParameterDescriptor& descriptor,
                                      const EffectiveParameter& effective) noexcept;
// Where `value` sits on the slider, inside its bounds (NaN at the lower end).
double effect_slider_position(const EffectSliderRange& range, double value) noexcept;
// The parameter value a slider position stands for.
double effect_slider_value(const EffectSliderRange& range, double position) noexcept;

// ---- Texts ----

// The unit as a row shows it (untranslated key; empty for none).
std::string_view effect_unit_key(fx::EffectKindCode kind, std::string_view unit) noexcept;
// Translated where the table says so.
std::string effect_unit_text(const ulvar::kit::Catalog& catalog, fx::EffectKindCode kind, std::string_view unit);
// The help text key after the range on a label's hover; empty without one.
std::string_view effect_help_text(fx::EffectKindCode kind, fx::EffectParameter key) noexcept;
// "Range: {min} … {max} {unit}" and the help text on the next line.
std::string effect_range_hover(const ulvar::kit::Catalog& catalog, fx::EffectKindCode kind,
                               const fx::EffectParameterDescriptor& descriptor);

// The value's display text: an entry of `choices` (translated), a key's own
// table, else the shortest exact decimal.
std::string effect_value_label(const ulvar::kit::Catalog& catalog, std::span<const std::string_view> choices,
                               fx::EffectParameter key, double value);
// The drive monitor's text: "Full mix" … "High band" for 0..4, empty beyond.
std::string_view drive_monitor_text(double value) noexcept;
// The keys whose integer values are names.
bool is_choice_parameter(fx::EffectParameter key) noexcept;
// The two keys with their own entry texts; empty for any other key.
std::span<const std::string_view> effect_special_choices(fx::EffectParameter key) noexcept;
// The choice list's entries, minimum..maximum as saturated 32-bit integers (NaN as 0).
std::pair<std::int32_t, std::int32_t> effect_choice_bounds(const fx::EffectParameterDescriptor& descriptor) noexcept;

// "{prefix}{node}:{Name}" in a buffer the UI thread keeps (per prefix), so a
// settled frame formats its element ids without allocating.
std::string_view effect_element_name(std::string& buffer, std::string_view prefix, std::uint32_t node,
                                     fx::EffectParameter key);

// ---- Rows ----

// One parameter row; `sample_rate` 0 when no rate is known.
void effect_parameter_row(ulvar::gui::Ui& ui, const EffectDesign& design, EffectPageState& state,
                          const fx::EffectNodeSpec& node, const fx::EffectParameterDescriptor& descriptor,
                          PanelOutput& output, float sample_rate, bool editable = true);

// "Processing latency · {frames} samples" ("{frames} samples" short), with
// the latency in ms at the rate on its hover; nothing for 0 frames.
ulvar::gui::Response effect_latency_line(ulvar::gui::Ui& ui, std::uint64_t frames, float sample_rate, bool short_form);
// The fixed latency a page shows for a kind, in frames.
std::uint64_t effect_page_latency(const fx::EffectKind& kind) noexcept;

// "{slot label} · #{id}".
ulvar::gui::Response output_effect_slot_title(ulvar::gui::Ui& ui, const OutputEffectSlot& slot, std::uint32_t id);

}  // namespace orrin::vale::workbench
