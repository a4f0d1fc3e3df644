/*
 * Draws one effect parameter as a row of label, slider, value editor, unit and reset button, and
 * turns what the user does into panel actions. effect_parameter_row is the centre: it reads the
 * stored value, asks for the effective range through a cache, gets its cell widths from
 * effect_row_budget and then draws. Results of the widgets are collected while drawing and applied
 * afterwards, commits before slider gestures. The gesture, its live value, the number drafts and
 * the cached answers live in EffectPageState and so carry over between frames. The remaining
 * functions supply texts, units, slider mapping and latency lines.
 */
#include "orrin/vale/workbench/effects/rows.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using fx::EffectKindCode;
using fx::EffectParameter;
using ulvar::kit::Catalog;
using ulvar::kit::MessageArg;
using ulvar::kit::catalog_format::format_message;

namespace {

constexpr int effect_kind_number(EffectKindCode kind) noexcept { return static_cast<int>(kind); }

std::string exact_decimal(double value) { return shortest_text(value, true); }

// The negated comparison also fails when either bound is NaN, which a plain minimum > maximum
// would let through. std::clamp needs ordered bounds, so this runs before the stored value is
// clamped.
void check_descriptor_order(double minimum, double maximum) {
    if (!(minimum <= maximum)) {
        check(false, fmt::format("min > max, or either was NaN. min = {}, max = {}", minimum, maximum));
    }
}

// Saturating conversions of a stored choice value.
std::uint64_t effect_choice_index(double value) noexcept {
    // Written as a negation so that NaN lands here too, along with zero and negative values.
    // Fractions are cut off further down: 2.9 becomes index 2.
    if (!(value > 0.0)) return 0;
    // The literal rounds to 2^64 as a double, one past the largest index. Casting a value that
    // high would be undefined, hence the early return.
    if (value >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}
std::int32_t saturated_i32(double value) noexcept {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// One help text for up to three parameters of one or two kinds. key_count marks how many keys are
// in use; the rest are zero-filled and must not be compared, as a zero could equal a real
// parameter.
struct HelpRow {
    EffectKindCode kind;
    EffectKindCode also;  // a second kind sharing the row (else the same)
    std::array<EffectParameter, 3> keys;
    std::uint8_t key_count;
    std::string_view text;
};

constexpr std::string_view kCrossoverHelp = "Keep the lower crossover at least two semitones below the upper one.";
constexpr std::string_view kRmsHelp = "Move from peak detection to averaged signal energy.";

// Searched from the top, and the first row matching both kind and key wins. A kind may appear in
// several rows. The texts are also the catalog keys, so editing one changes what is looked up for
// translation.
constexpr HelpRow kHelpRows[] = {
    {EffectKindCode::TruePeakLimiter,
     EffectKindCode::TruePeakLimiter,
     {EffectParameter::GainContour},
     1,
     "Blend a linear ramp into a smooth gain transition."},
    {EffectKindCode::DynamicEqualizer,
     EffectKindCode::DynamicEqualizer,
     {EffectParameter::RangeDb},
     1,
     "Negative cuts, positive boosts, and zero keeps the static bell."},
    {EffectKindCode::DynamicEqualizer,
     EffectKindCode::DynamicEqualizer,
     {EffectParameter::ListenKey},
     1,
     "Listen to the isolated frequency band that triggers the effect."},
    {EffectKindCode::DynamicEqualizer, EffectKindCode::DynamicEqualizer, {EffectParameter::RmsBlend}, 1, kRmsHelp},
    {EffectKindCode::MultibandCompressor,
     EffectKindCode::HarmonicDrive,
     {EffectParameter::LowCrossoverHz, EffectParameter::HighCrossoverHz},
     2,
     kCrossoverHelp},
    {EffectKindCode::MultibandCompressor,
     EffectKindCode::MultibandCompressor,
     {EffectParameter::LowRangeDb, EffectParameter::MidRangeDb, EffectParameter::HighRangeDb},
     3,
     "Maximum reduction for this band. Zero disables compression."},
    {EffectKindCode::MultibandCompressor,
     EffectKindCode::MultibandCompressor,
     {EffectParameter::LowRmsBlend, EffectParameter::MidRmsBlend, EffectParameter::HighRmsBlend},
     3,
     kRmsHelp},
    {EffectKindCode::MultibandCompressor,
     EffectKindCode::HarmonicDrive,
     {EffectParameter::Mix},
     1,
     "Blend with a dry signal that shares the crossover phase."},
    {EffectKindCode::Expander,
     EffectKindCode::Expander,
     {EffectParameter::LowCutHz, EffectParameter::HighCutHz},
     2,
     "Filters the detector only. Zero disables this cut."},
    {EffectKindCode::Expander,
     EffectKindCode::Expander,
     {EffectParameter::HysteresisDb},
     1,
     "Lowers the closing threshold to keep the gate steady near the opening threshold."},
    {EffectKindCode::RotarySpeaker,
     EffectKindCode::RotarySpeaker,
     {EffectParameter::RotorBalance},
     1,
     "Left favors the drum. Right favors the horn."},
    {EffectKindCode::StereoPhaser,
     EffectKindCode::StereoPhaser,
     {EffectParameter::LowCutHz},
     1,
     "Keeps the dry low end steady."},
    {EffectKindCode::StereoPhaser,
     EffectKindCode::StereoPhaser,
     {EffectParameter::CycleBeats},
     1,
     "Zero uses the free rate in Hz."},
    {EffectKindCode::StereoPhaser,
     EffectKindCode::StereoPhaser,
     {EffectParameter::PhaserEnvelope},
     1,
     "Positive follows input level upward. Negative reverses the sweep."},
    {EffectKindCode::HarmonicDrive,
     EffectKindCode::HarmonicDrive,
     {EffectParameter::DriveMonitor},
     1,
     "Difference plays the change against the phase-matched dry signal."},
    {EffectKindCode::HarmonicDrive,
     EffectKindCode::HarmonicDrive,
     {EffectParameter::LowTransientProtect, EffectParameter::MidTransientProtect,
      EffectParameter::HighTransientProtect},
     3,
     "Blend in more dry signal on rising peaks to preserve the attack."},
    {EffectKindCode::ResonanceSuppressor,
     EffectKindCode::ResonanceSuppressor,
     {EffectParameter::ResonanceProminenceDb},
     1,
     "The peak must rise above its neighboring frequencies by this amount."},
    {EffectKindCode::ResonanceSuppressor,
     EffectKindCode::ResonanceSuppressor,
     {EffectParameter::ResonancePersistenceMs},
     1,
     "How long a peak must persist before attenuation starts."},
    {EffectKindCode::ResonanceSuppressor,
     EffectKindCode::ResonanceSuppressor,
     {EffectParameter::ResonanceDifference},
     1,
     "Listen to the signal removed by the suppressor."},
};

// In these tables the position is the stored value, so entries can't be reordered without changing
// what existing values show. A stored stage value of 3 reads as "12", not as "3".
constexpr std::array<std::string_view, 4> kPhaserStageTexts = {"4", "6", "8", "12"};
constexpr std::array<std::string_view, 8> kPatternDivisionTexts = {"Free time", "1/4",   "1/8D", "1/4T",
                                                                   "1/8",       "1/16D", "1/8T", "1/16"};
constexpr std::array<std::string_view, 8> kTapTexts = {"A", "B", "C", "D", "E", "F", "G", "H"};
constexpr std::array<std::string_view, 5> kDriveMonitorTexts = {"Full mix", "Difference", "Low band", "Mid band",
                                                                "High band"};
constexpr std::array<std::string_view, 3> kDriveCurveTexts = {"Round", "Firm", "Biased"};
constexpr std::array<std::string_view, 2> kBassSlopeTexts = {"12 dB/oct", "24 dB/oct"};
constexpr std::array<std::string_view, 3> kImageMonitorTexts = {"Stereo", "Mid solo", "Side solo"};

// An index past the end gives nullopt rather than an empty text, which lets effect_value_label
// tell "no name" apart and print the number.
template <std::size_t N>
std::optional<std::string_view> table_entry(const std::array<std::string_view, N>& table,
                                            std::uint64_t index) noexcept {
    if (index < N) return table[index];
    return std::nullopt;
}

// The graph's answer through the page's cache; a working document that is
// not the design's is asked each time.
EffectiveParameter cached_effective_parameter(EffectPageState& state, const EffectDesign& design, std::uint32_t node,
                                              EffectParameter key, float sample_rate) {
    // The cache is keyed by the design's revision, which says nothing about a separate working
    // document, so that case goes round the cache. A zero rate returns a default answer at once
    // and needs no entry.
    if (design.working || sample_rate == 0.0f) {
        return effective_effect_parameter(design.document(), node, key, sample_rate);
    }
    EffectiveAnswerCache& cache = state.effective_answers;
    const std::uint64_t revision = design.design.revision();
    // One revision and one rate are held at a time, and a change in either drops the entries.
    // Comparing the bits lets a NaN rate match itself; with a plain comparison it would clear the
    // cache on each call.
    if (cache.revision != revision ||
        std::bit_cast<std::uint32_t>(cache.rate) != std::bit_cast<std::uint32_t>(sample_rate)) {
        cache.revision = revision;
        cache.rate = sample_rate;
        cache.entries.clear();
    }
    // The key is narrowed to one byte here, as it is in the widget ids and control values.
    // Parameter codes therefore have to stay below 256, or two parameters of a node would share an
    // entry.
    const auto byte = static_cast<std::uint8_t>(key);
    for (const EffectiveAnswerCache::Entry& e : cache.entries) {
        if (e.node == node && e.key == byte) {
            return {static_cast<EffectiveParameter::State>(e.state), e.minimum, e.maximum, e.value};
        }
    }
    const EffectiveParameter answer = effective_effect_parameter(design.document(), node, key, sample_rate);
    // Unavailable and absent answers are stored as well, so a failing query is not repeated for
    // the same revision and rate.
    cache.entries.push_back(
        {node, byte, static_cast<std::uint8_t>(answer.state), answer.minimum, answer.maximum, answer.value});
    return answer;
}

// A commit or a reset of the row, before the slider's bracketing.
void commit_effect_value(const EffectDesign& design, EffectPageState& state, const Catalog& catalog,
                         const fx::EffectNodeSpec& node, const fx::EffectParameterDescriptor& descriptor, double value,
                         PanelOutput& output) {
    // The running gesture is closed first, so its actions come ahead of the staged value in the
    // list and the two edits stay separate.
    state.finish_gesture(output.actions);
    // The parameter's label is translated on its own and then placed into the translated sentence,
    // so both strings need a catalog entry.
    const MessageArg args[] = {{"control", catalog.lookup(descriptor.label)}};
    push_staged_values_action_owned(output.actions, design.design, design.locked,
                                    format_message(catalog.lookup("Output effect {control}"), args),
                                    {ControlValue{ControlValue::kEffectParameter, value, node.id,
                                                  static_cast<std::uint8_t>(descriptor.parameter)}});
}

// The value editor; the edited value when it produced one.
std::optional<double> effect_parameter_editor(gui::Ui& ui, EffectPageState& state, const Catalog& catalog,
                                              const fx::EffectNodeSpec& node,
                                              const fx::EffectParameterDescriptor& descriptor, double value,
                                              PanelOutput& output) {
    const EffectParameter key = descriptor.parameter;
    // The element name below is a view into this buffer. It stays valid through the function
    // because the slider and the reset button use buffers of their own.
    thread_local std::string element_buffer;
    const std::string_view element = effect_element_name(element_buffer, "effect-param:", node.id, key);
    const std::span<const std::string_view> special = effect_special_choices(key);
    // An integer from 0 to 1 becomes a checkbox unless it has named choices. The bass slope names
    // two options, so even with that range it gets the list and shows "12 dB/oct" and "24 dB/oct".
    if (descriptor.integer && descriptor.minimum == 0.0 && descriptor.maximum == 1.0 && special.empty()) {
        bool on = value >= 0.5;
        gui::Response r = gui::checkbox(ui, on, "");
        // The box draws no text of its own; the layer hears the parameter's label.
        ui.ctx().with_access_node(
            r.id, [&](gui::AccessNode& access) { access.name.assign(catalog.lookup(descriptor.label)); });
        if (r.hovered) gui::on_hover_text(ui, r, catalog.lookup(value >= 0.5 ? "On" : "Off"));
        output.elements.record(element, r);
        // The result is exactly 1 or 0, whatever was stored: a stored 0.7 shows as ticked, and a
        // click turns it into 0.
        if (r.changed) return on ? 1.0 : 0.0;
        return std::nullopt;
    }
    if (descriptor.integer) {
        const bool wide = key == EffectParameter::PhaserStages || is_choice_parameter(key) || !special.empty();
        const std::string closed = effect_value_label(catalog, special, key, value);
        const gui::Id id = gui::id_of(std::string_view("effect-choice"), node.id, static_cast<std::uint8_t>(key));
        const auto [lowest, highest] = effect_choice_bounds(descriptor);
        std::optional<double> picked;
        std::string entry_id;
        gui::Response r = gui::combo_box(ui,
                                         {.id = id,
                                          .label = catalog.lookup(descriptor.label),
                                          .width = wide ? ui.available_width() : 55.0f,
                                          .selected_text = closed},
                                         [&](gui::ComboList& list) {
                                             // The 64-bit counter can step past highest even when
                                             // that is the largest 32-bit integer; a 32-bit
                                             // counter would overflow there and the loop could not
                                             // end properly.
                                             for (std::int64_t v = lowest; v <= highest; ++v) {
                                                 const auto entry = static_cast<double>(v);
                                                 // A stored value between two integers equals none of
                                                 // the entries, so no row is marked as selected,
                                                 // though the closed box still shows a label for it.
                                                 const gui::Response row =
                                                     gui::selectable(list.ui(), entry == value,
                                                                     effect_value_label(catalog, special, key, entry));
                                                 // Each entry extends the row's own name with its
                                                 // value, so entry 3 ends in ":3" and can be told
                                                 // apart from the box itself.
                                                 entry_id.assign(element).append(":");
                                                 fmt::format_to(std::back_inserter(entry_id), "{}", v);
                                                 output.elements.record(entry_id, row);
                                                 if (row.clicked()) picked = entry;
                                             }
                                         });
        if (picked) gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(id));
        output.elements.record(element, r);
        // Picking the current entry closes the popup but reports no edit, so no action is staged
        // for it.
        if (picked && *picked != value) return picked;
        return std::nullopt;
    }
    // Non-integer parameters are typed in. The field works on a copy, and its unfinished text is
    // kept in state.field_drafts between frames.
    double edited = value;
    number_field(ui, state.field_drafts, state.generation,
                 {element, node.id, synth::effect_parameter_display_name(key)}, edited,
                 NumberFieldSettings::effect_parameter(descriptor.minimum, descriptor.maximum), output.elements);
    // Bits, not values: a typed -0.0 over a stored 0.0 is an edit.
    if (std::bit_cast<std::uint64_t>(edited) != std::bit_cast<std::uint64_t>(value) &&
        !(std::isnan(edited) && std::isnan(value))) {
        return edited;
    }
    return std::nullopt;
}

// The reset button of the row's kind of layout.
gui::Response effect_reset_button(gui::Ui& ui, const Catalog& catalog, const EffectRowBudget& budget) {
    // Has to be tested before cell_layout: compact rows belong to dedicated kinds, which use the
    // cell layout too, and would otherwise get the wider text button.
    if (budget.compact) {
        // The compact reset cell is an icon: its text is the hover and the name.
        return ulvar::kit::button(ui, ulvar::kit::IconButtonOptions{.tooltip = catalog.lookup("Reset to default"),
                                                                    .icon = ulvar::kit::KitIcon::Undo});
    }
    if (budget.cell_layout) {
        return gui::button(ui, {.text = catalog.lookup("Reset"), .min_size = gui::Vec2{budget.a, 0.0f}});
    }
    return gui::button(ui, catalog.lookup("Reset"));
}

}  // namespace

// Linear search by id in the document currently in use. The pointer refers into that document's
// node list, so it should not be kept across an edit. Null means that no node has the id.
const fx::EffectNodeSpec* EffectDesign::find(std::uint32_t id) const noexcept {
    const fx::EffectDocument& doc = document();
    const auto found = std::ranges::find_if(doc.nodes, [&](const fx::EffectNodeSpec& n) { return n.id == id; });
    return found == doc.nodes.end() ? nullptr : &*found;
}

// Relies on the numeric codes of the kinds being contiguous. A kind added or renumbered inside
// this range changes its slider range, units and layout without any other edit.
bool is_effect_page_kind(EffectKindCode kind) noexcept {
    const int k = effect_kind_number(kind);
    return k >= 22 && k <= 30;
}
// One code narrower than is_effect_page_kind, so each dedicated kind is a page kind as well.
// Dedicated kinds have their value clamped for display and may use the compact layout.
bool is_dedicated_effect_kind(EffectKindCode kind) noexcept {
    const int k = effect_kind_number(kind);
    return k >= 23 && k <= 30;
}

// Works out the cell widths of a row: a for reset, b for the unit, c for the value and s for the
// gap. For kind 26 at width 300 the row is compact, fixed is 28 + 24 + 46 + 12 + 2 = 112 and the
// label column is 124. One line needs 262, so the slider fits and gets 300 - 112 - 124 = 64.
EffectRowBudget effect_row_budget(EffectKindCode kind, float width) noexcept {
    // NaN, infinite and negative widths all become 0, which keeps the sums below finite and picks
    // the narrow layout.
    const float w = std::isfinite(width) ? std::max(width, 0.0f) : 0.0f;
    const int k = effect_kind_number(kind);
    EffectRowBudget b;
    b.compact = w < 340.0f && is_dedicated_effect_kind(kind);
    if (!b.compact) {
        b.a = 50.0f, b.b = 34.0f, b.c = 64.0f, b.s = 6.0f;
    } else if (k <= 24) {
        b.a = 28.0f, b.b = 29.0f, b.c = 54.0f, b.s = 4.0f;
    } else {
        b.a = 28.0f, b.s = 3.0f;
        b.b = k == 25 ? 18.0f : 24.0f;
        b.c = k == 25 ? 48.0f : 46.0f;
    }
    // Five cells leave four gaps; the final 2 is slack. A wide row comes to 50 + 34 + 64 + 24 + 2
    // = 174.
    b.fixed = b.a + b.b + b.c + 4.0f * b.s + 2.0f;
    if (k == 25) {
        b.label_column = b.compact ? 128.0f : 140.0f;
    } else if (k >= 26 && k <= 30) {
        b.label_column = b.compact ? 124.0f : 140.0f;
    } else {
        b.label_column = b.compact ? 94.0f : 120.0f;
    }
    if (!b.compact) {
        b.one_line = 340.0f;
    } else {
        // The last term is the least slider width worth keeping in the row. Codes 23 and 24 need
        // 94 + 129 + 32 = 255.
        b.one_line = b.label_column + b.fixed + (k <= 24 ? 32.0f : 26.0f);
    }
    // A dedicated kind at 340 or more is not compact and so fits at once; below that, its compact
    // threshold decides. Other kinds need the full 340.
    b.fits = w >= b.one_line;
    b.cell_layout = is_dedicated_effect_kind(kind) || (kind == EffectKindCode::DynamicEqualizer && b.fits);
    if (b.fits && is_effect_page_kind(kind)) {
        b.slider_in_row = true;
        // At the 340 threshold a wide kind 23 leaves 340 - 174 - 120 = 46 for the slider. It grows
        // with the row until it reaches 104, and further width goes to the label.
        b.in_row_slider = std::clamp(w - b.fixed - b.label_column, 0.0f, 104.0f);
    } else if (b.fits && kind == EffectKindCode::TruePeakLimiter) {
        b.slider_in_row = true;
        // A quarter of the row, without subtracting the label column: 85 at width 340, and the cap
        // of 104 from width 416 on.
        b.in_row_slider = std::min(w / 4.0f, 104.0f);
    }
    return b;
}

// Asks the effect graph for the range and value in force at this rate. A sample rate error counts
// as Absent, so the row is still drawn from the descriptor, while other errors give Unavailable
// and the row is replaced by a message. An empty answer without an error gives the default state.
EffectiveParameter effective_effect_parameter(const fx::EffectDocument& document, std::uint32_t node,
                                              EffectParameter key, float sample_rate) {
    using State = EffectiveParameter::State;
    if (sample_rate == 0.0f) return {};
    auto control = fx::effect_parameter_control(document, node, key, sample_rate);
    if (!control) {
        return {control.error().kind() == synth::EffectGraphError::Kind::SampleRate ? State::Absent
                                                                                    : State::Unavailable};
    }
    if (!*control) return {};
    return {State::Available, (*control)->minimum, (*control)->maximum, (*control)->value};
}

// Equal bounds leave nothing to slide, and integers are edited by checkbox or list.
bool has_effect_slider(const fx::EffectParameterDescriptor& descriptor) noexcept {
    return !descriptor.integer && descriptor.minimum != descriptor.maximum;
}

// For page kinds the slider covers the overlap of the descriptor's range and the effective one: 20
// to 20000 Hz with an effective maximum of 5000 gives 20 to 5000. A NaN effective bound is
// ignored. Other kinds keep the descriptor's range and a position from 0 to 1.
EffectSliderRange effect_slider_range(EffectKindCode kind, const fx::EffectParameterDescriptor& descriptor,
                                      const EffectiveParameter& effective) noexcept {
    EffectSliderRange range{descriptor.minimum, descriptor.maximum, false};
    if (!is_effect_page_kind(kind)) return range;
    if (effective.state == EffectiveParameter::State::Available) {
        if (!std::isnan(effective.minimum)) range.lower = std::max(effective.minimum, descriptor.minimum);
        // Effective 30 to 40 against a descriptor of 0 to 10 would give 30 to 10, reversed bounds
        // that std::clamp can't take.
        if (!std::isnan(effective.maximum)) range.upper = std::min(effective.maximum, descriptor.maximum);
        // An effective range that misses the descriptor's keeps the descriptor's.
        if (!(range.lower <= range.upper)) range = {descriptor.minimum, descriptor.maximum, false};
    }
    range.in_units = descriptor.unit == "Q" || descriptor.unit == "Hz" || descriptor.unit == "ms";
    return range;
}

// Either the value itself, held inside the range, or its fraction of the span: 12 in a range of
// -24 to 24 is 36 / 48 = 0.75.
double effect_slider_position(const EffectSliderRange& range, double value) noexcept {
    if (range.in_units) {
        if (std::isnan(value)) return range.lower;
        return std::clamp(value, range.lower, range.upper);
    }
    const double span = range.upper - range.lower;
    const double t = (value - range.lower) / span;
    // The negation catches NaN, which comes from a NaN value or from 0 / 0 when the span is empty,
    // and puts the slider at its lower end.
    if (!(t > 0.0)) return 0.0;
    return std::min(t, 1.0);
}

// Inverse of effect_slider_position inside the range: 0.75 over -24 to 24 gives -24 + 0.75 * 48 =
// 12. Both calls need the same range, or the value would jump.
double effect_slider_value(const EffectSliderRange& range, double position) noexcept {
    if (range.in_units) return position;
    return range.lower + position * (range.upper - range.lower);
}

// Gives the short form of a unit, or an empty view where a unit would say nothing. "ratio" reads
// ":1" on page kinds and is hidden elsewhere, while "Q" is hidden on page kinds and shown
// elsewhere. Unknown units pass through unchanged, so the view may refer to the argument.
std::string_view effect_unit_key(EffectKindCode kind, std::string_view unit) noexcept {
    const bool page = is_effect_page_kind(kind);
    if (unit == "Q") return page ? std::string_view{} : unit;
    if (unit == "band" || unit == "count" || unit == "linear" || unit == "choice" || unit == "boolean" ||
        unit == "dimensionless") {
        return {};
    }
    if (unit == "ratio") return page ? std::string_view(":1") : std::string_view{};
    if (unit == "octaves") return "oct";
    if (unit == "degrees") return "\u00B0";
    if (unit == "semitones") return "st";
    return unit;
}

std::string effect_unit_text(const Catalog& catalog, EffectKindCode kind, std::string_view unit) {
    const std::string_view shown = effect_unit_key(kind, unit);
    // Compared after shortening, so "octaves" arrives here as "oct". Symbols such as "Hz" skip the
    // catalog.
    if (shown == "s" || shown == "beats" || shown == "voices" || shown == "oct" || shown == "st") {
        return std::string(catalog.lookup(shown));
    }
    return std::string(shown);
}

// Returns the untranslated text, which the caller has to look up in the catalog. Empty means that
// there is no help for this pair.
std::string_view effect_help_text(EffectKindCode kind, EffectParameter key) noexcept {
    for (const HelpRow& row : kHelpRows) {
        if (row.kind != kind && row.also != kind) continue;
        for (std::uint8_t i = 0; i < row.key_count; ++i)
            if (row.keys[i] == key) return row.text;
    }
    return {};
}

std::string effect_range_hover(const Catalog& catalog, EffectKindCode kind,
                               const fx::EffectParameterDescriptor& descriptor) {
    const std::string minimum = exact_decimal(descriptor.minimum);
    const std::string maximum = exact_decimal(descriptor.maximum);
    const std::string unit = effect_unit_text(catalog, kind, descriptor.unit);
    const MessageArg args[] = {{"min", minimum}, {"max", maximum}, {"unit", unit}};
    // With an empty unit the pattern ends in a space, which the loop after it removes before the
    // help text is added on a new line.
    std::string text = format_message(catalog.lookup("Range: {min} \u2026 {max} {unit}"), args);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (const std::string_view help = effect_help_text(kind, descriptor.parameter); !help.empty()) {
        text.append("\n").append(catalog.lookup(help));
    }
    return text;
}

// The result is not translated. Values of 5 and above give an empty view, while NaN and negative
// values read as the first entry, "Full mix".
std::string_view drive_monitor_text(double value) noexcept {
    return table_entry(kDriveMonitorTexts, effect_choice_index(value)).value_or(std::string_view{});
}

// Affects the width of the closed list alone: these parameters show words and get the whole cell
// instead of 55.
bool is_choice_parameter(EffectParameter key) noexcept {
    switch (key) {
        case EffectParameter::ListenBand:
        case EffectParameter::PatternDivision:
        case EffectParameter::PatternFeedbackTap:
        case EffectParameter::DriveMonitor:
        case EffectParameter::LowDriveCurve:
        case EffectParameter::MidDriveCurve:
        case EffectParameter::HighDriveCurve: return true;
        default: return false;
    }
}

// A non-empty result also moves a 0 to 1 integer from the checkbox to the list and makes the row
// drop its unit cell. The spans refer to static tables and stay valid.
std::span<const std::string_view> effect_special_choices(EffectParameter key) noexcept {
    if (key == EffectParameter::ImageBassSlope) return kBassSlopeTexts;
    if (key == EffectParameter::ImageMonitor) return kImageMonitorTexts;
    return {};
}

// Named choices are tried first, then the table of the parameter, then the plain number. A stage
// value of 9 has no table entry and is shown as "9".
std::string effect_value_label(const Catalog& catalog, std::span<const std::string_view> choices, EffectParameter key,
                               double value) {
    const std::uint64_t index = effect_choice_index(value);
    if (index < choices.size()) return std::string(catalog.lookup(choices[index]));
    std::optional<std::string_view> text;
    // Stage counts and tap letters read the same in any language, so they bypass the catalog.
    bool translated = true;
    switch (key) {
        case EffectParameter::ListenBand: {
            constexpr std::array<std::string_view, 4> bands = {"All bands", "Low band", "Mid band", "High band"};
            // Unlike the other tables, an index past the end falls back to the first name here and
            // not to a number.
            text = index < bands.size() ? bands[index] : bands[0];
            break;
        }
        case EffectParameter::PhaserStages:
            text = table_entry(kPhaserStageTexts, index);
            translated = false;
            break;
        case EffectParameter::PatternDivision: text = table_entry(kPatternDivisionTexts, index); break;
        case EffectParameter::PatternFeedbackTap:
            text = table_entry(kTapTexts, index);
            translated = false;
            break;
        case EffectParameter::DriveMonitor: text = table_entry(kDriveMonitorTexts, index); break;
        case EffectParameter::LowDriveCurve:
        case EffectParameter::MidDriveCurve:
        case EffectParameter::HighDriveCurve: text = table_entry(kDriveCurveTexts, index); break;
        default: break;
    }
    if (text) return std::string(translated ? catalog.lookup(*text) : *text);
    return exact_decimal(value);
}

std::pair<std::int32_t, std::int32_t> effect_choice_bounds(const fx::EffectParameterDescriptor& descriptor) noexcept {
    return {saturated_i32(descriptor.minimum), saturated_i32(descriptor.maximum)};
}

// Builds a name such as prefix, node id, colon and parameter name. The view points into buffer and
// goes stale with the next call that uses the same buffer.
std::string_view effect_element_name(std::string& buffer, std::string_view prefix, std::uint32_t node,
                                     EffectParameter key) {
    buffer.clear();
    fmt::format_to(std::back_inserter(buffer), "{}{}:{}", prefix, node, synth::effect_parameter_display_name(key));
    return buffer;
}

// Draws the row and stages its result. Two descriptors are in play: given stays as it was passed
// in and supplies the default value and the comparison bounds, while descriptor is a copy whose
// maximum may be lowered for coupled parameters.
void effect_parameter_row(gui::Ui& ui, const EffectDesign& design, EffectPageState& state,
                          const fx::EffectNodeSpec& node, const fx::EffectParameterDescriptor& given,
                          PanelOutput& output, float sample_rate, bool editable) {
    const Catalog catalog = app_catalog(ui.ctx());
    const EffectKindCode kind = node.kind.code();
    const EffectParameter key = given.parameter;
    fx::EffectParameterDescriptor descriptor = given;

    const double stored = node.parameter_value(key).value_or(descriptor.default_value);
    double value = stored;
    if (is_dedicated_effect_kind(kind)) {
        check_descriptor_order(descriptor.minimum, descriptor.maximum);
        // Only the displayed value is clamped; stored keeps what the document holds, so the row
        // can tell further down that the two differ.
        if (!std::isnan(value)) value = std::clamp(value, descriptor.minimum, descriptor.maximum);
    }

    const EffectiveParameter effective = cached_effective_parameter(state, design, node.id, key, sample_rate);
    if (effective.state == EffectiveParameter::State::Unavailable) {
        gui::label(ui, catalog.lookup(kEffectParameterUnavailable));
        return;
    }
    const bool available = effective.state == EffectiveParameter::State::Available;
    // These lower frequencies may not rise past a limit that depends on other parameters. Taking
    // the effective maximum into descriptor makes the number field and the slider stop at it.
    const bool coupled = (key == EffectParameter::LowCrossoverHz &&
                          (kind == EffectKindCode::MultibandCompressor || kind == EffectKindCode::HarmonicDrive)) ||
                         (key == EffectParameter::ResonanceLowHz && kind == EffectKindCode::ResonanceSuppressor);
    if (available && coupled && !std::isnan(effective.maximum)) {
        descriptor.maximum = effective.maximum;
        if (is_dedicated_effect_kind(kind) && !std::isnan(value)) value = std::min(value, descriptor.maximum);
    }

    const float width = ui.available_width();
    const EffectRowBudget budget = effect_row_budget(kind, width);
    const bool slider = has_effect_slider(descriptor);
    const EffectSliderRange range = effect_slider_range(kind, descriptor, effective);
    // True for integers shown as a list. Such a row has no unit, and its value cell takes over
    // that space.
    const bool choice = descriptor.integer && !(descriptor.minimum == 0.0 && descriptor.maximum == 1.0 &&
                                                effect_special_choices(key).empty());
    const std::string unit = effect_unit_text(catalog, kind, descriptor.unit);

    // Filled in while the widgets are drawn and acted on after the row is complete, so the row is
    // drawn from one consistent value.
    std::optional<double> edited;
    bool reset = false;
    std::optional<gui::Response> slider_response;
    double slider_position = 0.0;

    const GestureTarget target = GestureTarget::effect_parameter(node.id, static_cast<std::uint8_t>(key));
    const auto draw_slider = [&](gui::Ui& inner, float slider_width) {
        // While this row's gesture lasts the slider shows what the engine hears.
        const double shown = state.gesture.active() == target ? state.live_value : value;
        slider_position = effect_slider_position(range, shown);
        // The slider works on slider_position, which is read back after the row is drawn when the
        // response reports a change.
        gui::Response r =
            gui::Slider(slider_position, range.slider_minimum(), range.slider_maximum())
                .id(gui::id_of(std::string_view("effect-slider"), node.id, static_cast<std::uint8_t>(key)))
                .width(std::max(slider_width, 0.0f))
                .name(catalog.lookup(descriptor.label))
                .show(inner);
        thread_local std::string buffer;
        output.elements.record(effect_element_name(buffer, "effect-slider:", node.id, key), r);
        slider_response = r;
    };

    const auto body = [&](gui::Ui& row) {
        // The budget's spacing between the five cells.
        if (budget.cell_layout) row.set_item_spacing({budget.s, row.spacing().item_spacing.y});
        // 1-3: the label with its hovers.
        const float slider_width = budget.slider_in_row ? budget.in_row_slider : 0.0f;
        float label_width = 0.0f;
        if (budget.cell_layout) {
            // The label takes what the other cells leave. Without an in-row slider there is one
            // gap fewer, so its width goes to the label as well. Kind 23 at width 400 has a slider
            // of 104 and a label of 400 - 174 - 104 = 122.
            label_width = width - budget.fixed - slider_width + (budget.slider_in_row ? 0.0f : budget.s);
        } else {
            label_width = std::max(width - budget.fixed - slider_width, 50.0f);
        }
        label_width = std::max(label_width, 0.0f);
        gui::Response label = row.scope({}, [&](gui::Ui& cell) {
            cell.set_width(label_width);
            return gui::label(cell, catalog.lookup(descriptor.label), {.wrap = gui::LabelWrap::Truncate});
        });
        if (label.hovered) gui::on_hover_text(row, label, effect_range_hover(catalog, kind, descriptor));
        if (available) {
            const double shown = is_dedicated_effect_kind(kind) ? value : effective.value;
            const double low = std::max(effective.minimum, descriptor.minimum);
            const double high = std::min(effective.maximum, descriptor.maximum);
            const bool clamped = value != stored;
            // The comparison uses given because descriptor.maximum may already hold the effective
            // limit, which would hide the difference. The target element is recorded even without
            // hovering, the text needs the hover.
            if (clamped || effective.value != stored || effective.minimum != given.minimum ||
                effective.maximum != given.maximum) {
                if (label.hovered) {
                    const std::string rate = fmt::format("{}", static_cast<std::int64_t>(sample_rate));
                    const std::string v = exact_decimal(shown);
                    const std::string lo = exact_decimal(low);
                    const std::string hi = exact_decimal(high);
                    const MessageArg args[] = {{"rate", rate}, {"value", v}, {"unit", unit}, {"min", lo}, {"max", hi}};
                    gui::on_hover_text(
                        row, label,
                        format_message(catalog.lookup("At {rate} Hz: {value} {unit} \u00B7 range {min} \u2026 {max}"),
                                       args));
                }
                thread_local std::string buffer;
                output.elements.record(effect_element_name(buffer, "effect-target:", node.id, key), label);
            }
        }
        // 4: the in-row slider or its space.
        if (budget.slider_in_row) {
            if (slider) {
                draw_slider(row, slider_width);
            } else {
                // A parameter without a slider still takes up the slider's width, which keeps its
                // value, unit and reset cells in line with the neighbouring rows.
                row.allocate_exact_size({slider_width, 1.0f}, gui::Sense::hover());
            }
        }
        // 5: the value editor.
        if (budget.cell_layout) {
            // A list covers the value cell, the gap and the unit cell: 64 + 6 + 34 = 104 in a wide
            // row.
            const float cell = choice ? budget.c + budget.b + budget.s : budget.c;
            row.push_id(gui::salt("eq-value-cell", "bounds"), [&](gui::Ui& inner) {
                inner.set_width(cell);
                edited = effect_parameter_editor(inner, state, catalog, node, descriptor, value, output);
            });
        } else {
            edited = effect_parameter_editor(row, state, catalog, node, descriptor, value, output);
        }
        // 6: the unit.
        if (!choice) {
            if (budget.cell_layout) {
                row.scope({}, [&](gui::Ui& cell) {
                    cell.set_width(budget.b);
                    gui::label(cell, unit, {.wrap = gui::LabelWrap::Truncate});
                });
            } else if (budget.slider_in_row) {
                row.scope({}, [&](gui::Ui& cell) {
                    cell.set_width(32.0f);
                    gui::label(cell, unit, {.wrap = gui::LabelWrap::Truncate});
                });
            } else if (!unit.empty()) {
                gui::label(row, unit);
            }
        }
        // 7: reset.
        const gui::Response r = effect_reset_button(row, catalog, budget);
        thread_local std::string buffer;
        output.elements.record(effect_element_name(buffer, "effect-reset:", node.id, key), r);
        if (r.clicked()) reset = true;
    };

    // Disabling covers the label, editor and reset as well as the slider below, so a locked design
    // can still be read but not changed.
    ui.add_enabled_ui(editable && !design.locked, [&](gui::Ui& enabled) {
        if (budget.cell_layout) {
            enabled.push_id(gui::salt("eq-row", static_cast<std::uint8_t>(key)), [&](gui::Ui& outer) {
                outer.push_id(gui::salt("eq-parameter-row"), [&](gui::Ui& child) {
                    child.set_min_height(28.0f);
                    child.set_max_height(28.0f);
                    child.horizontal(body);
                });
            });
        } else {
            enabled.horizontal(body);
        }
        // When the slider does not fit, it gets a line of its own under the row, at full width.
        if (slider && !budget.slider_in_row) draw_slider(enabled, enabled.available_width());
    });

    // The commit first, then the slider's bracketing.
    if (reset) {
        commit_effect_value(design, state, catalog, node, given, given.default_value, output);
    } else if (edited && std::bit_cast<std::uint64_t>(*edited) != std::bit_cast<std::uint64_t>(value)) {
        commit_effect_value(design, state, catalog, node, given, *edited, output);
    }
    if (slider_response) {
        const gui::Response& r = *slider_response;
        // This slider writes only while the pointer is down on it, so a press
        // that never travels is held like a drag until its release.
        const bool held = r.dragged || r.pointer_down_on;
        // Opens the gesture as soon as a drag begins, before any value has changed. From then on
        // draw_slider shows live_value.
        if (r.drag_started) state.switch_gesture(output.actions, target);
        if (r.changed) {
            // Needed besides the drag start, because a key step or a click changes the value
            // without one. live_value must be set after the switch so that it belongs to this
            // gesture.
            state.switch_gesture(output.actions, target);
            state.live_value = effect_slider_value(range, slider_position);
            output.actions.emplace_back(panel_actions::LiveValue{
                {ControlValue::kEffectParameter, state.live_value, node.id, static_cast<std::uint8_t>(key)}});
            // A key step ends at once; a press holds the gesture until its release.
            if (!held) state.finish_gesture(output.actions);
        }
        // Also ends a gesture of this row whose pointer was released without a drag being
        // reported. Without the last condition it would stay open and the slider would go on
        // showing live_value.
        if (r.drag_stopped || r.lost_focus || (!held && state.gesture.active() == target)) {
            state.finish_gesture(output.actions);
        }
    }
}

// Zero frames draw nothing and return a default response, so callers can pass a latency without
// testing it first.
gui::Response effect_latency_line(gui::Ui& ui, std::uint64_t frames, float sample_rate, bool short_form) {
    if (frames == 0) return {};
    const Catalog catalog = app_catalog(ui.ctx());
    const std::string count = fmt::format("{}", frames);
    const MessageArg args[] = {{"frames", count}};
    gui::Response r = gui::label(
        ui, format_message(
                catalog.lookup(short_form ? "{frames} samples" : "Processing latency \u00B7 {frames} samples"), args));
    // A zero rate would divide by zero, and a rate that is not finite can't be cast to an integer.
    // 480 frames at 48000 Hz read as 10.00 ms.
    if (sample_rate != 0.0f && r.hovered && std::isfinite(sample_rate)) {
        const std::string rate = fmt::format("{}", static_cast<std::int64_t>(sample_rate));
        const std::string ms = fmt::format("{:.2f}", static_cast<double>(frames) * 1000.0 / sample_rate);
        const MessageArg hover[] = {{"rate", rate}, {"ms", ms}};
        gui::on_hover_text(ui, r,
                           format_message(catalog.lookup("At {rate} Hz the processing latency is {ms} ms"), hover));
    }
    return r;
}

// Kinds outside this list report 0, which effect_latency_line turns into no line at all. A new
// kind with latency has to be added here to be shown.
std::uint64_t effect_page_latency(const fx::EffectKind& kind) noexcept {
    switch (kind.code()) {
        case EffectKindCode::Saturation:
        case EffectKindCode::HarmonicDrive:
        case EffectKindCode::TruePeakLimiter:
        case EffectKindCode::Expander: return fx::effect_kind_latency(kind);
        default: return 0;
    }
}

gui::Response output_effect_slot_title(gui::Ui& ui, const OutputEffectSlot& slot, std::uint32_t id) {
    const Catalog catalog = app_catalog(ui.ctx());
    // Kept between calls to reuse its memory, so it must be cleared before the new title is
    // appended.
    thread_local std::string title;
    title.clear();
    fmt::format_to(std::back_inserter(title), "{} \u00B7 #{}", catalog.lookup(output_effect_slot_label(slot)), id);
    return gui::label(ui, title);
}

}  // namespace orrin::vale::workbench
