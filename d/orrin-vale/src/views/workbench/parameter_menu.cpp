/*
 * Builds the menu of actions for one module parameter, and the button that opens such a menu.
 * Watching a signal and choosing a modulator change the signals and picker state passed in
 * directly, while a reset is queued as a design edit. The controls are also recorded in the
 * element list under names built from a prefix, the module number and the parameter.
 */
#include "orrin/vale/views/workbench/parameter_menu.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;
namespace design_edits = sound_design::edits;

// The prefix brings its own colon: "watch:", module 12 and parameter "cutoff" give
// "watch:12:cutoff".
std::string parameter_menu_element(std::string_view prefix, std::uint32_t module, synth::ParameterId parameter) {
    const auto name = parameter.text();
    std::string out(prefix);
    out += std::to_string(module);
    out += ':';
    out += name.view();
    return out;
}

// Returns true in the frame in which an entry was activated; opening the picker counts as well.
bool module_context_menu(gui::Ui& ui, const ParameterMenuInput& in) {
    bool activated = false;

    const bool watched = is_watched(in.signals, in.module, in.parameter);
    gui::Response watch = ui.add_enabled_ui(!in.replaying, [&](gui::Ui& inner) {
        return gui::button(inner, in.catalog.lookup(watched ? "Unwatch live signal" : "Watch live signal"));
    });
    if (in.replaying) {
        gui::on_disabled_hover_text(ui, watch,
                                    in.catalog.lookup("Choose a saved module in Live signals during replay."));
    }
    in.elements.record_owned(parameter_menu_element("watch:", in.module, in.parameter), watch);
    // The replay test is repeated so that the watch list stays as it is whatever the disabled
    // button reports.
    if (watch.clicked() && !in.replaying) {
        activated = true;
        watch_parameter(in.signals, in.module, in.parameter);
        // The refusal in the interface language.
        if (!in.signals.notice.empty()) {
            // Copied before the assignment, because the lookup was given the notice itself and a
            // result pointing into it would be overwritten while being read.
            std::string translated(in.catalog.lookup(in.signals.notice));
            in.signals.notice = std::move(translated);
        }
    }

    if (workbench::accepts_modulation_routes(in.descriptor)) {
        const gui::Response modulate = gui::button(ui, in.catalog.lookup("Modulate with a module\u2026"));
        in.elements.record_owned(parameter_menu_element("modulate:", in.module, in.parameter), modulate);
        if (modulate.clicked()) {
            activated = true;
            // The picker is not drawn here; it finds its target and the open flag in this shared
            // state.
            in.picker.target = synth::ParameterKey{synth::NodeId{in.module}, in.parameter};
            in.picker.open = true;
        }
    }

    gui::separator(ui);
    const gui::Response reset = gui::button(ui, in.catalog.lookup("Reset to default"));
    in.elements.record_owned(parameter_menu_element("default:", in.module, in.parameter), reset);
    if (reset.clicked()) {
        activated = true;
        // The reset drops the stored value, so the catalog default applies at either precision.
        in.actions.push_back(
            app::actions::CommitDesignEdit{std::string(kResetParameterLabel),
                                           {design_edits::SetParameter{design_edits::ParameterOperation::Reset, 0.0f,
                                                                       synth::NodeId{in.module}, in.parameter}}});
    }
    return activated;
}

gui::Response parameter_actions_button(gui::Ui& row, workbench::NamedElementList& elements, std::uint32_t node,
                                       synth::ParameterId parameter, std::string_view label,
                                       FunctionRef<void(gui::Ui&)> menu) {
    std::string name = "parameter-actions:" + std::to_string(node) + ":";
    name += parameter.text().view();
    gui::Response response;
    // Inside a menu the entry becomes a submenu. Elsewhere it is a popup whose id holds the node
    // and the parameter, so rows do not share one.
    if (gui::menu::inside_menu(row)) {
        response = gui::menu::submenu_button(row, "…", [&](gui::Ui& inner) { menu(inner); }).first;
    } else {
        response = gui::button(row, "…");
        gui::menu::popup_on(row, response, gui::id_of(name), [&](gui::Ui& inner) { menu(inner); });
    }
    const ulvar::kit::MessageArg args[]{{"name", label}};
    gui::on_hover_text(row, response, ui::app_text_format(row.ctx(), "Actions for {name}", args));
    // The name is moved away here, so this must stay after the popup id is made from it.
    elements.record_owned(std::move(name), response);
    return response;
}

}  // namespace orrin::vale::views
