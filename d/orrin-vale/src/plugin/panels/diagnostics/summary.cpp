/*
 * Draws a popup that sums up the collected render diagnostics: a headline with the installed and
 * the admitted session number, up to three notes, and the event list. Each note appears only when
 * its count is not zero or its flag is set, so otherwise the list follows the headline directly.
 */
#include "orrin/plugin/panels/diagnostics/summary.hpp"

#include <string>

#include "orrin/plugin/diagnostics/presentation.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::plugin::panels::diagnostics {

namespace gui = ulvar::gui;

void diagnostics_summary(gui::Ui& ui, const CollectedRenderDiagnostics& snapshot,
                         std::optional<SessionRevision> current, vale::workbench::NamedElementList* elements) {
    ui.vertical([&](gui::Ui& popup) {
        popup.set_max_width(kSummaryMaxWidth);
        gui::label(popup, "Last host poll \u00b7 installed session " +
                              std::to_string(snapshot.status.installed.number) + " \u00b7 admitted " +
                              std::to_string(snapshot.status.latest_admitted.number));
        if (snapshot.health.dropped != 0) {
            gui::label(popup, "Missing render receipts: " + std::to_string(snapshot.health.dropped));
        }
        if (snapshot.evicted != 0) {
            gui::label(popup, "Earlier events outside retained history: " + std::to_string(snapshot.evicted));
        }
        if (snapshot.health.exhausted) {
            gui::label(popup, "Diagnostic identity exhausted; exact current attribution is unavailable.");
        }
        // Only the event list scrolls, up to its maximum height; the lines above stay in place.
        // The callback holds references to this function's arguments, so it must run before the
        // function returns.
        gui::ScrollArea::vertical()
            .id_salt(0x7265'6e64'6572)
            .max_height(kEventListMaxHeight)
            .show(popup,
                  [&](gui::Ui& list) { plugin::diagnostics::render_event_list(list, snapshot, current, elements); });
    });
}

}  // namespace orrin::plugin::panels::diagnostics
