/*
 * Lets the user pick a module and one of its ports, on either the input or the output side.
 * endpoint_choice_model first repairs the caller's selection against the current patch and builds
 * the texts; endpoint_choice then draws two combo boxes from them and writes a pick back. The
 * selection lives with the caller, in `module` and `port`, and both functions may change it.
 */
#include "orrin/vale/workbench/graph/endpoint_choice.hpp"

#include <algorithm>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/vale/workbench/effects/edits.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

namespace {

std::span<const synth::PortDescriptor> side_ports(const synth::NodeSpec& node, bool input_side) {
    return input_side ? node.kind.inputs() : node.kind.outputs();
}

// Null means either that nothing is selected or that the selected module is no longer in the
// patch; the caller treats both alike. The pointer refers into design.nodes.
const synth::NodeSpec* endpoint_node(const synth::Patch& design, std::optional<std::uint32_t> module) {
    if (!module) return nullptr;
    const auto it = std::find_if(design.nodes.begin(), design.nodes.end(),
                                 [&](const synth::NodeSpec& n) { return n.id.value == *module; });
    return it == design.nodes.end() ? nullptr : &*it;
}

}  // namespace

// Besides building the model, this corrects `module` and `port` in place, so they must be read
// after the call and not before it.
EndpointChoiceModel endpoint_choice_model(const Catalog& catalog, const synth::Patch& design,
                                          std::optional<std::uint32_t>& module, std::size_t& port, bool input_side) {
    EndpointChoiceModel m;
    const synth::NodeSpec* node = endpoint_node(design, module);
    // A selected module without ports on this side is as useless as a missing one. The first
    // module in patch order that has such a port takes its place; if there is none, `module` stays
    // empty and `port` is 0.
    if (!node || side_ports(*node, input_side).empty()) {
        node = nullptr;
        module.reset();
        port = 0;
        for (const synth::NodeSpec& n : design.nodes) {
            if (side_ports(n, input_side).empty()) continue;
            node = &n;
            module = n.id.value;
            break;
        }
    }
    for (const synth::NodeSpec& n : design.nodes) {
        // Modules without a port on this side are not offered, which matches the rule used for the
        // fallback above.
        if (side_ports(n, input_side).empty()) continue;
        std::string text = "#" + std::to_string(n.id.value) + " ";
        text += translated_module_kind_name(catalog, n.kind.code());
        m.modules.push_back({n.id.value, std::move(text)});
    }
    if (module) m.module_text = "#" + std::to_string(*module);
    const std::span<const synth::PortDescriptor> ports =
        node ? side_ports(*node, input_side) : std::span<const synth::PortDescriptor>{};
    // A port index left over from a module with more ports returns to the first: index 5 with 3
    // ports becomes 0.
    if (port >= ports.size()) port = 0;
    for (const synth::PortDescriptor& p : ports) {
        std::string text(catalog.lookup(p.name));
        // The escaped bytes are the UTF-8 form of a middle dot, which separates the port's name
        // from its signal kind.
        text += " \xc2\xb7 ";
        text += signal_kind_name(p.signal);
        m.ports.push_back(std::move(text));
    }
    // After the correction above, the index is out of range only when there are no ports at all.
    m.port_text = port < ports.size() ? std::string(catalog.lookup(ports[port].name))
                                      : std::string(catalog.lookup("Choose port"));
    return m;
}

void endpoint_choice(gui::Ui& ui, const synth::Patch& design, std::optional<std::uint32_t>& module, std::size_t& port,
                     bool input_side) {
    const Catalog catalog = app_catalog(ui.ctx());
    const EndpointChoiceModel m = endpoint_choice_model(catalog, design, module, port, input_side);
    // The side is part of both ids, so an input picker and an output picker can be told apart.
    const gui::Id node_id = gui::id_of("endpoint-node", input_side);
    std::optional<std::uint32_t> picked_module;
    gui::combo_box(ui, {.id = node_id, .label = m.module_text, .selected_text = m.module_text},
                   [&](gui::ComboList& list) {
                       for (const EndpointModuleEntry& e : m.modules) {
                           if (gui::selectable(list.ui(), module == e.module, e.text).clicked()) {
                               picked_module = e.module;
                           }
                       }
                   });
    // The pick is applied after the list has been drawn, so every row was compared with the same
    // selection. The port goes back to 0 because an index means nothing across modules. `m` was
    // built before the pick, so the port box below still lists the previous module's ports until
    // the next call.
    if (picked_module) {
        gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(node_id));
        module = picked_module;
        port = 0;
    }
    const gui::Id port_id = gui::id_of("endpoint-port", input_side);
    std::optional<std::size_t> picked_port;
    gui::combo_box(ui, {.id = port_id, .label = m.port_text, .selected_text = m.port_text}, [&](gui::ComboList& list) {
        for (std::size_t i = 0; i < m.ports.size(); ++i) {
            if (gui::selectable(list.ui(), i == port, m.ports[i]).clicked()) picked_port = i;
        }
    });
    if (picked_port) {
        gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(port_id));
        port = *picked_port;
    }
}

}  // namespace orrin::vale::workbench
