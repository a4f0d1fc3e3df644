/*
 * Draws the performance section and its rows of fixed choices on a local copy of the global
 * control state. The section projects that copy, lets the host's body change it through the
 * widgets, and returns it; the design in the view is not written here. A choice row shows one
 * control as a combo box and puts a new pick into the state it was given.
 */
#include "orrin/vale/workbench/panels/performance.hpp"

#include <string>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

synth::GlobalControlState performance_section(gui::Ui& ui, const PerformanceView& view, const PerformanceHost& host) {
    // The host is brought in step with the view before its body draws any widgets.
    host.sync_baseline(view);
    // A preview takes precedence over the design, so the controls show a change that is still in
    // progress.
    synth::GlobalControlState projected =
        synth::global_controls::project_state(view.preview ? *view.preview : view.design);
    const Catalog catalog = app_catalog(ui.ctx());
    gui::label(ui, catalog.lookup(kPerformanceHeading), {.text_style = gui::TextStyle::Heading});
    // A read-only view still runs the body, only disabled, so the values stay visible.
    ui.add_enabled_ui(!view.read_only, [&](gui::Ui& body) { host.body(body, projected, view); });
    return projected;
}

// Compares doubles exactly, which works because choices are picked from this same list. A value
// between two choices has no label, and the row then shows an empty closed text.
std::optional<std::string_view> control_choice_label(std::span<const synth::ControlChoice> choices,
                                                     double value) noexcept {
    for (const synth::ControlChoice& choice : choices) {
        if (choice.value == value) return choice.label;
    }
    return std::nullopt;
}

// Returns false when nothing was picked or the pick equals the current value; otherwise the result
// is whatever setting the control reports.
bool global_control_choice_row(gui::Ui& ui, std::string_view element_id, std::string_view label,
                               synth::GlobalControl control, synth::GlobalControlState& state,
                               NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    gui::label(ui, catalog.lookup(label));
    const std::span<const synth::ControlChoice> choices = synth::ControlLaw::of(control).choices;
    const double current = synth::global_controls::value(state, control);
    const auto shown = control_choice_label(choices, current);
    const std::string_view closed = shown ? catalog.lookup(*shown) : std::string_view{};
    std::optional<double> picked;
    // Kept between calls so that its buffer is reused instead of allocated for each entry.
    thread_local std::string entry_id;
    const gui::Id id = gui::id_of("global-control-choice", element_id);
    const gui::Response r =
        gui::combo_box(ui, {.id = id, .label = closed, .width = ui.available_width(), .selected_text = closed},
                       [&](gui::ComboList& list) {
                           for (std::size_t index = 0; index < choices.size(); ++index) {
                               const synth::ControlChoice& choice = choices[index];
                               const gui::Response row =
                                   gui::selectable(list.ui(), choice.value == current, catalog.lookup(choice.label));
                               // Each entry is recorded under two names. For element "x", the
                               // third choice with the label "Y" becomes "x:Y" and "x:2".
                               entry_id.assign(element_id).append(":").append(choice.label);
                               elements.record(entry_id, row);
                               // The same entry by its place in the list, as the global controls' windows name it.
                               entry_id.assign(element_id).append(":").append(std::to_string(index));
                               elements.record(entry_id, row);
                               if (row.clicked()) picked = choice.value;
                           }
                       });
    // Clicking the entry already in force also closes the list, although the row then reports no
    // change.
    if (picked) gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(id));
    elements.record(element_id, r);
    if (!picked || *picked == current) return false;
    return synth::global_controls::set(state, control, *picked);
}

}  // namespace orrin::vale::workbench
