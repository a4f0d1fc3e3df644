// The plug-in's variant of the global-control sections' staged values. (The
// effect pages' row spacing, 1 point below 340 points wide and 3 otherwise,
// is the shared pages' own.)
#include <utility>

#include "orrin/plugin/panels/frame/workbench.hpp"

namespace orrin::plugin::panels::frame {

bool queue_staged_values(std::vector<WorkbenchRequest>& requests, const wb::GlobalControlsPanel& section,
                         const WorkbenchView& view, std::string_view label, std::vector<wb::ControlValue> values) {
    if (!section.transaction || view.edits_locked || !view.session.accepts(*section.transaction)) return false;
    requests.emplace_back(
        requests::StagedValues{std::string(label), *section.transaction, std::move(values), view.session.revision()});
    return true;
}

}  // namespace orrin::plugin::panels::frame
