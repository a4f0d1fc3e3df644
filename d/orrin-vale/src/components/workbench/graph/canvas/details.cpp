/*
 * Shows the details of the link selected on the graph canvas: a title, editors for its scale and
 * offset, and for a cable also what its input does when disconnected. A selected modulation route
 * is handled first and hides any cable details. The selection stores an index and a copy of the
 * link, and both must still match the design before anything is shown. The design is only read
 * here; a changed mapping is pushed to the action list as an edit that names the link by index.
 */
#include "orrin/vale/workbench/graph/details.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <string>

#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/synth/modular/compile/note_start.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/graph/paint/ports.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
using ulvar::kit::MessageArg;
using ulvar::kit::catalog_format::format_message_into;

// Compares bit patterns, not numbers. A NaN equals itself here, so an unedited NaN does not queue
// an edit on every frame, while 0.0 and -0.0 count as different. Values of different width differ
// even when both are 0.5.
bool same_mapping_value(const synth::MappingValue& a, const synth::MappingValue& b) noexcept {
    if (a.is_binary64() != b.is_binary64()) return false;
    if (a.is_binary64())
        return std::bit_cast<std::uint64_t>(a.binary64_value()) == std::bit_cast<std::uint64_t>(b.binary64_value());
    return std::bit_cast<std::uint32_t>(a.binary32_value()) == std::bit_cast<std::uint32_t>(b.binary32_value());
}

namespace {

// Decimal digits without allocating.
struct Decimal {
    // A 64-bit number needs at most 20 digits, so 24 characters are enough and the conversion
    // result needs no error check.
    std::array<char, 24> digits{};
    std::size_t size = 0;
    explicit Decimal(std::uint64_t value) noexcept {
        size = static_cast<std::size_t>(std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr -
                                        digits.data());
    }
    // Points into this object, so the Decimal must outlive the message arguments built from it.
    // The callers keep theirs as named locals for that reason.
    std::string_view view() const noexcept { return {digits.data(), size}; }
};

// The lines are formatted every frame: one buffer per thread keeps its storage.
std::string& line_buffer() {
    thread_local std::string buffer;
    return buffer;
}

// Tells whether the selection's copy still describes the cable at that index. After a deletion or
// reorder the index may point at another cable, and comparing the ends and the mapping catches
// that.
bool same_cable(const synth::Cable& a, const synth::Cable& b) noexcept {
    return a.from == b.from && a.to == b.to && same_mapping_value(a.scale, b.scale) &&
           same_mapping_value(a.offset, b.offset);
}

// The same check for a modulation route, with its target parameter in place of an input.
bool same_route(const synth::ParameterModulation& a, const synth::ParameterModulation& b) noexcept {
    return a.from == b.from && a.target == b.target && same_mapping_value(a.scale, b.scale) &&
           same_mapping_value(a.offset, b.offset);
}

// Finds a port by node, number and direction and returns a copy of its descriptor, or nothing if
// the lookup fails. The direction is needed because the endpoint itself does not say whether its
// port number means an input or an output.
std::optional<synth::PortDescriptor> resolve(const synth::Patch& design, synth::Endpoint endpoint,
                                             sound_design::PortDirection direction) {
    auto port = sound_design::find_port({endpoint.node, endpoint.port, direction}, design);
    if (!port) return std::nullopt;
    return *port;
}

// Builds the text for what an input uses without a cable. When the fallback is another input, its
// argument is that input's port number on the same node, and the input's translated name is added.
// If that port cannot be found, the general text stands alone.
std::string behavior_text(const Catalog& catalog, const synth::Patch& design, const synth::Cable& cable,
                          const synth::PortDescriptor& input) {
    std::string behavior(catalog.lookup(unwired_value_key(input.fallback)));
    if (input.fallback.kind == synth::PortFallbackKind::Input) {
        // The forwarded input by its name: "input cutoff".
        if (auto forwarded =
                resolve(design, {cable.to.node, input.fallback.argument}, sound_design::PortDirection::Input)) {
            behavior += ' ';
            behavior += translate_port_name(catalog, forwarded->name);
        }
    }
    return behavior;
}

void modulation_details(gui::Ui& ui, const synth::Patch& design, const GraphCanvasState& canvas,
                        std::vector<PanelAction>& actions, const MappingInspectors& inspectors) {
    if (!canvas.selected_route) return;
    const RouteSelection& selected = *canvas.selected_route;
    // The design can shrink while a route stays selected, so the index is tested before it is
    // used. The comparison with the stored copy then rejects a different route that has moved into
    // that place.
    if (selected.index >= design.modulations.size()) return;
    const synth::ParameterModulation& route = design.modulations[selected.index];
    if (!same_route(route, selected.route)) return;
    const synth::ParameterDescriptor* descriptor = modulatable_parameter(design, route.target);
    if (!descriptor) return;
    const auto source = resolve(design, route.from, sound_design::PortDirection::Output);
    if (!source) return;

    const Catalog catalog = app_catalog(ui.ctx());
    // Routes are numbered from 1 for the reader, so index 0 is shown as 1. The stored index stays
    // zero-based, and the edit below uses it unchanged.
    const Decimal index(selected.index + 1);
    const Decimal from(route.from.node.value);
    const Decimal to(route.target.node.value);
    const std::string source_name = translate_port_name(catalog, source->name);
    const MessageArg args[] = {{"index", index.view()},
                               {"from", from.view()},
                               {"source", source_name},
                               {"to", to.view()},
                               {"parameter", catalog.lookup(descriptor->label)}};
    std::string& line = line_buffer();
    format_message_into(line, catalog.lookup("Modulation {index}: #{from} {source} → #{to} {parameter}"), args);
    gui::Response title = gui::label(ui, line);
    // The help is put together only while the title is hovered, so the other frames do not build
    // this longer text.
    if (title.hovered) {
        std::string help(
            catalog.lookup("Adds source × depth + offset to the parameter value. Routes sum before the "
                           "parameter range and smoothing are applied; units are not converted "
                           "automatically."));
        help += '\n';
        help += parameter_hover_text(catalog, *descriptor);
        gui::on_hover_text(ui, title, help);
    }

    // The inspector works on copies. Comparing them with the route afterwards shows whether the
    // user changed anything, and an untouched frame queues no edit.
    synth::MappingValue depth = route.scale;
    synth::MappingValue offset = route.offset;
    inspectors.route(ui, descriptor_unit_label(catalog, *descriptor), depth, offset);
    if (!same_mapping_value(depth, route.scale) || !same_mapping_value(offset, route.offset)) {
        // Starting from a full copy keeps the source and the target, since the edit replaces the
        // whole route and not just its mapping.
        synth::ParameterModulation edited = route;
        edited.scale = depth;
        edited.offset = offset;
        push_panel_edit_action(actions, kModulationMappingLabel,
                               sound_design::edits::ReplaceModulation{edited, selected.index});
    }
}

}  // namespace

// Draws the whole details area: first the hint of an open draft, if there is one, then the
// selected route or cable. It returns without further output when nothing is selected or the
// selection no longer matches the design.
void connection_details(gui::Ui& ui, const synth::Patch& design, const GraphCanvasState& canvas,
                        std::vector<PanelAction>& actions, const MappingInspectors& inspectors) {
    if (const auto hint = draft_hint(canvas.draft, app_catalog(ui.ctx()))) gui::label(ui, *hint);
    if (canvas.selected_route) {
        // A selected route ends the function here even if its details turn out to be empty, so a
        // cable that is also selected is not shown in its place.
        modulation_details(ui, design, canvas, actions, inspectors);
        return;
    }
    if (!canvas.selected_cable) return;
    const CableSelection& selected = *canvas.selected_cable;
    if (selected.index >= design.cables.size()) return;
    const synth::Cable& cable = design.cables[selected.index];
    // An index in range is not enough: after an edit it may belong to another cable, and the
    // inspector would then change the wrong one.
    if (!same_cable(cable, selected.cable)) return;
    // The cable is in the design, so both ends resolve; a design that
    // breaks that shows nothing rather than half a title.
    const auto source = resolve(design, cable.from, sound_design::PortDirection::Output);
    const auto input = resolve(design, cable.to, sound_design::PortDirection::Input);
    if (!source || !input) return;

    const Catalog catalog = app_catalog(ui.ctx());
    const Decimal index(selected.index + 1);
    const Decimal from(cable.from.node.value);
    const Decimal to(cable.to.node.value);
    const std::string source_name = translate_port_name(catalog, source->name);
    const std::string input_name = translate_port_name(catalog, input->name);
    const MessageArg title_args[] = {{"index", index.view()},
                                     {"from", from.view()},
                                     {"source", source_name},
                                     {"to", to.view()},
                                     {"input", input_name}};
    std::string& line = line_buffer();
    format_message_into(line, catalog.lookup("Connection {index}: #{from} {source} → #{to} {input}"), title_args);
    gui::label(ui, line);

    // Copies for the inspector to change. The design keeps its values until the queued edit is
    // applied, so the comparison below is against the old mapping.
    synth::MappingValue scale = cable.scale;
    synth::MappingValue offset = cable.offset;
    inspectors.cable(ui, scale, offset);
    if (!same_mapping_value(scale, cable.scale) || !same_mapping_value(offset, cable.offset)) {
        // This edit carries only the two values and the index, unlike the route edit, which
        // replaces the whole record.
        push_panel_edit_action(actions, kConnectionMappingLabel,
                               sound_design::edits::SetCableMapping{scale, offset, selected.index});
    }

    gui::label(ui, catalog.lookup("Contribution: source × scale + offset. All cables at this input are added "
                                  "together."));
    const std::string behavior = behavior_text(catalog, design, cable, *input);
    const MessageArg behavior_args[] = {{"behavior", behavior}};
    // Reuses the buffer that held the title, which is why this comes after the title's label has
    // been drawn.
    format_message_into(line, catalog.lookup("When disconnected: {behavior}"), behavior_args);
    gui::label(ui, line);
}

}  // namespace orrin::vale::workbench
