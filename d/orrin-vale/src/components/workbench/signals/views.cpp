#include "orrin/vale/workbench/signals/views.hpp"

#include <utility>

#include "orrin/vale/workbench/design_lookup.hpp"

namespace orrin::vale::workbench {

namespace {

bool has_outputs(const synth::NodeSpec& node) noexcept { return !node.kind.outputs().empty(); }

}  // namespace

void modulation_source_picker(ulvar::gui::Ui& ui, const synth::Patch& design, ModulationSourceState& state,
                              SourceChoice choice) {
    const Catalog catalog = app_catalog(ui.ctx());
    const synth::NodeSpec* source = find_module(design, state.source_module);
    if (!source || !has_outputs(*source)) {
        const bool macro = state.target_kind == kMacroTargetKind;
        for (const synth::NodeSpec& node : design.nodes) {
            if (!has_outputs(node) || (!macro && node.id.value == state.target)) continue;
            state.source_module = node.id.value;
            state.source_output = 0;
            break;
        }
    }
    choice(ui, catalog, state.source_module, state.source_output, design);
}

std::optional<DesignEditRequest> module_topology_menu(ulvar::gui::Ui& ui, TopologyMenuView view, std::uint64_t stamp) {
    TopologyAnswer answer = view(ui);
    if (auto* change = std::get_if<TopologyAnswer::TopologyChange>(&answer.change)) {
        DesignEditRequest request{std::string(kModuleTopologyLabel), {}, true, stamp};
        request.edits.push_back(std::move(change->edit));
        return request;
    }
    if (auto* change = std::get_if<TopologyAnswer::SourceChange>(&answer.change)) {
        DesignEditRequest request{std::string(kModuleSourceLabel), {}, false, 0};
        request.edits.push_back(std::move(change->edit));
        return request;
    }
    return std::nullopt;
}

}  // namespace orrin::vale::workbench
