/*
 * Shows the given menu and turns its answer into a design request with exactly one edit, or into
 * nothing when the answer holds neither kind of change.
 */
#include "orrin/vale/workbench/signals/views.hpp"

#include <utility>

#include "orrin/vale/workbench/design_lookup.hpp"

namespace orrin::vale::workbench {

std::optional<DesignEditRequest> module_topology_menu(ulvar::gui::Ui& ui, TopologyMenuView view, std::uint64_t stamp) {
    TopologyAnswer answer = view(ui);
    if (auto* change = std::get_if<TopologyAnswer::TopologyChange>(&answer.change)) {
        DesignEditRequest request{std::string(kModuleTopologyLabel), {}, true, stamp};
        request.edits.push_back(std::move(change->edit));
        return request;
    }
    // The caller's stamp goes only with a topology change; a source change carries 0 in its place.
    if (auto* change = std::get_if<TopologyAnswer::SourceChange>(&answer.change)) {
        DesignEditRequest request{std::string(kModuleSourceLabel), {}, false, 0};
        request.edits.push_back(std::move(change->edit));
        return request;
    }
    return std::nullopt;
}

}  // namespace orrin::vale::workbench
