// The watch entry of a module parameter's context menu.
#include <string>

#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::panels::frame {

namespace gui = ulvar::gui;

gui::Response watch_menu_entry(gui::Ui& ui, vale::views::LiveSignalsState& signals, std::uint32_t module,
                               synth::ParameterId parameter, const ulvar::kit::Catalog& catalog,
                               wb::NamedElementList& elements) {
    // Read before the click is handled, so the label shows the state the entry would change; the
    // same call below serves both labels.
    const bool watched = vale::views::is_watched(signals, module, parameter);
    const std::string_view label = catalog.lookup(watched ? "Unwatch live signal" : "Watch live signal");
    const gui::Response r = gui::button(ui, gui::ButtonOptions{.text = label, .frame = false});
    // The name carries both module and parameter to stay distinct: module 7 with a parameter whose
    // text is cutoff gives workbench-watch:7:cutoff. The string is local, so it is moved into the
    // record.
    std::string id = "workbench-watch:" + std::to_string(module) + ":";
    id += parameter.text().view();
    elements.record_owned(std::move(id), r);
    if (r.clicked()) {
        // The refusal of a ninth parameter becomes the panel's notice.
        vale::views::watch_parameter(signals, module, parameter);
        gui::popup::close_all(ui.ctx());
    }
    return r;
}

}  // namespace orrin::plugin::panels::frame
