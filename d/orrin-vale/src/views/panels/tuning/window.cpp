/*
 * Draws the tuning window and turns what the user does there into queued actions; the design
 * itself is read through const references. Each frame runs from tuning_window through tuning_panel
 * to tuning_editor, which offers imports and generators, then the editor for the tuning kind in
 * use, then a per-key readout. The section editors copy the stored value, let widgets change the
 * copy, and queue a whole replacement tuning when the copy differs. TuningWindowState carries what
 * must outlive a frame: selected key and indices, pending sizes, and ratio texts still being
 * typed.
 */
#include "orrin/vale/views/panels/tuning/window.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <variant>

#include "orrin/sound_design/edit/sound_edit.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/state/action.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/voice_performance.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;
namespace tn = synth::tuning;
namespace wb = workbench;
using wb::NumberFieldSettings;

namespace {

constexpr float kTuningWidth = 680.0f;
constexpr float kTuningHeight = 470.0f;
constexpr float kRatioFieldWidth = 180.0f;
// The number fields made here pass this same owner along with state.fields, so the element name,
// plus the index where one is given, is what tells them apart.
constexpr std::uint64_t kFieldOwner = 1;

// Takes the complete tuning, not a changed field: a caller that edits one interval or key must
// hand over a copy with everything else preserved, since the spec stands for the entire new
// tuning.
void set_tuning(app::PanelFrameLists out, std::string_view label, synth::TuningSpec spec) {
    app::push_design_edit_action(out.actions, label, sound_design::edits::SetTuning{std::move(spec)});
}

// The English wording doubles as the lookup key, so rewording a literal at a call site also
// changes which catalog entry is asked for.
std::string_view tuning_text(gui::Ui& ui, std::string_view english) { return ui::app_text(ui.ctx(), english); }

// A label and the row's content beside it.
template <class F>
void labelled_row(gui::Ui& ui, std::string_view label, F&& content) {
    // The label is looked up here, so callers pass plain English. The content writes through
    // captured references, and callers read those variables right after the row returns.
    ui.horizontal([&](gui::Ui& r) {
        gui::label(r, tuning_text(ui, label));
        content(r);
    });
}

// The import buttons only queue a request, whereas the factory button queues a finished tuning at
// once. A clicked Response is kept in a variable where it must also be recorded under its element
// name.
void import_buttons(gui::Ui& ui, bool scale, app::PanelFrameLists out) {
    namespace im = app::imports;
    ui.horizontal([&](gui::Ui& r) {
        if (gui::button(r, tuning_text(ui, "Import SCL + KBM")).clicked())
            out.actions.emplace_back(app::actions::ImportScalaWithMapping{});
        const gui::Response scl = gui::button(r, tuning_text(ui, "Import SCL"));
        out.elements.record("tuning-scl-import", scl);
        if (scl.clicked()) out.actions.emplace_back(app::actions::ImportSourceFile{im::ScalaScale{}});
        // A keyboard mapping is stored as part of a ScaleTuning, so importing one by itself is
        // enabled only while the current tuning is of that kind.
        r.add_enabled_ui(scale, [&](gui::Ui& e) {
            const gui::Response kbm = gui::button(e, tuning_text(ui, "Import KBM"));
            out.elements.record("tuning-kbm-import", kbm);
            if (kbm.clicked()) out.actions.emplace_back(app::actions::ImportSourceFile{im::KeyboardMapping{}});
        });
        const gui::Response json = gui::button(r, tuning_text(ui, "Import tuning JSON"));
        out.elements.record("tuning-json-import", json);
        if (json.clicked()) out.actions.emplace_back(app::actions::ImportSourceFile{im::TuningDocument{}});
        const gui::Response factory = gui::button(r, tuning_text(ui, "Factory 12-tone"));
        out.elements.record("tuning-factory", factory);
        if (factory.clicked()) set_tuning(out, kFactoryTuningLabel, tn::EqualTemperament{});
    });
}

// Two ways to replace the tuning outright: build an equal division of the octave, or freeze the
// frequencies the current tuning resolves to into an explicit key table.
void scale_tools(gui::Ui& ui, const TuningDesign& design, TuningWindowState& state, app::PanelFrameLists out) {
    ui.horizontal([&](gui::Ui& r) {
        gui::label(r, tuning_text(ui, "Equal divisions of 2/1"));
        // The count lives in the window state because it has no place in the design until the
        // button is clicked; typing it queues no edit.
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-division-count", std::nullopt, {}},
                         state.division_count, NumberFieldSettings::spectrum_count(1, 4096), out.elements);
        const gui::Response create = gui::button(r, tuning_text(ui, "Create scale"));
        out.elements.record("tuning-create-scale", create);
        if (create.clicked()) {
            // The model refuses counts outside 1..4096; nothing is recorded then.
            if (auto scale = tn::equal_division(state.division_count, tn::Interval::ratio(2, 1))) {
                scale->name = fmt::format("{} equal divisions", state.division_count);
                // The new scale comes with the default mapping, so a mapping the previous tuning
                // had is not carried over.
                set_tuning(out, kEqualDivisionLabel, tn::ScaleTuning{std::move(*scale), created_scale_mapping()});
            }
        }
        const gui::Response absolute = gui::button(r, tuning_text(ui, "Convert source to 128 Hz keys"));
        out.elements.record("tuning-absolute", absolute);
        if (absolute.clicked()) {
            // The table is filled from the resolved frequencies, in key order, so position in the
            // list stays the key number. The result no longer holds intervals or a mapping to
            // edit, just one frequency per key.
            tn::KeyFrequencies table{std::string(kExplicitKeyTableName), design.resolved.reference_key, {}};
            table.frequencies_hz.reserve(design.resolved.key_hz.size());
            for (const double hz : design.resolved.key_hz) {
                // A resolved value of zero or below means the key has no pitch. It becomes an
                // empty entry, which the key table editor shows as an unticked "Key mapped" box.
                table.frequencies_hz.push_back(hz > 0.0 ? std::optional(hz) : std::nullopt);
            }
            set_tuning(out, kAbsoluteKeyTableLabel, std::move(table));
        }
    });
}

// Edits one key of an explicit frequency table along with its reference key. Widgets work on local
// values; the table is copied only once something differs, so an idle frame costs no copy and
// queues no action.
void key_table_section(gui::Ui& ui, const tn::KeyFrequencies& table, TuningWindowState& state,
                       app::PanelFrameLists out) {
    gui::label(ui, tuning_text(ui, table.name), {.text_style = gui::TextStyle::Heading});
    std::uint8_t reference = table.reference_key;
    labelled_row(ui, "Reference MIDI key", [&](gui::Ui& r) {
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-table-reference-key", std::nullopt, {}}, reference,
                         NumberFieldSettings::midi_key(), out.elements);
    });
    labelled_row(ui, "Edit MIDI key", [&](gui::Ui& r) {
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-edit-key", std::nullopt, {}}, state.selected_key,
                         NumberFieldSettings::midi_key(), out.elements);
    });
    const std::size_t key = state.selected_key;
    // A table shorter than the key (never a loaded design's) reads it as unmapped.
    const std::optional<double> stored = key < table.frequencies_hz.size() ? table.frequencies_hz[key] : std::nullopt;
    // Both start from the stored entry. For an unmapped key the frequency falls back to 440, so
    // ticking the box brings up the frequency field with 440 in it and stores that value in the
    // same frame.
    bool mapped = stored.has_value();
    double hz = stored.value_or(440.0);
    const gui::Response tick = gui::checkbox(ui, mapped, tuning_text(ui, "Key mapped"));
    out.elements.record("tuning-key-mapped", tick);
    if (mapped && !stored) hz = 440.0;
    if (mapped) {
        // The key is part of the field's id, so key 60 and key 61 count as separate fields instead
        // of sharing one editing state.
        wb::number_field(ui, state.fields, kFieldOwner, {"tuning-key-hz", key, {}}, hz,
                         NumberFieldSettings::tuning_reference_frequency(tn::kMinHz, tn::kMaxHz), out.elements);
    }
    // Order matters here: the frequency comparison is reached only when mapped equals
    // stored.has_value(), so with mapped true there is a stored value to dereference. Unticking a
    // mapped key already differs in the first test, whatever hz holds.
    const bool changed = mapped != stored.has_value() || (mapped && hz != *stored) || reference != table.reference_key;
    if (!changed) return;
    tn::KeyFrequencies edited = table;
    // MIDI keys run from 0 to 127, so a short table is padded before the indexed write. With 60
    // entries and key 100 selected, entries 60 to 127 are added empty and then entry 100 is set. A
    // longer table keeps its length.
    if (edited.frequencies_hz.size() < 128) edited.frequencies_hz.resize(128);
    edited.frequencies_hz[key] = mapped ? std::optional(hz) : std::nullopt;
    edited.reference_key = reference;
    set_tuning(out, kKeyFrequencyLabel, std::move(edited));
}

bool same_interval(const tn::Interval& a, const tn::Interval& b) noexcept { return a == b; }

// Keeps the typed numerator and denominator alive between frames. They are rebuilt only when the
// selected index or the stored interval changes, for example after an accepted edit. While 3/2
// stays stored, a half-typed "5" is left alone; rebuilding every frame would overwrite each
// keystroke. A cents interval gets two empty texts.
void reload_ratio_texts(TuningWindowState& state, std::uint64_t index, const tn::Interval& stored) {
    if (state.ratio_texts && state.ratio_texts->index == index && same_interval(state.ratio_texts->interval, stored)) {
        return;
    }
    RatioTexts texts{{}, {}, index, stored};
    if (const auto* ratio = std::get_if<tn::Ratio>(&stored.value)) {
        texts.numerator = std::to_string(ratio->numerator);
        texts.denominator = std::to_string(ratio->denominator);
    }
    state.ratio_texts = std::move(texts);
}

// Works on a copy of the stored interval; the copy as edited this frame.
tn::Interval interval_fields(gui::Ui& ui, const tn::Interval& stored, TuningWindowState& state,
                             app::PanelFrameLists out) {
    tn::Interval copy = stored;
    bool rational = std::holds_alternative<tn::Ratio>(copy.value);
    const bool was_rational = rational;
    const gui::Response tick = gui::checkbox(ui, rational, tuning_text(ui, "Rational ratio"));
    out.elements.record("tuning-rational", tick);
    // Switching kind does not convert the pitch: it starts again at 1/1 or at 0 cents. Returning
    // at once matters because copy still holds the old kind, and the fields below would be drawn
    // for that. The new kind's fields follow once the edit is in the design.
    if (rational != was_rational) return rational ? tn::Interval::ratio(1, 1) : tn::Interval::cents(0.0);
    if (const auto* cents = std::get_if<tn::Cents>(&copy.value)) {
        ui.horizontal([&](gui::Ui& r) {
            gui::Response unit = gui::label(r, tuning_text(ui, "cent"));
            gui::on_hover_text(r, unit, tuning_text(ui, "100 cent = one semitone; 1200 cent = one octave."));
            double value = cents->value;
            wb::number_field(r, state.fields, kFieldOwner, {"tuning-interval-cents", state.interval_index, {}}, value,
                             NumberFieldSettings::tuning_interval(-tn::kMaxIntervalCents, tn::kMaxIntervalCents),
                             out.elements);
            // Rebuilt each frame from the field's value. An untouched field gives back the stored
            // cents, which the caller compares as equal and drops.
            copy = tn::Interval::cents(value);
        });
        return copy;
    }
    gui::label(ui, tuning_text(ui, "Exact numerator / denominator"));
    // Requires reload_ratio_texts to have run earlier in the frame, as scale_intervals does; the
    // optional is dereferenced without a test. The reference also ends when ratio_texts is reset,
    // so nothing may use texts after that.
    RatioTexts& texts = *state.ratio_texts;
    bool left = false;
    ui.horizontal([&](gui::Ui& r) {
        const auto numerator = gui::text_edit(
            r, texts.numerator, {.id = gui::id_of("tuning-ratio-numerator"), .desired_width = kRatioFieldWidth});
        out.elements.record("tuning-ratio-numerator", numerator.response);
        gui::label(r, "/");
        const auto denominator = gui::text_edit(
            r, texts.denominator, {.id = gui::id_of("tuning-ratio-denominator"), .desired_width = kRatioFieldWidth});
        out.elements.record("tuning-ratio-denominator", denominator.response);
        left = numerator.response.lost_focus || denominator.response.lost_focus;
    });
    // Tested before the focus check, so a field that loses focus in the same frame as Escape does
    // not commit the text being discarded.
    if (ui.ctx().input([](const gui::InputState& input) { return input.key_down(gui::Key::Escape); })) {
        // Discards the typed texts: the next frame reloads them.
        state.ratio_texts.reset();
        return copy;
    }
    // Leaving either field commits both. Going from 3/2 to 5/4, typing 5 and moving to the
    // denominator first yields 5/2, and leaving the denominator after typing 4 then yields 5/4. If
    // either text fails to parse, the stored interval is returned, no edit is queued, and the
    // typed text remains for correction.
    if (left) {
        const auto n = ratio_text_value(texts.numerator);
        const auto d = ratio_text_value(texts.denominator);
        if (n && d) copy = tn::Interval::ratio(*n, *d);
    }
    return copy;
}

void scale_intervals(gui::Ui& ui, const tn::ScaleTuning& tuning, TuningWindowState& state, app::PanelFrameLists out) {
    const std::vector<tn::Interval>& intervals = tuning.scale.intervals;
    const std::string count = std::to_string(intervals.size());
    const ulvar::kit::MessageArg args[]{{"name", tuning.scale.name}, {"count", count}};
    gui::label(ui, ui::app_text_format(ui.ctx(), "{name} · {count} scale intervals", args),
               {.text_style = gui::TextStyle::Heading});
    // Must come before the subtraction below: with no intervals, size() - 1 would wrap to the
    // largest unsigned value and the clamp would let any index through.
    if (intervals.empty()) return;
    const std::uint64_t last = intervals.size() - 1;
    // The remembered index may come from a longer scale. Index 11 kept from a 12-interval scale
    // becomes 6 when the current one has seven intervals.
    state.interval_index = std::min(state.interval_index, last);
    labelled_row(ui, "Interval index (0 = first degree; last = repeating period)", [&](gui::Ui& r) {
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-interval-index", std::nullopt, {}},
                         state.interval_index, NumberFieldSettings::spectrum_count(0, static_cast<double>(last)),
                         out.elements);
    });
    // Clamped again after the field has had its chance to write, because the value is used
    // directly as a vector index.
    state.interval_index = std::min(state.interval_index, last);
    const std::uint64_t index = state.interval_index;
    const tn::Interval& stored = intervals[index];
    // Has to precede interval_fields, which reads the texts this call guarantees to exist, and
    // must see the final index so the texts belong to the interval on screen.
    reload_ratio_texts(state, index, stored);
    const tn::Interval copy = interval_fields(ui, stored, state, out);
    if (same_interval(copy, stored)) return;
    // Copying the whole ScaleTuning keeps the scale's name, the other intervals and the keyboard
    // mapping; only the chosen interval is swapped.
    tn::ScaleTuning edited = tuning;
    edited.scale.intervals[index] = copy;
    set_tuning(out, kScaleIntervalLabel, std::move(edited));
}

// Writes straight into the key passed by reference, which for the callers is a field of their
// working copy of the mapping.
void key_row(gui::Ui& ui, std::string_view label, std::string_view element, std::uint8_t& key, TuningWindowState& state,
             app::PanelFrameLists out) {
    labelled_row(ui, label, [&](gui::Ui& r) {
        wb::number_field(r, state.fields, kFieldOwner, {element, std::nullopt, {}}, key,
                         NumberFieldSettings::midi_key(), out.elements);
    });
}

// All the widgets here change one local copy of the mapping. The comparison at the end turns any
// number of changes in a frame into at most one edit, with the scale passed on unchanged.
void mapping_fields(gui::Ui& ui, const tn::ScaleTuning& tuning, TuningWindowState& state, app::PanelFrameLists out) {
    gui::label(ui, tuning_text(ui, "Keyboard mapping"), {.text_style = gui::TextStyle::Heading});
    tn::KeyboardMapping copy = tuning.mapping;
    key_row(ui, "First key", "tuning-first-key", copy.first_key, state, out);
    key_row(ui, "Last key", "tuning-last-key", copy.last_key, state, out);
    key_row(ui, "Middle key", "tuning-middle-key", copy.middle_key, state, out);
    key_row(ui, "Reference key", "tuning-map-reference-key", copy.reference_key, state, out);
    labelled_row(ui, "Reference Hz", [&](gui::Ui& r) {
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-map-reference-hz", std::nullopt, {}}, copy.reference_hz,
                         NumberFieldSettings::tuning_reference_frequency(tn::kMinHz, tn::kMaxHz), out.elements);
    });
    labelled_row(ui, "Formal octave degree", [&](gui::Ui& r) {
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-formal-octave", std::nullopt, {}}, copy.formal_octave,
                         NumberFieldSettings::formal_octave_degree(), out.elements);
    });
    const std::string entries = std::to_string(copy.degrees.size());
    const ulvar::kit::MessageArg args[]{{"count", entries}};
    gui::label(ui, ui::app_text_format(ui.ctx(), "{count} mapping entries (0 = linear degrees from middle key)", args));
    labelled_row(ui, "Pattern size", [&](gui::Ui& r) {
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-pattern-size", std::nullopt, {}}, state.pattern_size,
                         NumberFieldSettings::spectrum_count(0, static_cast<double>(tn::kMaxMapEntries)), out.elements);
        const gui::Response resize = gui::button(r, tuning_text(ui, "Resize mapping"));
        out.elements.record("tuning-resize-mapping", resize);
        // The typed size takes effect only on this click. Growing from 7 to 12 keeps the first
        // seven entries and adds five unmapped ones; shrinking drops entries from the end; 0
        // empties the list, which hides the entry editor below.
        if (resize.clicked()) copy.degrees.resize(state.pattern_size);
    });
    if (!copy.degrees.empty()) {
        const std::uint64_t last = copy.degrees.size() - 1;
        // Done after the resize because the copy may have just become shorter. The entry reference
        // taken below also relies on the list not being resized again.
        state.pattern_index = std::min(state.pattern_index, last);
        labelled_row(ui, "Pattern index", [&](gui::Ui& r) {
            wb::number_field(r, state.fields, kFieldOwner, {"tuning-pattern-index", std::nullopt, {}},
                             state.pattern_index, NumberFieldSettings::spectrum_count(0, static_cast<double>(last)),
                             out.elements);
        });
        state.pattern_index = std::min(state.pattern_index, last);
        std::optional<std::int32_t>& entry = copy.degrees[state.pattern_index];
        bool mapped = entry.has_value();
        const gui::Response tick = gui::checkbox(ui, mapped, tuning_text(ui, "Mapped"));
        out.elements.record("tuning-map-entry-mapped", tick);
        // A newly mapped entry starts at degree 0. Clearing the tick discards the degree, so
        // ticking it again does not bring the old number back.
        if (mapped != entry.has_value()) entry = mapped ? std::optional<std::int32_t>(0) : std::nullopt;
        if (entry) {
            wb::number_field(ui, state.fields, kFieldOwner, {"tuning-map-degree", state.pattern_index, {}}, *entry,
                             NumberFieldSettings::formal_octave_degree(), out.elements);
        }
    }
    if (copy == tuning.mapping) return;
    set_tuning(out, kKeyboardMappingLabel, tn::ScaleTuning{tuning.scale, std::move(copy)});
}

// Picks the editor by the kind held in the variant. Equal temperament has nothing to edit, so it
// gets only an explanatory line.
void kind_section(gui::Ui& ui, const synth::TuningSpec& tuning, TuningWindowState& state, app::PanelFrameLists out) {
    if (std::holds_alternative<tn::EqualTemperament>(tuning)) {
        gui::label(ui, tuning_text(ui,
                                   "12-tone equal temperament · A4 = 440 Hz. Import a Scala scale or set each key's "
                                   "frequency."));
    } else if (const auto* table = std::get_if<tn::KeyFrequencies>(&tuning)) {
        key_table_section(ui, *table, state, out);
    } else if (const auto* scale = std::get_if<tn::ScaleTuning>(&tuning)) {
        scale_intervals(ui, *scale, state, out);
        mapping_fields(ui, *scale, state, out);
    }
}

}  // namespace

// Parses an unsigned decimal number, allowing one leading plus sign. An empty text, a lone "+",
// spaces, a minus sign or any other non-digit gives no value, so the caller can tell bad input
// from a number.
std::optional<std::uint64_t> ratio_text_value(std::string_view text) noexcept {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, since unsigned overflow would wrap silently. The maximum is
        // 18446744073709551615: after 1844674407370955161, a final 5 passes because (max - 5) / 10
        // equals that value, while a final 6 lowers the limit by one and is refused.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Covers the full MIDI key range with middle key 60 and key 69 at 440 Hz. The degree list is
// empty, which the mapping section labels as linear degrees counted from the middle key.
tn::KeyboardMapping created_scale_mapping() { return tn::KeyboardMapping{0, 127, 60, 69, 440.0, 12, {}}; }

void tuning_editor(gui::Ui& ui, const TuningDesign& design, TuningWindowState& state, app::PanelFrameLists out) {
    import_buttons(ui, std::holds_alternative<tn::ScaleTuning>(design.tuning), out);
    scale_tools(ui, design, state, out);
    kind_section(ui, design.tuning, state, out);
    gui::separator(ui);
    labelled_row(ui, "Inspect MIDI key", [&](gui::Ui& r) {
        // Bound to the same selected_key as "Edit MIDI key" in the key table section, so moving
        // one moves the other.
        wb::number_field(r, state.fields, kFieldOwner, {"tuning-inspect-key", std::nullopt, {}}, state.selected_key,
                         NumberFieldSettings::midi_key(), out.elements);
    });
    const std::string key = std::to_string(state.selected_key);
    // Reads the resolved table, not the spec, so the readout works alike for each tuning kind. An
    // edit queued above shows up only once the design has been resolved again.
    const double hz = design.resolved.key_hz[state.selected_key];
    if (hz > 0.0) {
        // The resolved binary64 frequency in its shortest digits: 440, not 440.000000000000.
        const std::string shown = wb::shortest_text(hz, true);
        const ulvar::kit::MessageArg args[]{{"key", key}, {"hz", shown}};
        gui::label(ui, ui::app_text_format(ui.ctx(), "Source key {key} = {hz} Hz (before master controls)", args));
    } else {
        const ulvar::kit::MessageArg args[]{{"key", key}};
        gui::label(ui, ui::app_text_format(ui.ctx(), "Key {key} is unmapped", args));
    }
    gui::label(
        ui,
        tuning_text(ui,
                    "SCL/KBM imports retain rational integers, signed/duplicate degrees and unmapped keys. "
                    "Importing SCL retains an existing keyboard mapping; otherwise it uses the displayed default "
                    "mapping."),
        {.text_style = gui::TextStyle::Small});
}

void tuning_panel(gui::Ui& ui, const sound_design::EditSession& session, bool preparing, TuningWindowState& state,
                  app::PanelFrameLists out) {
    // The session's current state must already hold a compiled patch, as the pointer is
    // dereferenced directly. Both the tuning spec and its resolved table come from this one patch,
    // so they describe the same design.
    const synth::compile::CompiledPatch& patch = *session.current().patch();
    // The master pitch panel reports into its own PanelOutput, which has to be translated into app
    // actions before its changes reach the frame's lists.
    wb::PanelOutput master;
    wb::master_pitch_panel(ui, wb::GlobalControlsDesign{session, preparing}, state.master, master);
    app::panel_output_to_app_actions(out, master, 1, state.master.counter);
    gui::separator(ui);
    tuning_editor(ui, TuningDesign{patch.document.tuning, patch.tuning_table, preparing}, state, out);
}

void tuning_window(gui::Context& ctx, const sound_design::EditSession& session, bool preparing,
                   TuningWindowState& state, app::PanelFrameLists out) {
    if (!state.open) return;
    const float screen = ctx.screen_rect().height();
    // Leaves 64 units of the screen height free but does not go below 160. A screen 500 high gives
    // 436, which also reduces the default height of 470; a screen 200 high gives 160.
    const float tallest = std::max(screen - 64.0f, 160.0f);
    const auto shown = gui::Window(gui::id_of("tuning-window"), ui::app_text(ctx, "Tuning and keyboard mapping"))
                           .default_pos({250.0f, 100.0f})
                           .default_size({kTuningWidth, std::min(kTuningHeight, tallest)})
                           .max_size({std::numeric_limits<float>::infinity(), tallest})
                           .open(&state.open)
                           .show(ctx, [&](gui::Ui& inner) {
                               if (preparing) gui::label(inner, ui::app_text(ctx, "Preparing tuning…"));
                               // While a tuning is being prepared the contents stay visible but
                               // disabled, with the notice placed outside the disabled part.
                               inner.add_enabled_ui(!preparing, [&](gui::Ui& body) {
                                   // Holds the scroll area between 160 and 500 high: with 700
                                   // available it takes 500, with 100 it still asks for 160.
                                   const float height = std::max(std::min(body.available_size().y, 500.0f), 160.0f);
                                   const auto area = gui::ScrollArea::vertical()
                                                         .id(gui::id_of("tuning-contents"))
                                                         .max_height(height)
                                                         .show(body, [&](gui::Ui& contents) {
                                                             tuning_panel(contents, session, preparing, state, out);
                                                         });
                                   out.elements.record_rect("tuning-viewport", area.id, area.inner_rect);
                               });
                           });
    // The result may be empty, so the window is recorded only when there is a response to read.
    if (shown) out.elements.record("tuning-window", shown->response);
}

}  // namespace orrin::vale::views
