// The plug-in's variants of shared panels: the global-control sections'
// staged values and the effect pages' row spacing.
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

float effect_row_spacing(float width) noexcept { return width < 340.0f ? 1.0f : 3.0f; }

}  // namespace orrin::plugin::panels::frame
