/*
 * Attaches hover text about the running compiled patch to a module's or parameter's response. Both
 * decorators hand the response back without hover text when nothing is running or the module is
 * not in the running patch.
 */
#include "orrin/vale/workbench/panels/decorations.hpp"

#include <algorithm>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

const synth::compile::ExecutableNode* find_running_module(const synth::compile::CompiledPatch& running,
                                                          synth::NodeId module) noexcept {
    // The binary search needs `running.nodes` in ascending order of `planned.id`. With ids 2, 5,
    // 9, a search for 6 stops at 9, so the equality test below is what rejects a missing module.
    const auto it = std::lower_bound(
        running.nodes.begin(), running.nodes.end(), module,
        [](const synth::compile::ExecutableNode& node, synth::NodeId id) { return node.planned.id < id; });
    if (it == running.nodes.end() || it->planned.id != module) return nullptr;
    return &*it;
}

gui::Response decorate_module_response(gui::Ui& ui, gui::Response response,
                                       const synth::compile::CompiledPatch* running, synth::NodeId module,
                                       RunningHoverText text) {
    if (!running) return response;
    const auto* node = find_running_module(*running, module);
    if (!node) return response;
    gui::on_hover_text(ui, response, text(*node, std::nullopt));
    return response;
}

gui::Response decorate_parameter_response(gui::Ui& ui, gui::Response response,
                                          const synth::compile::CompiledPatch* running, synth::NodeId module,
                                          synth::ParameterId parameter, RunningHoverText text) {
    if (!running) return response;
    const auto* node = find_running_module(*running, module);
    if (!node) return response;
    // The row is looked up under the running node's kind; a parameter that kind does not have gets
    // no hover text.
    const auto row =
        synth::parameter_catalog::position(synth::parameter_catalog::key_of(node->planned.kind), parameter);
    if (!row) return response;
    gui::on_hover_text(ui, response, text(*node, row));
    return response;
}

}  // namespace orrin::vale::workbench
