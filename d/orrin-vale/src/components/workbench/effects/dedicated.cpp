/*
 * Draws the parameter pages of eight effect kinds and returns them as a table indexed by kind
 * code. A page works out the sample rate, the kind's parameter descriptors at that rate and the
 * node to show, then reads values clamped to the descriptors' ranges. From these it draws a
 * section selector and plots, and on seven of the pages the parameter rows of the chosen section.
 * Section choices, the descriptor list and the plot memos live in args.state between draws. Edits
 * leave as actions in args.output, and changing the section ends the active gesture first.
 */
#include "orrin/vale/workbench/effects/dedicated.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/parameter_control.hpp"
#include "orrin/fx/spatial/stereo_phaser.hpp"
#include "orrin/synth/effect/parameter.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/segmented_control.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using fx::EffectKindCode;
using fx::EffectParameter;
using ulvar::kit::Catalog;
using P = fx::EffectParameter;

// Takes the node's stored value, or the descriptor's default when the node has none, and limits it
// to the descriptor's range. With a range of 0 to 1, a stored 1.4 reads as 1. A stored NaN passes
// through, since std::clamp finds it neither below nor above a bound, so callers must bear NaN.
double effect_value_in_range(const fx::EffectNodeSpec& node, const fx::EffectParameterDescriptor& d) {
    // The negated test also catches a NaN bound, for which a plain minimum > maximum would be
    // false. std::clamp needs ordered bounds, so this has to come first.
    if (!(d.minimum <= d.maximum)) {
        // The message is formatted inside the branch, so a good descriptor costs no formatting.
        check(false, fmt::format("min > max, or either was NaN. min = {}, max = {}", d.minimum, d.maximum));
    }
    return std::clamp(node.parameter_value(d.parameter).value_or(d.default_value), d.minimum, d.maximum);
}

// A linear search by key. The returned reference points into `descriptors`, so it must not be used
// after that list is rebuilt.
const fx::EffectParameterDescriptor& EffectPageValues::descriptor(EffectParameter key) const {
    const auto found = std::ranges::find_if(descriptors, [&](const auto& d) { return d.parameter == key; });
    // Asking for a key that the kind's list lacks is a programming error, reported with the page's
    // control name. The check stands before the dereference of what could be the end iterator.
    check(found != descriptors.end(), control);
    return *found;
}

namespace {

constexpr std::string_view kRoomControl = "acoustic room control";
constexpr std::string_view kPhaserControl = "stereo phaser control";
constexpr std::string_view kRotaryControl = "rotary control";
constexpr std::string_view kPatternControl = "pattern control";
constexpr std::string_view kResonanceControl = "multiband control";
constexpr std::string_view kMultibandControl = "multiband control";
constexpr std::string_view kExpanderControl = "expander control";

// Relies on the enumerators from TapATime on being consecutive, three to a tap, in the order time,
// level, pan. Tap 2, part 1 is TapATime + 7, the third tap's level. Reordering or inserting
// enumerators there would silently point rows and plots at other parameters.
EffectParameter tap_key(std::size_t tap, std::size_t part) noexcept {
    return static_cast<EffectParameter>(static_cast<std::size_t>(P::TapATime) + 3 * tap + part);
}

// An in-range value as an index: saturating, NaN and negatives 0.
std::size_t index_of(double value) noexcept {
    // Written as "not greater" so that NaN, which fails the comparison, also ends up at 0.
    if (!(value > 0.0)) return 0;
    // Converting a double that does not fit the integer type is undefined, so large values and
    // infinity stop here before the cast.
    if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    // The cast drops the fraction: 2.9 becomes 2.
    return static_cast<std::size_t>(value);
}

// The kind's list at `rate`, built again only when the kind or the rate
// changed; none when refused.
const std::vector<fx::EffectParameterDescriptor>* kept_descriptors(EffectDescriptorMemo& memo,
                                                                   const fx::EffectKind& kind, float rate) {
    // The rates are compared by their bits, so a NaN rate equals itself and does not force a
    // rebuild on each call. The memo holds one list, so alternating between two kinds or rates
    // with the same memo rebuilds it each time.
    if (!memo.kind || !(*memo.kind == kind) ||
        std::bit_cast<std::uint32_t>(memo.rate) != std::bit_cast<std::uint32_t>(rate)) {
        auto descriptors = fx::effect_parameter_descriptors_at_rate(kind, rate);
        memo.kind = kind;
        memo.rate = rate;
        // A refusal is remembered like a result, so a refused kind is not asked for again until
        // the kind or the rate changes.
        memo.refused = !descriptors;
        // Cleared before the result is looked at, so that a refusal leaves no rows of the previous
        // kind behind.
        memo.list.clear();
        if (descriptors) memo.list = std::move(descriptors).value();
    }
    // The pointer leads into the memo. A later call with another kind or rate replaces the list's
    // contents, so callers use it within the current draw and do not keep it.
    return memo.refused ? nullptr : &memo.list;
}

// What every page starts from: the rate, the kind's list at it and the node.
struct PageFrame {
    float rate = 48000.0f;
    // Not owned: points into the descriptor memo in args.state.
    const std::vector<fx::EffectParameterDescriptor>* descriptors = nullptr;
    // Not owned: either the node inside the design or the one in the page's arguments.
    const fx::EffectNodeSpec* node = nullptr;
};

// Returns nothing when the descriptors are refused, and the pages that call this then draw
// nothing. A frame that is returned has both pointers set, so callers dereference them without a
// test.
std::optional<PageFrame> page_frame(const EffectPageArgs& args) {
    PageFrame frame;
    frame.rate = drive_page_rate(args.sample_rate);
    frame.descriptors = kept_descriptors(args.state.descriptors, args.node.kind, frame.rate);
    if (frame.descriptors == nullptr) return std::nullopt;
    // The design's own node wins over the one passed in; the passed node serves when the design
    // has none with that id.
    const fx::EffectNodeSpec* found = args.design.find(args.node.id);
    frame.node = found ? found : &args.node;
    return frame;
}

// A segmented control over the full width; true when the choice changed,
// which ends the active gesture.
bool section_selector(gui::Ui& ui, const EffectPageArgs& args, std::string_view salt, std::string_view element,
                      std::size_t& chosen, std::span<const std::string_view> names) {
    const Catalog catalog = app_catalog(ui.ctx());
    // Eight segments are enough for the longest list used here, the eight tap letters. Names past
    // the eighth would be dropped by the min below.
    std::array<ulvar::kit::Segment, 8> segments{};
    const std::size_t n = std::min(names.size(), segments.size());
    for (std::size_t i = 0; i < n; ++i) segments[i].label = catalog.lookup(names[i]);
    // A copy is limited to the names on offer, so a stored 9 with four names shows the fourth.
    // `names` must not be empty, or n - 1 would wrap around.
    std::size_t index = std::min(chosen, n - 1);
    const gui::Response r =
        ulvar::kit::segmented_control(ui, {.width = ui.available_width(), .id_salt = gui::salt(salt, args.node.id)},
                                      index, std::span(segments.data(), n));
    args.output.elements.record(element, r);
    // Compared with the stored choice, not the limited one. An out-of-range choice therefore
    // counts as changed: a stored 9 with four names is written back as 3 and the function returns
    // true, even without a click.
    if (index == chosen) return false;
    chosen = index;
    // The row being dragged may not be drawn in the new section, so its gesture is closed now.
    args.state.finish_gesture(args.output.actions);
    return true;
}

// One row, disabled with its hint as the hover when `hint` is not empty.
// `effect_element_name` in a buffer kept for the thread, valid until the
// next call: steady frames name their rows without allocating.
std::string_view kept_element_id(std::string_view prefix, std::uint32_t node, EffectParameter key) {
    thread_local std::string id;
    return effect_element_name(id, prefix, node, key);
}

// Draws one parameter through effect_parameter_row. The hint doubles as the switch: an empty one
// leaves the row enabled, any other disables it and becomes the hover text. An empty `label` keeps
// the descriptor's own.
void page_row(gui::Ui& ui, const EffectPageArgs& args, const PageFrame& frame, const EffectPageValues& values,
              EffectParameter key, std::string_view hint, std::string_view label = {}) {
    // A copy, so that the label override below does not change the list kept in the memo for later
    // draws.
    fx::EffectParameterDescriptor shown = values.descriptor(key);
    if (!label.empty()) shown.label = label;
    const bool enabled = hint.empty();
    // The closure returns the rectangle the row took up, over which the hint's hover area is laid.
    const gui::Rect used = ui.add_enabled_ui(enabled, [&](gui::Ui& inner) {
        effect_parameter_row(inner, args.design, args.state, *frame.node, shown, args.output, frame.rate,
                             args.editable);
        return inner.min_rect();
    });
    if (!enabled) {
        // The view points into the shared thread buffer. Both uses below come before the next
        // kept_element_id call, which would overwrite it.
        const std::string_view element = kept_element_id("effect-hint:", frame.node->id, key);
        gui::Response r = ui.interact(used, gui::id_of(element), gui::Sense::hover());
        gui::on_hover_text(ui, r, app_catalog(ui.ctx()).lookup(hint));
        args.output.elements.record(element, r);
    }
}

// Rows move closer together, 1 instead of 3, when less than 340 is available.
float row_spacing(const gui::Ui& ui) noexcept { return ui.available_width() < 340.0f ? 1.0f : 3.0f; }

// The section's rows, each with its hint (read before the first row draws).
void section_rows(gui::Ui& ui, const EffectPageArgs& args, const PageFrame& frame, const EffectPageValues& values,
                  std::span<const EffectParameter> rows, std::span<const std::string_view> hints) {
    // Rows and hints are matched by index, so `hints` must be at least as long as `rows`. Callers
    // pass a fixed array that may be longer, and its surplus entries are not read.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        page_row(ui, args, frame, values, rows[i], hints[i]);
        ui.add_space(row_spacing(ui));
    }
}

// Allocates a plot's rectangle with its description as hover; `sense` for a clickable one.
gui::Response plot_area(gui::Ui& ui, const EffectPageArgs& args, std::string_view element, float height,
                        std::string_view description, gui::Sense sense = gui::Sense::hover()) {
    // The width is held at zero or more, so a layout with no room left does not ask for a negative
    // size.
    gui::Response r = ui.allocate_exact_size({std::max(ui.available_width(), 0.0f), height}, sense);
    gui::on_hover_text(ui, r, app_catalog(ui.ctx()).lookup(description));
    // The id mixes in the node id, so the same plot on two nodes gets separate ids.
    args.output.elements.record_rect(element, gui::id_of(element, args.node.id), r.rect);
    return r;
}

}  // namespace

PatternTap pattern_tap_values(const std::vector<fx::EffectParameterDescriptor>& descriptors,
                              const fx::EffectNodeSpec& node, std::size_t tap) {
    const EffectPageValues values{descriptors, node, kPatternControl};
    // The order of the three parts matches the fields time, level and pan. Tap 1 reads TapATime +
    // 3, + 4 and + 5.
    return {values(tap_key(tap, 0)), values(tap_key(tap, 1)), values(tap_key(tap, 2))};
}

// ---- Hints ----

std::string_view room_row_hint(const EffectPageValues& v, EffectParameter key) {
    // Returns the reason why a row has no audible effect now, or an empty text when it has one.
    // The comparisons are exact on purpose of the range's ends: a LateMix of 0.01 already leaves
    // the tail rows enabled, and only 0 disables them.
    switch (key) {
        case P::Width:
        case P::ModDepthMs:
        case P::Diffusion: return v(P::LateMix) == 0.0 ? "Bring in some late reverb to hear this control." : "";
        case P::LfoRateHz:
            // The rate matters only when there is both a tail and some depth to modulate it, so
            // either being zero disables the row.
            return v(P::LateMix) == 0.0 || v(P::ModDepthMs) == 0.0 ? "Add tail and modulation depth to hear modulation."
                                                                   : "";
        case P::EarlyWidth: return v(P::LateMix) == 1.0 ? "Bring in early reflections to hear their width." : "";
        case P::DuckReleaseMs: return v(P::DuckDb) == 0.0 ? "Increase ducking depth to set recovery." : "";
        default: return "";
    }
}

// Hints for the phaser rows. The sweep can come from the LFO or from the envelope, so several rows
// depend on two values at once.
std::string_view phaser_row_hint(const EffectPageValues& v, EffectParameter key) {
    constexpr std::string_view kNoLfo = "Increase depth and leave some LFO in the sweep.";
    const auto no_lfo = [&] {
        // A NaN never disables: both comparisons fail on it.
        const double depth = v(P::Depth);
        // The blend is signed and its size counts: -1 and 1 both leave nothing to the LFO, while
        // -0.6 still leaves some.
        const double envelope = std::abs(v(P::PhaserEnvelope));
        return depth <= 0.0 || envelope >= 1.0;
    };
    switch (key) {
        case P::DampingHz: return v(P::Feedback) == 0.0 ? "Add regeneration to hear feedback damping." : "";
        case P::ReleaseMs:
            return v(P::Depth) == 0.0 || v(P::PhaserEnvelope) == 0.0
                       ? "Envelope release takes effect with depth and envelope blend."
                       : "";
        case P::LfoRateHz:
            // Tested before the LFO check, so with CycleBeats at 4 and no depth the hint names the
            // tempo, not the depth.
            if (v(P::CycleBeats) > 0.0) return "Tempo sets the sweep rate.";
            return no_lfo() ? kNoLfo : "";
        case P::StereoPhase:
        case P::WaveShape:
        // CycleBeats is not disabled by its own value; otherwise a tempo-driven sweep could not be
        // switched back to a free rate from its row.
        case P::CycleBeats: return no_lfo() ? kNoLfo : "";
        default: return "";
    }
}

std::string_view pattern_row_hint(const EffectPageValues& v, EffectParameter key) {
    // Hints for the pattern delay rows. Division index 0 is Free time, the one setting in which
    // the base time in milliseconds can be edited.
    switch (key) {
        case P::BaseDelayMs:
            return index_of(v(P::PatternDivision)) != 0 ? "Choose Free time to edit the base time in milliseconds."
                                                        : "";
        case P::PatternFeedbackTap:
        case P::Crossfeed:
        case P::PatternFeedbackLowHz:
        // These four rows shape the feedback path alone, so they go quiet together when feedback
        // is zero.
        case P::DampingHz: return v(P::Feedback) == 0.0 ? "Increase feedback to hear the feedback path." : "";
        case P::DuckReleaseMs: return v(P::DuckDb) == 0.0 ? "Increase ducking depth to set recovery." : "";
        default: return "";
    }
}

// ---- Pages ----

void room_effect_page(gui::Ui& ui, const EffectPageArgs& args) {
    const std::optional<PageFrame> frame = page_frame(args);
    if (!frame) return;
    const EffectPageValues values{*frame->descriptors, *frame->node, kRoomControl};
    // The order here must match `sections` below and the test for section 2, which adds the decay
    // plot.
    constexpr std::string_view kSections[] = {"Space", "Tail", "Decay", "Wet"};
    // Runs before room_section is read, so a click shows the new section's rows in the same draw.
    section_selector(ui, args, "room-page", "effect-room-pages", args.state.room_section, kSections);
    static constexpr P kSpace[] = {P::PredelayMs, P::RoomSize, P::EarlyWidth, P::LateMix, P::Diffusion};
    static constexpr P kTail[] = {P::Width, P::LfoRateHz, P::ModDepthMs};
    static constexpr P kDecay[] = {P::DecaySeconds, P::LowDecayRatio, P::LowCrossoverHz, P::HighDecayRatio,
                                   P::HighCrossoverHz};
    static constexpr P kWet[] = {P::Mix, P::LowCutHz, P::HighCutHz, P::DuckDb, P::DuckReleaseMs};
    const std::span<const P> sections[] = {kSpace, kTail, kDecay, kWet};
    // Hints are read before any row draws, from the values the page started with.
    const std::span<const P> rows = sections[std::min<std::size_t>(args.state.room_section, 3)];
    // Five is the length of the longest section list on this page. A sixth row in a section needs
    // a larger array, or the loop below would write past its end.
    std::array<std::string_view, 5> hints{};
    for (std::size_t i = 0; i < rows.size(); ++i) hints[i] = room_row_hint(values, rows[i]);
    if (args.state.room_section == 2) {
        const gui::Response r = plot_area(ui, args, "effect-room-decay", 60.0f, "Low, middle and high decay targets");
        const Catalog catalog = app_catalog(ui.ctx());
        const double mid = values(P::DecaySeconds), low = values(P::LowDecayRatio), high = values(P::HighDecayRatio);
        // The three values passed beside the rectangle are the memo's key for the plot. Whatever
        // number the closure draws from belongs in that key too, or a change could leave an old
        // plot on screen.
        paint_plot(ui, r.rect, args.state.room_plot.get(r.rect, {mid, low, high}, &catalog, [&] {
            return room_decay_plot(catalog, r.rect, mid, low, high);
        }));
    }
    section_rows(ui, args, *frame, values, rows, hints);
}

// Same course as the room page: choose a section, gather the hints, draw the plot where it
// applies, then the rows.
void phaser_effect_page(gui::Ui& ui, const EffectPageArgs& args) {
    const std::optional<PageFrame> frame = page_frame(args);
    if (!frame) return;
    const EffectPageValues values{*frame->descriptors, *frame->node, kPhaserControl};
    constexpr std::string_view kSections[] = {"Sweep", "Filter", "Touch", "Return"};
    section_selector(ui, args, "phaser-page", "effect-phaser-pages", args.state.phaser_section, kSections);
    static constexpr P kSweep[] = {P::LfoRateHz, P::Depth, P::Frequency, P::WaveShape, P::CycleBeats};
    static constexpr P kFilter[] = {P::PhaserStages, P::PhaserSpread, P::StereoPhase, P::PhaserStereoOffset};
    static constexpr P kTouch[] = {P::PhaserEnvelope, P::ReleaseMs};
    static constexpr P kReturn[] = {P::Feedback, P::Mix, P::DampingHz, P::LowCutHz, P::GainDb};
    const std::span<const P> sections[] = {kSweep, kFilter, kTouch, kReturn};
    const std::size_t section = std::min<std::size_t>(args.state.phaser_section, 3);
    const std::span<const P> rows = sections[section];
    // Sized for the longest lists, Sweep and Return with five rows each.
    std::array<std::string_view, 5> hints{};
    for (std::size_t i = 0; i < rows.size(); ++i) hints[i] = phaser_row_hint(values, rows[i]);
    // The range plot goes with Sweep and Filter because its inputs are edited there: Frequency and
    // Depth in the first, PhaserStereoOffset in the second.
    if (section <= 1) {
        auto range =
            fx::phaser_sweep_range(frame->rate, values(P::Frequency), values(P::Depth), values(P::PhaserStereoOffset));
        // The inputs were already limited to their descriptors' ranges, so a refusal here means a
        // broken assumption, not a user's mistake.
        check(range.has_value(), "validated sweep range");
        const gui::Response r =
            plot_area(ui, args, "effect-phaser-range", 52.0f, "Sweep center range for left and right");
        const Catalog catalog = app_catalog(ui.ctx());
        // Slot 0 holds the rate and the range follows from slot 1. The rate is in the key because
        // the closure draws with it as well.
        PlotMemo::Inputs key{static_cast<double>(frame->rate)};
        std::copy(range->begin(), range->end(), key.begin() + 1);
        paint_plot(ui, r.rect, args.state.phaser_plot.get(r.rect, key, &catalog, [&] {
            return phaser_range_plot(catalog, r.rect, frame->rate, *range);
        }));
    }
    section_rows(ui, args, *frame, values, rows, hints);
}

// The speed switch sits above the section selector and shows in all four sections, so RotaryMode
// is in none of the row lists.
void rotary_effect_page(gui::Ui& ui, const EffectPageArgs& args) {
    const std::optional<PageFrame> frame = page_frame(args);
    if (!frame) return;
    const EffectPageValues values{*frame->descriptors, *frame->node, kRotaryControl};
    const Catalog catalog = app_catalog(ui.ctx());
    const std::uint32_t id = frame->node->id;

    const std::size_t mode = index_of(values(P::RotaryMode));
    constexpr std::string_view kSpeeds[] = {"Slow", "Fast", "Brake"};
    ulvar::kit::Segment speeds[3];
    for (std::size_t i = 0; i < 3; ++i) speeds[i].label = catalog.lookup(kSpeeds[i]);
    std::size_t picked = std::min<std::size_t>(mode, 2);
    // Remembers what the control was given. Comparing with this and not with the stored mode means
    // that an out-of-range mode, say 5 shown as Brake, does not send an edit by itself.
    const std::size_t shown = picked;
    const gui::Response r = ulvar::kit::segmented_control(
        ui, {.width = ui.available_width(), .id_salt = gui::salt("rotary-speed", id)}, picked, speeds);
    args.output.elements.record(kept_element_id("effect-param:", id, P::RotaryMode), r);
    // The control is still drawn when editing is off or the design is locked; a pick is then
    // dropped.
    if (picked != shown && args.editable && !args.design.locked) {
        const auto key = static_cast<std::uint8_t>(P::RotaryMode);
        // One click is a complete gesture: start it on this parameter, send the value, finish it.
        // The order matters, since the value has to fall between the two ends.
        args.state.switch_gesture(args.output.actions, GestureTarget::effect_parameter(id, key));
        args.output.actions.emplace_back(
            panel_actions::LiveValue{{ControlValue::kEffectParameter, static_cast<double>(picked), id, key}});
        args.state.finish_gesture(args.output.actions);
    }

    constexpr std::string_view kSections[] = {"Cabinet", "Mics", "Horn", "Drum"};
    section_selector(ui, args, "rotary-page", "effect-rotary-pages", args.state.rotary_section, kSections);
    static constexpr P kCabinet[] = {P::RotorBalance,   P::RotaryDoppler, P::Mix,
                                     P::LowCrossoverHz, P::HighCutHz,     P::GainDb};
    static constexpr P kMics[] = {P::MicDistanceM, P::MicAngleDegrees, P::RotaryDirectivity};
    static constexpr P kHorn[] = {P::HornSlowHz, P::HornFastHz, P::HornAccelerationMs, P::HornDecelerationMs};
    static constexpr P kDrum[] = {P::DrumSlowHz, P::DrumFastHz, P::DrumAccelerationMs, P::DrumDecelerationMs};
    const std::span<const P> sections[] = {kCabinet, kMics, kHorn, kDrum};
    const std::size_t section = std::min<std::size_t>(args.state.rotary_section, 3);
    if (section == 1) {
        const fx::EffectParameterDescriptor& distance = values.descriptor(P::MicDistanceM);
        const double span = distance.maximum - distance.minimum;
        // Maps the distance to 0 to 1 over the descriptor's range: with a range of 1 to 3, a
        // distance of 2 gives 0.5. A range without width gives 0 instead of a division by zero.
        const double d = span > 0.0 ? (values(P::MicDistanceM) - distance.minimum) / span : 0.0;
        const gui::Response plot =
            plot_area(ui, args, "effect-rotary-mics", 68.0f, "Microphone placement around the cabinet");
        const double angle = values(P::MicAngleDegrees);
        // No catalogue is passed because this plot draws no translated text.
        paint_plot(ui, plot.rect, args.state.rotary_plot.get(plot.rect, {angle, d}, nullptr, [&] {
            return rotary_mics_plot(plot.rect, angle, d);
        }));
    }
    for (const P key : sections[section]) {
        // No hints on this page, so these rows are not disabled by other values.
        page_row(ui, args, *frame, values, key, {});
        ui.add_space(row_spacing(ui));
    }
}

void pattern_effect_page(gui::Ui& ui, const EffectPageArgs& args) {
    const std::optional<PageFrame> frame = page_frame(args);
    if (!frame) return;
    const EffectPageValues values{*frame->descriptors, *frame->node, kPatternControl};
    constexpr std::string_view kSections[] = {"Taps", "Timing", "Feedback", "Wet"};
    section_selector(ui, args, "pattern-page", "effect-pattern-pages", args.state.pattern_section, kSections);
    const std::size_t section = std::min<std::size_t>(args.state.pattern_section, 3);
    // There are eight taps. The index is limited before it feeds tap_key, where a larger one would
    // reach parameters beyond the taps.
    args.state.pattern_tap = std::min<std::size_t>(args.state.pattern_tap, 7);

    static constexpr P kTiming[] = {P::PatternDivision, P::BaseDelayMs};
    static constexpr P kFeedback[] = {P::Feedback, P::PatternFeedbackTap, P::Crossfeed, P::PatternFeedbackLowHz,
                                      P::DampingHz};
    static constexpr P kWet[] = {P::Mix, P::GainDb, P::Width, P::LowCutHz, P::HighCutHz, P::DuckDb, P::DuckReleaseMs};
    // Stays empty for section 0, which draws its tap rows separately and returns before
    // section_rows.
    std::span<const P> rows;
    if (section == 1) rows = kTiming;
    if (section == 2) rows = kFeedback;
    if (section == 3) rows = kWet;
    // Seven entries, for the Wet section's seven rows.
    std::array<std::string_view, 7> hints{};
    for (std::size_t i = 0; i < rows.size(); ++i) hints[i] = pattern_row_hint(values, rows[i]);

    if (section <= 1) {
        PatternPlotInput input;
        for (std::size_t t = 0; t < 8; ++t) input.taps[t] = pattern_tap_values(*frame->descriptors, *frame->node, t);
        input.selected = args.state.pattern_tap;
        // Without feedback no tap is marked, and the optional stays empty.
        if (values(P::Feedback) > 0.0)
            input.feedback_tap = std::min<std::size_t>(index_of(values(P::PatternFeedbackTap)), 7);
        input.division = std::min<std::size_t>(index_of(values(P::PatternDivision)), 7);
        input.base_ms = values(P::BaseDelayMs);
        const gui::Response r = plot_area(ui, args, "effect-pattern-plot", 84.0f, "Tap timing and stereo placement",
                                          gui::Sense::click_only());
        if (r.clicked() && r.interact_pos) {
            // The click's horizontal position picks a tap, if one is there. Clicking the tap
            // already selected does nothing and leaves the gesture running.
            if (const auto tap = pattern_tap_at(r.rect, input, r.interact_pos->x); tap && *tap != input.selected) {
                args.state.pattern_tap = *tap;
                // The local input is updated along with the state, before the key is built, so the
                // plot shows the new tap in this same draw.
                input.selected = *tap;
                args.state.finish_gesture(args.output.actions);
            }
        }
        const Catalog catalog = app_catalog(ui.ctx());
        PlotMemo::Inputs key{};
        // Slots 0 to 23 hold the taps, three each, so tap 2's pan is key[8]. The single values
        // start at slot 24, and another tap field would shift them all.
        for (std::size_t t = 0; t < 8; ++t) {
            key[3 * t] = input.taps[t].time;
            key[3 * t + 1] = input.taps[t].level;
            key[3 * t + 2] = input.taps[t].pan;
        }
        key[24] = static_cast<double>(input.selected);
        // -1 stands for no feedback tap, which keeps it apart from tap 0.
        key[25] = input.feedback_tap ? static_cast<double>(*input.feedback_tap) : -1.0;
        key[26] = static_cast<double>(input.division);
        key[27] = input.base_ms;
        paint_plot(ui, r.rect, args.state.pattern_plot.get(r.rect, key, &catalog, [&] {
            return pattern_plot(catalog, r.rect, input);
        }));
    }
    if (section == 0) {
        constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
        // A second way to choose the tap, on the same state as a click in the plot. It runs after
        // the plot was painted, so a letter chosen here reaches the plot on the next draw, while
        // the rows below follow at once.
        section_selector(ui, args, "pattern-selection", "effect-pattern-taps", args.state.pattern_tap, kLetters);
        // The labels are the same for each tap, as the letters above already say which one is
        // being edited. Their order follows tap_key's parts.
        constexpr std::string_view kTapLabels[] = {"Time factor", "Tap level", "Tap pan"};
        for (std::size_t part = 0; part < 3; ++part) {
            page_row(ui, args, *frame, values, tap_key(args.state.pattern_tap, part), {}, kTapLabels[part]);
            ui.add_space(row_spacing(ui));
        }
        return;
    }
    section_rows(ui, args, *frame, values, rows, hints);
}

void resonance_effect_page(gui::Ui& ui, const EffectPageArgs& args) {
    const std::optional<PageFrame> frame = page_frame(args);
    if (!frame) return;
    const EffectPageValues values{*frame->descriptors, *frame->node, kResonanceControl};
    constexpr std::string_view kSections[] = {"Detection", "Reduction", "Output"};
    section_selector(ui, args, "resonance-page", "effect-resonance-pages", args.state.resonance_section, kSections);
    const Catalog catalog = app_catalog(ui.ctx());
    // The strip and its hover text use this clamped pair, while the rows below show the two stored
    // frequencies.
    const fx::FrequencyPair band =
        fx::resonance_band_clamp(frame->rate, values(P::ResonanceLowHz), values(P::ResonanceHighHz));
    // Allocated here and not through plot_area, because the hover text is built from the current
    // band and is not a fixed phrase.
    gui::Response strip = ui.allocate_exact_size({std::max(ui.available_width(), 0.0f), 36.0f}, gui::Sense::hover());
    // The hover's text only while it shows: a settled frame formats nothing.
    if (strip.hovered) gui::on_hover_text(ui, strip, resonance_range_text(catalog, band.low, band.high));
    args.output.elements.record_rect("effect-resonance-range",
                                     gui::id_of(std::string_view("effect-resonance-range"), args.node.id), strip.rect);
    const bool difference = values(P::ResonanceDifference) == 1.0;
    // The difference flag changes the drawing, so it joins the key as 1 or 0.
    paint_plot(ui, strip.rect,
               args.state.resonance_plot.get(
                   strip.rect, {frame->rate, band.low, band.high, difference ? 1.0 : 0.0}, &catalog, [&] {
                       return resonance_range_plot(catalog, strip.rect, frame->rate, band.low, band.high, difference);
                   }));
    // Pairs a key with an optional label; an empty one keeps the descriptor's. Here attack and
    // release are the two that are renamed.
    struct Row {
        P key;
        std::string_view label;
    };
    static constexpr Row kDetection[] = {
        {P::ResonanceLowHz, {}}, {P::ResonanceHighHz, {}}, {P::ResonanceProminenceDb, {}}, {P::ThresholdDb, {}}};
    static constexpr Row kReduction[] = {{P::RangeDb, {}},
                                         {P::Q, {}},
                                         {P::ResonancePersistenceMs, {}},
                                         {P::AttackMs, "Attack time"},
                                         {P::ReleaseMs, "Release time"}};
    static constexpr Row kOutput[] = {{P::Mix, {}}, {P::ResonanceDifference, {}}};
    const std::span<const Row> sections[] = {kDetection, kReduction, kOutput};
    for (const Row& row : sections[std::min<std::size_t>(args.state.resonance_section, 2)]) {
        page_row(ui, args, *frame, values, row.key, {}, row.label);
        ui.add_space(row_spacing(ui));
    }
}

// Gives the index of the expander section a parameter is shown in, in the order of that page's
// names: Curve, Timing, Sidechain.
std::size_t expander_section_of(EffectParameter key) noexcept {
    switch (key) {
        case P::AttackMs:
        case P::HoldMs:
        case P::ReleaseMs: return 1;
        case P::PeakReleaseMs:
        case P::RmsBlend:
        case P::DetectorMs:
        case P::LowCutHz:
        case P::HighCutHz:
        case P::StereoLink:
        case P::ListenKey: return 2;
        // Keys not named above go to the Curve section, so a newly added parameter still appears
        // somewhere.
        default: return 0;
    }
}

// Gives 1 to 3 for a key inside a band's run of enumerators and 0, the overview, for the rest. It
// relies on each run being unbroken from its threshold to its detector time: an enumerator
// inserted in between joins that band.
std::size_t multiband_section_of(EffectParameter key) noexcept {
    const auto k = static_cast<std::size_t>(key);
    const auto first = [](P p) { return static_cast<std::size_t>(p); };
    const std::pair<P, P> bands[] = {{P::LowThresholdDb, P::LowDetectorMs},
                                     {P::MidThresholdDb, P::MidDetectorMs},
                                     {P::HighThresholdDb, P::HighDetectorMs}};
    for (std::size_t b = 0; b < 3; ++b) {
        // Both ends belong to the band. One is added because section 0 is the overview, so the mid
        // band, b = 1, is section 2.
        if (k >= first(bands[b].first) && k <= first(bands[b].second)) return b + 1;
    }
    return 0;
}

namespace {

// The rows of the descriptors in `section`, in catalogue order.
template <class SectionOf>
void rows_of_section(gui::Ui& ui, const EffectPageArgs& args, const PageFrame& frame, const EffectPageValues& values,
                     std::size_t section, SectionOf section_of) {
    // Goes through the kind's own list, so the page needs no row table, and a parameter the kind
    // lacks is not asked for.
    for (const fx::EffectParameterDescriptor& d : *frame.descriptors) {
        if (section_of(d.parameter) != section) continue;
        page_row(ui, args, frame, values, d.parameter, {});
        ui.add_space(row_spacing(ui));
    }
}

constexpr gui::Color32 kPageAccent = gui::Color32::rgb(0x38, 0xbd, 0xf8);

constexpr std::string_view kLookaheadHover =
    "Delays the program so the gate can open before a transient. Hosts can compensate this delay.";

// The lookahead belongs to the node's kind and is not a parameter, so it has no descriptor row. A
// change replaces the whole node through an edit action.
void expander_lookahead_row(gui::Ui& ui, const EffectPageArgs& args, const PageFrame& frame) {
    const Catalog catalog = app_catalog(ui.ctx());
    const fx::EffectNodeSpec& node = *frame.node;
    const auto current = static_cast<std::size_t>(node.kind.lookahead());
    // In place: the texts are short, so a frame of the row allocates nothing.
    std::array<std::string, kExpanderLookaheadSamples.size()> names;
    std::array<std::string, kExpanderLookaheadSamples.size()> texts;
    for (std::size_t i = 0; i < kExpanderLookaheadSamples.size(); ++i) {
        names[i] = fmt::format("{}", kExpanderLookaheadSamples[i]);
        // The text depends on the rate as well as the choice, so it is built anew for each draw.
        texts[i] = expander_lookahead_text(catalog, i, frame.rate);
    }
    const std::string closed = expander_lookahead_text(catalog, current, frame.rate);
    ui.add_enabled_ui(args.editable && !args.design.locked, [&](gui::Ui& inner) {
        inner.horizontal([&](gui::Ui& row) {
            gui::label(row, catalog.lookup("Lookahead"));
            const std::optional<std::size_t> picked = named_choice_box(
                row, catalog, "effect-expander-lookahead", closed, current, names, texts, args.output, 104.0f,
                gui::id_of(std::string_view("effect-expander-lookahead"), node.id), catalog.lookup(kLookaheadHover));
            // Leaves just this closure; the rest of the page is still drawn.
            if (!picked) return;
            // Closes any running gesture first, so its end stands before the node replacement in
            // the action list.
            args.state.finish_gesture(args.output.actions);
            push_effect_edit_action(args.design.design, args.output.actions, "Expander lookahead",
                                    {sound_design::effect_edits::ReplaceNode{with_structural_kind(
                                        node, fx::EffectKind::expander(static_cast<fx::ExpanderLookahead>(*picked)))}});
        });
        return inner.min_rect();
    });
}

}  // namespace

void expander_effect_page(gui::Ui& ui, const EffectPageArgs& args) {
    const std::optional<PageFrame> frame = page_frame(args);
    if (!frame) return;
    const EffectPageValues values{*frame->descriptors, *frame->node, kExpanderControl};
    if (ui.available_width() < 340.0f) ui.set_item_spacing({4.0f, 4.0f});
    constexpr std::string_view kSections[] = {"Curve", "Timing", "Sidechain"};
    section_selector(ui, args, "expander-page", "effect-expander-pages", args.state.expander_section, kSections);
    const std::size_t section = std::min<std::size_t>(args.state.expander_section, 2);
    const Catalog catalog = app_catalog(ui.ctx());
    // The switch is stored as a number, so half or more counts as on. The notice stands outside
    // the sections to stay visible while listening to the key in any of them.
    if (values(P::ListenKey) >= 0.5) gui::label(ui, catalog.lookup("Sidechain audible"), {.color = kPageAccent});
    if (section == 0) {
        const float height = ui.available_width() < 340.0f ? 55.0f : 101.0f;
        const gui::Response r =
            plot_area(ui, args, "effect-expander-curve", height,
                      "Target attenuation before timing and mix. Input is the filtered detector level.");
        const ExpanderCurveInput input{values(P::ThresholdDb), values(P::Ratio), values(P::KneeDb), values(P::RangeDb),
                                       values(P::HysteresisDb)};
        // The key lists the same five values that the curve is drawn from; a field added to the
        // input has to be added here too.
        paint_plot(ui, r.rect,
                   args.state.expander_plot.get(
                       r.rect, {input.threshold_db, input.ratio, input.knee_db, input.range_db, input.hysteresis_db},
                       &catalog, [&] { return expander_curve_plot(catalog, r.rect, input); }));
    }
    // Drawn by hand above the Timing rows, since rows_of_section covers descriptors alone.
    if (section == 1) expander_lookahead_row(ui, args, *frame);
    rows_of_section(ui, args, *frame, values, section, expander_section_of);
}

// Does the work of page_frame itself because it carries on when the descriptors are refused, where
// the other pages stop.
void dynamic_eq_page(gui::Ui& ui, const EffectPageArgs& args) {
    const Catalog catalog = app_catalog(ui.ctx());
    const float rate = drive_page_rate(args.sample_rate);
    // Refused descriptors leave an empty list: the plot then shows zero values.
    static const std::vector<fx::EffectParameterDescriptor> kNone;
    const std::vector<fx::EffectParameterDescriptor>* kept =
        kept_descriptors(args.state.descriptors, args.node.kind, rate);
    const std::vector<fx::EffectParameterDescriptor>& descriptors = kept ? *kept : kNone;
    const fx::EffectNodeSpec* found = args.design.find(args.node.id);
    const fx::EffectNodeSpec& node = found ? *found : args.node;
    // A missing descriptor gives 0 here, unlike EffectPageValues, whose descriptor lookup treats
    // it as an error. That lets the page draw from the empty list.
    const auto value_or_zero = [&](EffectParameter key) {
        const auto d = std::ranges::find_if(descriptors, [&](const auto& e) { return e.parameter == key; });
        return d == descriptors.end() ? 0.0 : effect_value_in_range(node, *d);
    };
    const EqResponseInput input{value_or_zero(P::Frequency), value_or_zero(P::Q), value_or_zero(P::GainDb),
                                value_or_zero(P::RangeDb)};
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, catalog.lookup("Static response"), {.text_style = gui::TextStyle::Small});
        gui::label(row, catalog.lookup("Full dynamic range"),
                   {.text_style = gui::TextStyle::Small, .color = gui::Color32::rgb(0xc0, 0x84, 0xfc)});
        if (value_or_zero(P::ListenKey) >= 0.5) {
            gui::label(row, catalog.lookup("Sidechain audible"),
                       {.text_style = gui::TextStyle::Small, .color = kPageAccent});
        }
    });
    const gui::Response r = plot_area(ui, args, "effect-eq-response", 104.0f,
                                      "The shaded area shows how far the bell can move when triggered.");
    paint_plot(ui, r.rect,
               args.state.equalizer_plot.get(r.rect, {rate, input.frequency_hz, input.q, input.gain_db, input.range_db},
                                             nullptr, [&] { return eq_response_plot(r.rect, rate, input); }));
    ui.add_space(4.0f);
    constexpr std::string_view kSections[] = {"Bell filter", "Dynamics", "Detector"};
    section_selector(ui, args, "eq-page", "effect-eq-pages", args.state.equalizer_section, kSections);
    args.state.equalizer_section = std::min<std::size_t>(args.state.equalizer_section, 2);
}

void multiband_effect_page(gui::Ui& ui, const EffectPageArgs& args) {
    const std::optional<PageFrame> frame = page_frame(args);
    if (!frame) return;
    const EffectPageValues values{*frame->descriptors, *frame->node, kMultibandControl};
    const Catalog catalog = app_catalog(ui.ctx());
    const double low = values(P::LowCrossoverHz);
    const double high = values(P::HighCrossoverHz);
    const bool compact = ui.available_width() < 340.0f;
    if (compact) ui.set_item_spacing({4.0f, 4.0f});
    // An empty text means that no band is soloed, and then no chip is drawn.
    if (const std::string solo = multiband_solo_text(catalog, values(P::ListenBand)); !solo.empty()) {
        const gui::Response chip = gui::label(ui, solo, {.color = kPageAccent});
        // This name is formatted on the spot and nothing else keeps it, hence record_owned and not
        // record.
        args.output.elements.record_owned(fmt::format("effect-multiband-solo:{}", args.node.id), chip);
    }
    constexpr std::string_view kSections[] = {"Overview", "Low band", "Mid band", "High band"};
    section_selector(ui, args, "multiband-page", "effect-multiband-pages", args.state.multiband_section, kSections);
    const std::size_t section = std::min<std::size_t>(args.state.multiband_section, 3);
    if (!compact) ui.add_space(2.0f);
    // Narrow layouts use 54 for each section. Otherwise the overview gets 95 and a band page 68,
    // which leaves more room for its rows.
    const float height = compact ? 54.0f : (section == 0 ? 95.0f : 68.0f);
    constexpr std::string_view kCaption = "Crossover response before compression. The bands sum at unity gain.";
    // The overview passes false and 0; a band page passes true and its number, 1 to 3, the same
    // numbering that multiband_section_of returns.
    const gui::Response r =
        paint_eq_response(frame->rate, low, high, height, ui, section != 0, static_cast<int>(section),
                          catalog.lookup(kCaption), &args.state.crossover_plot);
    args.output.elements.record_rect("effect-multiband-response",
                                     gui::id_of(std::string_view("effect-multiband-response"), args.node.id), r.rect);
    if (!compact) ui.add_space(2.0f);
    rows_of_section(ui, args, *frame, values, section, multiband_section_of);
}

// Slots are the numeric kind codes. The pages do not check the kind they are given: one placed in
// the wrong slot would ask for keys its list lacks and fail in the descriptor lookup, or, for the
// dynamic equalizer, plot zeros.
EffectPages dedicated_effect_pages() {
    EffectPages pages;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::AcousticRoom)] = room_effect_page;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::StereoPhaser)] = phaser_effect_page;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::RotarySpeaker)] = rotary_effect_page;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::PatternDelay)] = pattern_effect_page;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::ResonanceSuppressor)] = resonance_effect_page;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::Expander)] = expander_effect_page;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::DynamicEqualizer)] = dynamic_eq_page;
    pages.dedicated[static_cast<std::size_t>(EffectKindCode::MultibandCompressor)] = multiband_effect_page;
    return pages;
}

}  // namespace orrin::vale::workbench
