/*
 * Shows the settings dialog and the about sheet according to two window flags, and clears a flag
 * when its dialog reports that it was closed. The settings come first, so their body can hand over
 * to the about sheet within one call.
 */
#include <span>

#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/views/panels/preferences/preference_sheets.hpp"
#include "orrin/vale/views/panels/sound/dialogs.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

std::string_view about_formats(bool standalone) { return standalone ? "Standalone + VST3" : "VST3"; }

kit::AboutSpec about_spec(gui::Context& ctx, bool standalone) {
    // The facts outlive the frame's call: one line, the same text every frame.
    static const kit::AboutFact standalone_fact{"Formats", about_formats(true)};
    static const kit::AboutFact plugin_fact{"Formats", about_formats(false)};
    kit::AboutSpec spec;
    spec.company = ui::app_key_text(ctx, "about.company");
    spec.product_id = "orrin-vale";
    spec.product_name = "Orrin Vale";
    spec.version = kAppVersion;
    spec.description = ui::app_key_text(ctx, "about.description");
    spec.facts = std::span<const kit::AboutFact>(standalone ? &standalone_fact : &plugin_fact, 1);
    spec.id = gui::id_of("orrin-vale-about");
    spec.width = kAboutWidth;
    return spec;
}

void preference_sheets(gui::Context& ctx, AppState& state, std::vector<AppAction>& actions, bool standalone) {
    ToolWindows& windows = state.windows;
    if (windows.settings_open) {
        // Created anew for each call, so nothing kept in the panel survives to the next frame;
        // lasting choices go through the preference fields.
        SettingsPanel panel;
        const bool closed = show_app_dialog(ctx, AppDialog::Settings, actions, state.elements, [&](gui::Ui& body) {
            settings_panel_body(body, panel, state.preference_fields(), windows, actions, state.elements);
        });
        if (closed) windows.settings_open = false;
    }
    if (windows.about_open) {
        const kit::AboutSpec spec = about_spec(ctx, standalone);
        if (kit::about_dialog::show(spec, ctx) == kit::DialogDecision::Closed) windows.about_open = false;
    }
}

}  // namespace orrin::vale::app
