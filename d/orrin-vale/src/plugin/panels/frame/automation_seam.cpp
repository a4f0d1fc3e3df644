// The host automation panel's stand-in: the two tabs and the panel's area.
#include "orrin/plugin/panels/frame/automation_seam.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/plugin/panels/frame/workbench.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/vale/ui/catalog.hpp"

namespace orrin::plugin::panels::frame {

namespace gui = ulvar::gui;

void reset_host_automation_panel(HostAutomationPanelState& state) {
    state.initialised = false;
    state.pending.clear();
    state.baseline.clear();
    state.pending_policy = synth_host::NewTargetPolicy::Automatic;
    state.baseline_policy = synth_host::NewTargetPolicy::Automatic;
    state.host_changed = false;
    ++state.resets;
}

void draw_inspector_tabs(gui::Ui& ui, const ulvar::kit::Catalog&, InspectorTab& selected, WorkbenchOutput& output) {
    ui.horizontal([&](gui::Ui& row) {
        const auto tab = [&](InspectorTab which, std::string_view key, std::string_view element) {
            const gui::Response r = gui::selectable(row, selected == which, vale::ui::app_key_text(row.ctx(), key));
            output.elements.record(element, r);
            if (r.clicked()) selected = which;
        };
        tab(InspectorTab::ModulePages, "host.parameters", "workbench-inspector-tab:parameters");
        tab(InspectorTab::HostAutomation, "host.automation", "workbench-inspector-tab:host-automation");
    });
}

void draw_host_automation_panel(gui::Ui& ui, const WorkbenchView&, const HostExposureView&,
                                HostAutomationPanelState& state, bool, std::uint32_t, float height,
                                WorkbenchOutput& output) {
    state.initialised = true;
    const gui::Response area = ui.allocate_exact_size(
        {ui.available_width(), std::isfinite(height) ? std::max(height, 0.0f) : 0.0f}, gui::Sense::hover());
    output.elements.record("host-automation-panel", area);
}

}  // namespace orrin::plugin::panels::frame
