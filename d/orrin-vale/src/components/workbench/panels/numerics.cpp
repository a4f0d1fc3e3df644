/*
 * Draws the drop-downs and the menu that choose numeric precision for a module or for the signal
 * path, and turns a changed choice into an edit. The code here does not apply the edit: it returns
 * an optional SoundEdit, empty when nothing new was picked. For a module, the node's kind decides
 * which control appears, and the result either selects a law by number or replaces the node with a
 * changed copy. For the signal path, four laws are reduced to booleans for the menu, and the
 * action it reports is mapped back to an edit.
 */
#include "orrin/vale/workbench/panels/numerics.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/ulvar/kit/menu/behavior_bar.hpp"
#include "orrin/ulvar/kit/menu/behavior_menu.hpp"
#include "orrin/vale/workbench/graph/paint/construction.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace sd = sound_design;

namespace {

// Takes entry 0 and one other from the shared list. The index is not checked, so it must lie
// inside that list.
std::array<ChoiceEntry, 2> rendering_pair(std::size_t second) noexcept {
    const auto all = phase_source_entries();
    return {all[0], all[second]};
}

// Classic with Clean modulation (FM operator) or with Integrated (wavetable).
const std::array<ChoiceEntry, 2> kFmRendering = rendering_pair(1);
const std::array<ChoiceEntry, 2> kWavetableRendering = rendering_pair(2);

// The node with one law changed, its values in their stored order.
sd::SoundEdit replaced_node(const synth::NodeSpec& node, synth::NodeSpec replaced) {
    // The parameters are read from the original node under that node's own layout, so only the
    // field the caller changed in the copy differs. The copy is taken by value so that it can be
    // moved into the edit.
    replaced.parameters = node.parameters.planned_view(node.parameters.layout());
    return sd::SoundEdit{sd::edits::ReplaceNode{std::move(replaced)}};
}

// Picking the entry already in force yields no edit, so opening the list and confirming the old
// choice changes nothing.
std::optional<sd::SoundEdit> numeric_law_edit(sd::edits::NumericLaw law, synth::NodeId node, std::uint8_t saved,
                                              std::uint8_t picked) {
    if (picked == saved) return std::nullopt;
    return sd::SoundEdit{sd::edits::SelectNumericLaw{law, node, picked}};
}

// The node is copied only after a real change, which spares a full copy on each frame. The entries
// carry the enum's numbers, so the picked byte converts straight back to a law.
std::optional<sd::SoundEdit> rendering_choice(gui::Ui& ui, const synth::NodeSpec& node, const NumericsChoice& choice,
                                              std::span<const ChoiceEntry> offered, float width,
                                              NamedElementList& elements) {
    const auto saved = static_cast<std::uint8_t>(node.phase_source_law);
    const std::uint8_t picked = numerics_drop_down(ui, choice, node.id.value, saved, offered, width, elements);
    if (picked == saved) return std::nullopt;
    synth::NodeSpec replaced = node;
    replaced.phase_source_law = static_cast<synth::PhaseSourceLaw>(picked);
    return replaced_node(node, std::move(replaced));
}

}  // namespace

// Builds the text of the closed drop-down: the current entry's label is translated first, then put
// into the translated closed format as its "value" argument. When the current number is not among
// the offered entries, the text is empty.
std::string numerics_closed_text(const Catalog& catalog, std::string_view closed_format,
                                 std::span<const ChoiceEntry> offered, std::uint8_t current) {
    const auto found =
        std::find_if(offered.begin(), offered.end(), [&](const ChoiceEntry& e) { return e.value == current; });
    if (found == offered.end()) return {};
    const ulvar::kit::MessageArg args[] = {{"value", catalog.lookup(found->label)}};
    return ulvar::kit::catalog_format::format_message(catalog.lookup(closed_format), args);
}

std::uint8_t numerics_drop_down(gui::Ui& ui, const NumericsChoice& choice, std::uint32_t module, std::uint8_t current,
                                std::span<const ChoiceEntry> offered, float width, NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    const std::string closed = numerics_closed_text(catalog, choice.closed_format, offered, current);
    // The module number keeps the same choice on two modules apart among the recorded elements: a
    // prefix "p" on module 7 gives "p:7".
    const std::string element_id = fmt::format("{}:{}", choice.id_prefix, module);
    // The finite test is needed because clamp would let NaN through. An infinite or NaN width
    // falls back to the standard one, and a negative width becomes 0.
    const float shown = std::isfinite(width) ? std::clamp(width, 0.0f, kStandardDropDownWidth) : kStandardDropDownWidth;
    return choice_drop_down(ui, {choice.id_prefix, module, closed, element_id, choice.help}, current, offered, elements,
                            shown);
}

// Returns at most one edit per call. Kinds without a case draw nothing and return no edit.
std::optional<sd::SoundEdit> module_numerics_choices(gui::Ui& ui, const synth::NodeSpec& node,
                                                     NamedElementList& elements, float width) {
    using K = synth::NodeKindCode;
    using Law = sd::edits::NumericLaw;
    // Sizes the drop-downs drawn directly in this function; the caller's width goes only to the
    // oscillator selector.
    const float drop_down_width = std::min(ui.available_width(), kStandardDropDownWidth);
    const std::uint32_t id = node.id.value;
    switch (node.kind.code()) {
        case K::Envelope: {
            const auto saved = static_cast<std::uint8_t>(node.envelope_law);
            const std::uint8_t picked =
                numerics_drop_down(ui, kEnvelopeLawChoice, id, saved, law_entries(), drop_down_width, elements);
            if (picked == saved) return std::nullopt;
            // The envelope law travels as a whole replaced node, unlike the filter, function and
            // FM numerics, which are selected by number.
            synth::NodeSpec replaced = node;
            replaced.envelope_law = static_cast<synth::AccuracyLaw>(picked);
            return replaced_node(node, std::move(replaced));
        }
        // Both filter kinds keep their choice in the same field and share one law, so they need no
        // separate handling.
        case K::StateVariableFilter:
        case K::LadderFilter: {
            const auto saved = static_cast<std::uint8_t>(node.filter_numerics);
            return numeric_law_edit(Law::Filter, node.id, saved,
                                    numerics_drop_down(ui, kFilterNumericsChoice, id, saved, numerics_entries(),
                                                       drop_down_width, elements));
        }
        case K::FunctionGenerator: {
            const auto saved = static_cast<std::uint8_t>(node.function_numerics);
            return numeric_law_edit(Law::Function, node.id, saved,
                                    numerics_drop_down(ui, kFunctionNumericsChoice, id, saved, numerics_entries(),
                                                       drop_down_width, elements));
        }
        case K::Oscillator: return oscillator_construction_selector(ui, node, width);
        case K::Lfo: return lfo_timing_choice(ui, node, elements);
        case K::FmOperator: {
            const auto saved = static_cast<std::uint8_t>(node.fm_numerics);
            // This module has two drop-downs. A change in the first returns at once, so the second
            // is not drawn on that frame and the two choices cannot compete for the single edit
            // returned.
            if (auto edit = numeric_law_edit(Law::Fm, node.id, saved,
                                             numerics_drop_down(ui, kFmNumericsChoice, id, saved, numerics_entries(),
                                                                drop_down_width, elements))) {
                return edit;
            }
            return rendering_choice(ui, node, kFmRenderingChoice, kFmRendering, drop_down_width, elements);
        }
        case K::Wavetable:
            return rendering_choice(ui, node, kWavetableRenderingChoice, kWavetableRendering, drop_down_width,
                                    elements);
        default: return std::nullopt;
    }
}

// Offers the envelope law without a node behind it: the caller gets the bare number and builds its
// own edit. The label serves as both the id prefix and the recorded name, with module 0, so two of
// these shown together need different labels.
std::optional<std::uint8_t> envelope_precision_choice(gui::Ui& ui, std::string_view label, std::uint8_t current,
                                                      NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    const std::string closed = numerics_closed_text(catalog, kEnvelopeLawChoice.closed_format, law_entries(), current);
    const std::uint8_t picked = choice_drop_down(ui, {label, 0, closed, label, kEnvelopeLawChoice.help}, current,
                                                 law_entries(), elements, kStandardDropDownWidth);
    if (picked == current) return std::nullopt;
    return picked;
}

// The array order is signal, mapping, target, parameter, which is not the order of the arguments;
// keep it in mind when adding a path.
SignalPathState signal_path_state(synth::PrecisionLaw signal, synth::ParameterPrecision parameter,
                                  synth::PrecisionLaw target, synth::PrecisionLaw mapping) noexcept {
    SignalPathState state;
    state.precise[0] = static_cast<std::uint8_t>(signal) != 0;
    state.precise[1] = static_cast<std::uint8_t>(mapping) != 0;
    // The target counts as precise only for code 1, while the other three laws count for any code
    // but 0.
    state.precise[2] = static_cast<std::uint8_t>(target) == 1;
    state.precise[3] = static_cast<std::uint8_t>(parameter) != 0;
    return state;
}

// Writes 1 for precise and 0 otherwise, the codes that signal_path_state reads back as true and
// false for all four paths. StoredValues is the path whose edit is called Target.
sd::SoundEdit signal_path_edit(const SignalPathAction& action) {
    sd::edits::PrecisionChoice which = sd::edits::PrecisionChoice::Signal;
    switch (action.path) {
        case SignalPath::Signal: which = sd::edits::PrecisionChoice::Signal; break;
        case SignalPath::Mapping: which = sd::edits::PrecisionChoice::Mapping; break;
        case SignalPath::StoredValues: which = sd::edits::PrecisionChoice::Target; break;
        case SignalPath::Parameters: which = sd::edits::PrecisionChoice::Parameter; break;
    }
    return sd::SoundEdit{sd::edits::SelectPrecision{which, static_cast<std::uint8_t>(action.precise ? 1 : 0)}};
}

std::optional<sd::SoundEdit> signal_path_menu_items(gui::Ui& ui, const SignalPathState& state,
                                                    NamedElementList& elements) {
    // Asks for the frame to be discarded when the menu is only being sized, unless a discard is
    // already pending.
    if (ui.is_sizing_pass() && !ui.ctx().will_discard()) {
        ui.ctx().request_discard(std::string(kMeasureSignalPathReason));
    }
    const auto action = signal_path_menu(ui, state, elements);
    if (!action) return std::nullopt;
    return signal_path_edit(*action);
}

std::optional<sd::SoundEdit> signal_path_menu_item(gui::Ui& ui, synth::PrecisionLaw signal,
                                                   synth::ParameterPrecision parameter, synth::PrecisionLaw target,
                                                   synth::PrecisionLaw mapping, bool enabled,
                                                   NamedElementList& elements) {
    const SignalPathState state = signal_path_state(signal, parameter, target, mapping);
    // Declared outside the nested callbacks because the innermost one fills it; it stays empty
    // while the menu is closed or nothing is picked.
    std::optional<sd::SoundEdit> edit;
    ui.add_enabled_ui(enabled, [&](gui::Ui& in) {
        const Catalog catalog = app_catalog(in.ctx());
        const auto r = ulvar::kit::menu_bar_menu(in, catalog.lookup("Signal path"),
                                                 [&](gui::Ui& inner, const ulvar::kit::MenuIds& ids,
                                                     const ulvar::kit::HoverSwitch&, const ulvar::kit::Theme&) {
                                                     ulvar::kit::menu_content(inner, ids, [&](gui::Ui& rows) {
                                                         edit = signal_path_menu_items(rows, state, elements);
                                                     });
                                                 });
        // The response recorded is that of the menu's own button in the bar, so it is available
        // even when the menu is closed.
        elements.record("signal-path", r.response);
    });
    return edit;
}

}  // namespace orrin::vale::workbench
