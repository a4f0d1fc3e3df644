/*
 * Draws the menus and count fields that change a module's structure, and the menu of signal paths.
 * Small tables pair a stored number with a name for element ids and a label for the catalog, and
 * the drop-downs are built from them on one shared helper. A control takes the current value and
 * returns it unchanged until the user picks something, so callers find an edit by comparing the
 * two. Elements are recorded under ids made of untranslated text, which stay the same in any
 * interface language. The module picker and the timing choice turn a change into a ReplaceNode
 * edit and leave the module they were given untouched.
 */
#include "orrin/vale/workbench/panels/topology.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using ulvar::kit::MessageArg;
using ulvar::kit::catalog_format::format_message;

namespace {

// In these tables the number is what the settings store, the second text ends up in element ids
// and the third is the catalog key of the visible label. Changing a number would give existing
// settings another meaning.
constexpr std::array kWaveforms = {ChoiceEntry{0, "Sine", "Sine"}, ChoiceEntry{1, "Saw", "Saw"},
                                   ChoiceEntry{2, "Pulse", "Pulse"}, ChoiceEntry{3, "Triangle", "Triangle"}};
constexpr std::array kShapes = {ChoiceEntry{0, "Sine", "Sine"}, ChoiceEntry{1, "Triangle", "Triangle"}};
constexpr std::array kFilterModes = {ChoiceEntry{0, "Lowpass", "Lowpass"}, ChoiceEntry{1, "Bandpass", "Bandpass"},
                                     ChoiceEntry{2, "Highpass", "Highpass"}};
constexpr std::array kLadderModes = {ChoiceEntry{0, "Lowpass", "Lowpass"}, ChoiceEntry{1, "Highpass", "Highpass"}};
constexpr std::array kOperations = {ChoiceEntry{0, "Add", "Add"},           ChoiceEntry{1, "Subtract", "Subtract"},
                                    ChoiceEntry{2, "Multiply", "Multiply"}, ChoiceEntry{3, "Minimum", "Minimum"},
                                    ChoiceEntry{4, "Maximum", "Maximum"},   ChoiceEntry{5, "Absolute", "Absolute"},
                                    ChoiceEntry{6, "Clamp", "Clamp"}};
constexpr std::array kSlewModes = {ChoiceEntry{0, "Linear", "Linear"}, ChoiceEntry{1, "Exponential", "Exponential"}};
// Gated comes first in the list although its number is 1. Lookups compare the number and not the
// position, so rows may be reordered freely.
constexpr std::array kFunctionModes = {ChoiceEntry{1, "Gated", "Gated"}, ChoiceEntry{0, "OneShot", "OneShot"}};
constexpr std::array kInterpolations = {ChoiceEntry{0, "Polar", "Polar"}, ChoiceEntry{1, "Cartesian", "Cartesian"}};
constexpr std::array kCombModes = {ChoiceEntry{0, "Feedback", "Feedback"},
                                   ChoiceEntry{1, "DecayPositive", "Decay · positive loop"},
                                   ChoiceEntry{2, "DecayNegative", "Decay · negative loop"}};
// The names in the ids differ from the labels here: the row that reads Classic is recorded with
// the suffix "Triangle".
constexpr std::array kSourceFilters = {ChoiceEntry{0, "Triangle", "Classic"}, ChoiceEntry{1, "Cubic", "Enhanced"}};
constexpr std::array kLaws = {ChoiceEntry{1, "Accurate", "Accurate"}, ChoiceEntry{0, "LegacyF32", "Original"}};
constexpr std::array kNumerics = {ChoiceEntry{1, "Binary64", "Accurate"}, ChoiceEntry{0, "Original", "Original"}};
constexpr std::array kPhaseSources = {ChoiceEntry{0, "LegacyPoint", "Classic"},
                                      ChoiceEntry{1, "Reconstructed20", "Clean modulation"},
                                      ChoiceEntry{2, "Moment20", "Integrated"}};
constexpr std::array kReductions = {ChoiceEntry{0, "ordered_f64", "Ordered f64 (original arithmetic)"},
                                    ChoiceEntry{1, "balanced_f64", "Balanced f64 (balanced tap reduction)"}};

// The English text is itself the key that choice_drop_down looks up in the catalog, so rewording
// it also changes the key. The same holds for the two texts below.
constexpr std::string_view kCombHover =
    "Feedback sets the signed loop gain. Decay requests the fundamental mode's 60 dB decay time; damping can limit "
    "the stable gain available. Both signs tune the selected loop phase; low feedback need not form a sharp audible "
    "peak.";
constexpr std::string_view kSourceFilterHover =
    "Enhanced reduces digital foldback during hard sync and modulation. It can soften the upper harmonics. Changing "
    "this choice rebuilds the source and keeps it in the saved sound.";
constexpr std::string_view kLfoTimingHover =
    "Accurate keeps very slow modulation moving at every render quality. Original preserves the timing of older "
    "saved sounds. This choice is saved with the module.";

// Linear search by stored number, null when the table has no such row. The pointer refers into the
// caller's table and is good for as long as that table lives.
const ChoiceEntry* entry_of(std::span<const ChoiceEntry> offered, std::uint8_t value) noexcept {
    const auto found =
        std::find_if(offered.begin(), offered.end(), [&](const ChoiceEntry& e) { return e.value == value; });
    return found == offered.end() ? nullptr : &*found;
}

// The current value's label in the interface language, its number when the
// table has no such value.
std::string value_label(const Catalog& catalog, std::span<const ChoiceEntry> offered, std::uint8_t value) {
    const ChoiceEntry* entry = entry_of(offered, value);
    return entry ? std::string(catalog.lookup(entry->label)) : fmt::format("{}", value);
}

// Translates the template first and then fills its placeholder. With an untranslated catalog,
// "Timing: {value}" and "Accurate" give "Timing: Accurate". A translated template has to keep the
// name "value" in braces.
std::string with_value(const Catalog& catalog, std::string_view template_key, std::string_view value) {
    const MessageArg args[] = {{"value", value}};
    return format_message(catalog.lookup(template_key), args);
}

// A combo box of the toolkit whose entries are the caller's own rows (so each
// row's response can be registered); a picked row closes the list.
template <class Rows>
gui::Response drop_down_list(gui::Ui& ui, gui::Id id, std::string_view closed_text, std::string_view hover, Rows&& rows,
                             std::optional<float> width = std::nullopt) {
    // Set by the rows callback, which returns true when one of its rows was clicked. It stays
    // false in frames where the list is closed and the callback doesn't run.
    bool picked = false;
    gui::Response r = gui::combo_box(ui, {.id = id, .label = closed_text, .width = width, .selected_text = closed_text},
                                     [&](gui::ComboList& list) { picked = rows(list.ui()); });
    // The popup id is derived from the same id the combo box was given; with a different one the
    // list would stay open after a pick.
    if (picked) gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(id));
    if (!hover.empty()) gui::on_hover_text(ui, r, hover);
    return r;
}

}  // namespace

// The spans point at constexpr tables of static storage, so callers may keep them. The comb modes
// and source filters have no accessor because their menus are complete functions further down.
std::span<const ChoiceEntry> waveform_entries() noexcept { return kWaveforms; }
std::span<const ChoiceEntry> lfo_shape_entries() noexcept { return kShapes; }
std::span<const ChoiceEntry> filter_mode_entries() noexcept { return kFilterModes; }
std::span<const ChoiceEntry> ladder_mode_entries() noexcept { return kLadderModes; }
std::span<const ChoiceEntry> math_operation_entries() noexcept { return kOperations; }
std::span<const ChoiceEntry> slew_mode_entries() noexcept { return kSlewModes; }
std::span<const ChoiceEntry> function_mode_entries() noexcept { return kFunctionModes; }
std::span<const ChoiceEntry> interpolation_entries() noexcept { return kInterpolations; }
std::span<const ChoiceEntry> law_entries() noexcept { return kLaws; }
std::span<const ChoiceEntry> numerics_entries() noexcept { return kNumerics; }
std::span<const ChoiceEntry> phase_source_entries() noexcept { return kPhaseSources; }
std::span<const ChoiceEntry> reduction_entries() noexcept { return kReductions; }

// Returns the label as it stands in the table, before translation, and an empty view for a number
// the table lacks. Unlike value_label it does not fall back to the digits.
std::string_view choice_entry_label(std::span<const ChoiceEntry> entries, std::uint8_t value) noexcept {
    for (const ChoiceEntry& e : entries) {
        if (e.value == value) return e.label;
    }
    return {};
}

// Returns the clicked row's number, or current when nothing was clicked. Clicking the row that is
// already selected closes the list and returns the same number, so it doesn't count as a change.
// If current is not among the offered rows, no row is highlighted.
std::uint8_t choice_drop_down(gui::Ui& ui, const DropDown& drop_down, std::uint8_t current,
                              std::span<const ChoiceEntry> offered, NamedElementList& elements,
                              std::optional<float> width) {
    const Catalog catalog = app_catalog(ui.ctx());
    std::uint8_t picked = current;
    // One buffer serves the rows in turn. With the element id "topology:7:choice:Shape", the row
    // for Triangle is recorded as "topology:7:choice:Shape:Triangle".
    std::string entry_id;
    const gui::Response r = drop_down_list(
        ui, gui::id_of(drop_down.key, drop_down.module), drop_down.closed_text,
        drop_down.hover.empty() ? std::string_view{} : catalog.lookup(drop_down.hover),
        [&](gui::Ui& list) {
            bool chosen = false;
            for (const ChoiceEntry& entry : offered) {
                const gui::Response row = gui::selectable(list, entry.value == current, catalog.lookup(entry.label));
                entry_id.assign(drop_down.element_id).append(":").append(entry.value_name);
                elements.record(entry_id, row);
                if (row.clicked()) {
                    picked = entry.value;
                    chosen = true;
                }
            }
            return chosen;
        },
        width);
    // The closed box goes under the plain element id, without a suffix, so it can be told apart
    // from its rows.
    elements.record(drop_down.element_id, r);
    return picked;
}

// Shows the label together with the current choice, for example Shape with Sine for 0. The label
// does double duty: it is translated for display, and used untranslated as the key of the widget
// and in the element id.
std::uint8_t topology_choice(gui::Ui& ui, std::string_view label, std::uint8_t current,
                             std::span<const ChoiceEntry> offered, std::uint32_t module, NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    const ChoiceEntry* entry = entry_of(offered, current);
    // Drawn every frame by the inspector: the texts reuse the GUI thread's buffers.
    thread_local std::string closed, element_id;
    // format_int holds the digits in its own storage, so it needs a name that outlives the view
    // taken from it in the next statement. The digits are shown when the table lacks the number: 9
    // offered the two shapes reads as "9".
    const fmt::format_int number(current);
    name_value_text_into(closed, catalog, label, entry ? entry->label : std::string_view(number.data(), number.size()));
    // format_to appends, so last frame's text has to go first. Module 7 with the label "Shape"
    // gives "topology:7:choice:Shape".
    element_id.clear();
    fmt::format_to(std::back_inserter(element_id), "topology:{}:choice:{}", module, label);
    return choice_drop_down(ui, {label, module, closed, element_id, {}}, current, offered, elements);
}

// The number field edits a local copy, and that copy is the result; the caller's settings change
// only when it stores what is returned. The cache is the caller's and carries the field's state
// from one frame to the next.
std::uint8_t topology_count_field(gui::Ui& ui, NumberFieldCache& cache, std::string_view label, std::uint8_t current,
                                  std::uint8_t maximum, std::uint32_t module, NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    std::uint8_t value = current;
    thread_local std::string element_id;
    element_id.clear();
    fmt::format_to(std::back_inserter(element_id), "topology:{}:count", module);
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, catalog.lookup(label));
        number_field(row, cache, module, {element_id, module, label}, value,
                     NumberFieldSettings::topology_count(maximum), elements);
    });
    return value;
}

// The closed box shows the mode's label alone, with no name in front, which sets it apart from
// topology_choice. The id includes the module, so several comb modules can show this menu at once.
std::uint8_t comb_mode_help(gui::Ui& ui, std::uint8_t current, std::uint32_t module, NamedElementList& elements) {
    const std::string closed = value_label(app_catalog(ui.ctx()), kCombModes, current);
    const std::string element_id = fmt::format("topology-comb-mode:{}", module);
    return choice_drop_down(ui, {"comb-mode", module, closed, element_id, kCombHover}, current, kCombModes, elements);
}

std::uint8_t source_filter_choice(gui::Ui& ui, std::uint8_t current, std::uint32_t module, NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    // The label is translated by value_label before it goes into the translated template. For 1
    // this reads "Anti-aliasing: Enhanced", and for an unknown 5 "Anti-aliasing: 5".
    const std::string closed =
        with_value(catalog, "Anti-aliasing: {value}", value_label(catalog, kSourceFilters, current));
    const std::string element_id = fmt::format("topology-source-filter:{}", module);
    return choice_drop_down(ui, {"source-filter", module, closed, element_id, kSourceFilterHover}, current,
                            kSourceFilters, elements);
}

// Returns an edit in the frame in which another law is picked, and nothing otherwise. The edit
// carries a complete replacement node, so whatever the module holds besides the law has to be
// copied along.
std::optional<sound_design::SoundEdit> lfo_timing_choice(gui::Ui& ui, const synth::NodeSpec& module,
                                                         NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    const auto saved = static_cast<std::uint8_t>(module.lfo_phase_law);
    const std::string closed = with_value(catalog, "Timing: {value}", value_label(catalog, kLaws, saved));
    const std::string element_id = fmt::format("topology-lfo-timing:{}", module.id.value);
    const std::uint8_t picked = choice_drop_down(
        ui, {"lfo-timing", module.id.value, closed, element_id, kLfoTimingHover}, saved, kLaws, elements);
    if (picked == saved) return std::nullopt;
    synth::NodeSpec replaced = module;
    replaced.lfo_phase_law = static_cast<synth::AccuracyLaw>(picked);
    // Replaces the copied parameters with a view planned from the module's own, under the same
    // layout. module_topology_picker prepares its replacement node the same way.
    replaced.parameters = module.parameters.planned_view(module.parameters.layout());
    return sound_design::SoundEdit{sound_design::edits::ReplaceNode{std::move(replaced)}};
}

// For callers that keep no text buffers: the texts live for this one call, and the behaviour is
// otherwise that of the overload below.
std::uint32_t source_bank_menu(gui::Ui& ui, std::string_view label, std::uint32_t current,
                               std::span<const std::uint32_t> banks, NamedElementList& elements) {
    BankMenuTexts texts;
    return source_bank_menu(ui, label, current, banks, elements, texts);
}

// Returns the clicked bank, or current when nothing was clicked. current need not be in banks: the
// closed text is made from the number itself, and then no row is highlighted. With no banks the
// list is empty and current comes back.
std::uint32_t source_bank_menu(gui::Ui& ui, std::string_view label, std::uint32_t current,
                               std::span<const std::uint32_t> banks, NamedElementList& elements, BankMenuTexts& texts) {
    const Catalog catalog = app_catalog(ui.ctx());
    const std::string_view shown = catalog.lookup(label);
    // Cleared and refilled: the kept storage serves the next frame.
    const auto refill = []<class... A>(std::string& out, fmt::format_string<A...> text, A&&... args) {
        out.clear();
        fmt::format_to(std::back_inserter(out), text, std::forward<A>(args)...);
    };
    refill(texts.closed, "{} #{}", shown, current);
    std::uint32_t picked = current;
    // The label is the one varying part of this id and of the element ids below, so bank menus
    // shown together need different labels.
    const gui::Response r = drop_down_list(ui, gui::id_of("bank-choice", label), texts.closed, {}, [&](gui::Ui& list) {
        bool chosen = false;
        for (const std::uint32_t bank : banks) {
            // The row text uses the translated label and the id the original one. Label "Sample"
            // and bank 3 give the id "bank-choice:Sample:3", whatever the row shows.
            refill(texts.entry, "{} #{}", shown, bank);
            const gui::Response row = gui::selectable(list, bank == current, texts.entry);
            refill(texts.entry_id, "bank-choice:{}:{}", label, bank);
            elements.record(texts.entry_id, row);
            if (row.clicked()) {
                picked = bank;
                chosen = true;
            }
        }
        return chosen;
    });
    refill(texts.element_id, "bank-menu:{}", label);
    elements.record(texts.element_id, r);
    return picked;
}

namespace {

// The structural choice of a kind and its label, if any.
struct StructuralChoice {
    // Untranslated; it reaches topology_choice, which needs the original text for its ids.
    std::string_view label;
    std::span<const ChoiceEntry> entries;
};

// Kinds that are not listed have no choice of this sort. The comb resonator is among them,
// although its mode sits in the same settings field: the picker draws it separately through
// comb_mode_help, so adding it here would show two menus for one value.
std::optional<StructuralChoice> structural_choice(synth::NodeKindCode code) noexcept {
    using K = synth::NodeKindCode;
    switch (code) {
        case K::Oscillator:
        case K::SyncOscillator:
        case K::Unison: return StructuralChoice{"Waveform", kWaveforms};
        case K::Lfo: return StructuralChoice{"Shape", kShapes};
        case K::Filter: return StructuralChoice{"Filter mode", kFilterModes};
        case K::LadderFilter: return StructuralChoice{"Ladder mode", kLadderModes};
        case K::Math: return StructuralChoice{"Operation", kOperations};
        case K::Slew: return StructuralChoice{"Slew mode", kSlewModes};
        case K::FunctionGenerator: return StructuralChoice{"Function mode", kFunctionModes};
        case K::SpectralMorph: return StructuralChoice{"Interpolation", kInterpolations};
        default: return std::nullopt;
    }
}

// "Channels" is also the answer for kinds that have no count at all, so a caller has to check
// count_maximum first, as the picker does.
std::string_view count_label(synth::NodeKindCode code) noexcept {
    using K = synth::NodeKindCode;
    switch (code) {
        case K::Unison: return "Oscillators";
        case K::Additive:
        case K::SpectralMorph: return "Partials";
        case K::FunctionGenerator: return "Segments";
        case K::Granular: return "Grains";
        case K::ControlSequencer: return "Steps";
        case K::ColoredNoise:
        case K::PhysicalNoise: return "Sections";
        default: return "Channels";
    }
}

}  // namespace

// Draws the controls that fit the module's kind and gathers their results in local copies. After
// drawing, the copies are compared with the module and checked, and at most one edit comes out
// that holds the changes together. Any check that fails returns nothing, which leaves the sound as
// it is.
std::optional<sound_design::SoundEdit> module_topology_picker(gui::Ui& ui, NumberFieldCache& cache,
                                                              const synth::NodeSpec& module, bool editable,
                                                              NamedElementList& elements) {
    const synth::NodeKindCode code = module.kind.code();
    synth::NodeKind::Settings settings = module.kind.settings();
    // The hard-sync sources' anti-aliasing; a source saved without one reads as Classic.
    const bool has_source_filter =
        code == synth::NodeKindCode::SyncOscillator || code == synth::NodeKindCode::MultiWaveOscillator;
    std::optional<synth::SyncFilter> source_filter = module.sync_filter;
    // Scopes the widget ids to this module, so the same controls can appear for other modules in
    // the same window.
    ui.push_id(gui::salt("module-topology", module.id.value), [&](gui::Ui& inner) {
        inner.add_enabled_ui(editable, [&](gui::Ui& body) {
            if (const auto choice = structural_choice(code)) {
                settings.choice =
                    topology_choice(body, choice->label, settings.choice, choice->entries, module.id.value, elements);
            }
            if (code == synth::NodeKindCode::CombResonator) {
                settings.choice = comb_mode_help(body, settings.choice, module.id.value, elements);
            }
            if (const std::uint8_t maximum = synth::count_maximum(code); maximum > 0) {
                settings.count = topology_count_field(body, cache, count_label(code), settings.count, maximum,
                                                      module.id.value, elements);
            }
            if (has_source_filter) {
                // A missing filter is shown as Triangle but is not written as such. With none
                // saved, picking Classic leaves source_filter empty and yields no edit, while
                // picking Enhanced stores Cubic.
                const auto saved = static_cast<std::uint8_t>(module.sync_filter.value_or(synth::SyncFilter::Triangle));
                const std::uint8_t picked = source_filter_choice(body, saved, module.id.value, elements);
                if (picked != saved && entry_of(kSourceFilters, picked)) {
                    source_filter = static_cast<synth::SyncFilter>(picked);
                }
            }
        });
    });
    // The controls of a module that can't be edited are still drawn, disabled, to show its state;
    // the results are dropped here.
    if (!editable) return std::nullopt;
    const auto before = module.kind.settings();
    // Choice, count and source filter are the values the controls above can alter, so comparing
    // these three is enough to skip building a node in an idle frame.
    if (settings.choice == before.choice && settings.count == before.count && source_filter == module.sync_filter) {
        return std::nullopt;
    }
    // A structure the table does not hold is never built.
    if (const auto choice = structural_choice(code); choice && !entry_of(choice->entries, settings.choice)) {
        // This also holds back a changed count while the stored choice is outside the table: a
        // stored 9 is handed back by topology_choice until the user clicks a listed row.
        return std::nullopt;
    }
    // Zero is refused for kinds that have a count; for the others the field may hold zero without
    // blocking an edit.
    if (settings.count < 1 && synth::count_maximum(code) > 0) return std::nullopt;
    synth::NodeSpec replaced = module;
    replaced.kind = synth::NodeKind::with(code, settings);
    replaced.sync_filter = source_filter;
    if (replaced.parameters.layout() != module.parameters.layout()) return std::nullopt;
    replaced.parameters = module.parameters.planned_view(module.parameters.layout());
    // Different settings might still build an equal node, and that would be an edit without
    // effect.
    if (replaced == module) return std::nullopt;
    return sound_design::SoundEdit{sound_design::edits::ReplaceNode{std::move(replaced)}};
}

namespace {

// The order is tied to SignalPathState: signal_path_menu reads its precise flags by position, so
// Signal is 0, Mapping 1, StoredValues 2 and Parameters 3. A group that is moved or inserted needs
// the same change in the state.
constexpr std::array kSignalPathGroups = {
    SignalPathGroup{SignalPath::Signal,
                    "",
                    "signal-path",
                    {"Precise",
                     "Retains precise tuning and control signals through graph routing and histories. Audio "
                     "processors keep their documented sample boundaries."},
                    {"Original", "Preserves the graph arithmetic of older saved sounds."}},
    SignalPathGroup{SignalPath::Mapping,
                    "Macros and routing",
                    "mapping-path",
                    {"Precise mapping",
                     "Retains finer macro values, depths and cable mappings. Enables the precise signal and parameter "
                     "paths. Existing module value storage stays selected separately."},
                    {"Original mapping",
                     "Preserves the source and mapping resolution of older sounds. Finer mappings round to that "
                     "resolution; Undo restores the preceding sound."}},
    SignalPathGroup{SignalPath::StoredValues,
                    "Stored controls",
                    "target-path",
                    {"Precise values",
                     "Keep finer parameter edits in saved sounds and automation. Enables the precise signal, parameter "
                     "and control paths."},
                    {"Original values",
                     "Use the stored resolution of older sounds. Existing finer values round to this resolution; Undo "
                     "restores the preceding sound."}},
    SignalPathGroup{SignalPath::Parameters,
                    "Parameters",
                    "parameter-path",
                    {"Precise parameters",
                     "Retains small smoothing and modulation values at native precise parameter inputs. Selects the "
                     "precise signal path; processors keep their documented control boundaries."},
                    {"Original parameters",
                     "Preserves the effective parameter arithmetic of older saved sounds while keeping the selected "
                     "signal path."}},
};

}  // namespace

// Lists two entries per group, precise before original, and marks the one the state names. It
// changes nothing itself: the returned action names the path and the wanted side, and the caller
// applies it.
std::optional<SignalPathAction> signal_path_menu(gui::Ui& ui, const SignalPathState& state,
                                                 NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    std::optional<SignalPathAction> action;
    std::size_t group_index = 0;
    for (const SignalPathGroup& group : kSignalPathGroups) {
        // The first group has no heading, so the menu doesn't open with a separator.
        if (!group.heading.empty()) {
            gui::separator(ui);
            gui::label(ui, catalog.lookup(group.heading));
        }
        const bool precise_now = state.precise[group_index++];
        for (const bool precise : {true, false}) {
            const SignalPathEntry& entry = precise ? group.precise : group.original;
            gui::Response r = gui::selectable(ui, precise == precise_now, catalog.lookup(entry.title));
            gui::on_hover_text(ui, r, catalog.lookup(entry.description));
            // The id is built from the prefix and the untranslated title, such as
            // "mapping-path:Precise mapping". It is a temporary string, hence record_owned instead
            // of record.
            elements.record_owned(fmt::format("{}:{}", group.id_prefix, entry.title), r);
            // A click on the entry that is already marked yields an action too, so the caller may
            // be asked for the state it has.
            if (r.clicked()) action = SignalPathAction{group.path, precise};
        }
    }
    return action;
}

}  // namespace orrin::vale::workbench
