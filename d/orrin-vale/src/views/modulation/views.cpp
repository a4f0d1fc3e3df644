/*
 * Draws the controls that edit the links of a design: its cables, and the modulation routes that
 * end at a parameter. The functions run again for each frame they are shown in. They read the
 * design without writing to it: a confirmed change goes into frame.actions as an edit, while
 * unfinished choices stay in the drafts, the canvas state or values the caller owns. Number fields
 * go through mapping_field, which keeps the precision of the value it edits. Drawn controls are
 * recorded in frame.elements under names that do not depend on the display language.
 */
#include "orrin/vale/workbench/modulation/views.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"
#include "orrin/vale/workbench/graph/endpoint_choice.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/view_routines.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace edits = sound_design::edits;
using synth::MappingValue;
using ulvar::kit::Catalog;

namespace {

// Opening size of the modulation window. The height is only a wish, since
// parameter_modulation_window cuts it to what the screen allows.
constexpr float kModulationWindowWidth = 600.0f;
constexpr float kModulationWindowHeight = 460.0f;
// Shared by the module list and the port list in modulation_source_choice; longer lists scroll.
constexpr float kSourceChoicesMaxHeight = 360.0f;

// A button recorded under its element name; true when clicked.
bool named_button(gui::Ui& ui, const LinkViewFrame& frame, std::string_view text, std::string name) {
    // The face is looked up in the catalog while the name is recorded as given, so an element
    // keeps its name when the language changes.
    const gui::Response response = gui::button(ui, frame.catalog.lookup(text));
    frame.elements.record_owned(std::move(name), response);
    return response.clicked();
}

// An entry of a scrolling list: it is hit only where the list shows it.
void record_list_entry(const LinkViewFrame& frame, const gui::Ui& list, const std::string& name,
                       const gui::Response& entry) {
    // Both the full and the visible rectangle are passed. An entry spanning y 350 to 374 in a list
    // clipped at 360 has a visible part of 350 to 360 only.
    frame.elements.record_rects(name, entry.id, entry.rect, gui::rect_intersect(entry.rect, list.clip_rect()));
}

// Picks between two catalog texts, so that a missing unit does not leave empty brackets. With the
// unit Hz, the pattern "Offset ({unit})" gives "Offset (Hz)"; with no unit the bare text is used.
std::string with_unit(const Catalog& catalog, std::string_view bare, std::string_view templ, std::string_view unit) {
    if (unit.empty()) return std::string(catalog.lookup(bare));
    const ulvar::kit::MessageArg args[] = {{"unit", unit}};
    return ulvar::kit::catalog_format::format_message(catalog.lookup(templ), args);
}

}  // namespace

// Edits a local number of the same width as the value and writes it back on each call, changed or
// not. The value therefore never switches precision here, and a caller finds out about a change by
// comparing the value with the one it started from.
gui::Response mapping_field(gui::Ui& ui, const LinkViewFrame& frame, std::string_view name,
                            std::optional<std::uint64_t> index, MappingValue& value) {
    // The settings are chosen by width as well, so they must be taken from the value before it is
    // rebuilt below.
    const auto settings = NumberFieldSettings::scale_offset(value.is_binary64());
    // The index is given for rows of a list and left empty for single fields, whose name alone
    // tells them apart.
    const NumberFieldKey key{name, index, {}};
    if (value.is_binary64()) {
        double v = value.binary64_value();
        const gui::Response r = number_field(ui, frame.fields, frame.owner, key, v, settings, frame.elements);
        value = MappingValue::binary64(v);
        return r;
    }
    float v = value.binary32_value();
    const gui::Response r = number_field(ui, frame.fields, frame.owner, key, v, settings, frame.elements);
    value = MappingValue::binary32(v);
    return r;
}

// Lists the existing cables, each with its own fields and buttons, then a form for a new one. The
// form works on the draft, which the caller must keep between frames; canvas and show_graph change
// only through a row's "Graph" button.
void connection_add_row(gui::Ui& ui, const LinkViewFrame& frame, CableDraft& draft, GraphCanvasState& canvas,
                        bool& show_graph) {
    const Catalog& catalog = frame.catalog;
    // The position in the list is the cable's identity here: the edits, the canvas selection and
    // the element names all carry this i.
    for (std::size_t i = 0; i < frame.design.cables.size(); ++i) {
        const synth::Cable& cable = frame.design.cables[i];
        // The rows repeat the same labels, so the cable's index salts the ids inside each scope
        // and keeps the rows apart.
        ui.scope(
            gui::UiBuilder{.id_salt = gui::salt(std::string_view("cable"), std::uint64_t{i})}, [&](gui::Ui& section) {
                gui::label(section,
                           endpoint_text(catalog, frame.design, cable.from.node.value, cable.from.port, false) +
                               " \u2192 " +
                               endpoint_text(catalog, frame.design, cable.to.node.value, cable.to.port, true));
                // The fields work on copies, because the design is changed only through edits. The
                // copies are compared with the cable after the row is drawn.
                MappingValue scale = cable.scale;
                MappingValue offset = cable.offset;
                section.horizontal([&](gui::Ui& row) {
                    gui::label(row, catalog.lookup("Scale"));
                    mapping_field(row, frame, "connection-scale:" + std::to_string(i), i, scale);
                    gui::label(row, catalog.lookup("Offset"));
                    mapping_field(row, frame, "connection-offset:" + std::to_string(i), i, offset);
                    // "Graph": a key of the application's table, not an English text.
                    const gui::Response graph = gui::button(row, ui::app_key_text(row.ctx(), "view.graph"));
                    frame.elements.record_owned("connection-graph:" + std::to_string(i), graph);
                    if (graph.clicked()) {
                        // Selecting the cable and showing the graph go together, so that the graph
                        // opens with this cable picked out. The flag is only ever raised here, not
                        // lowered.
                        canvas.select_link(LinkKind::Cable, i, frame.design);
                        show_graph = true;
                    }
                    if (named_button(row, frame, "Remove", "connection-remove:" + std::to_string(i))) {
                        push_panel_edit_action(frame.actions, kRemoveCableLabel, edits::RemoveCable{i});
                    }
                });
                // Equality counts the precision, so a converted value commits too.
                if (!(scale == cable.scale) || !(offset == cable.offset)) {
                    // One edit carries both numbers, so changing just the scale sends the offset
                    // along as it stands.
                    push_panel_edit_action(frame.actions, kCableMappingLabel, edits::SetCableMapping{scale, offset, i});
                }
            });
    }
    gui::separator(ui);
    gui::label(ui, catalog.lookup("Connect output to input"));
    // The source among the modules with outputs, then the target among those with inputs.
    const auto choose = [&](synth::Endpoint& end, bool input_side) {
        std::optional<std::uint32_t> module = end.node.value;
        std::size_t port = end.port;
        ui.horizontal([&](gui::Ui& row) { endpoint_choice(row, frame.design, module, port, input_side); });
        // If the choice comes back without a module, the endpoint keeps the module it had, so the
        // draft always names one.
        end = synth::Endpoint{synth::NodeId{module.value_or(end.node.value)}, static_cast<std::uint8_t>(port)};
    };
    choose(draft.source, false);
    choose(draft.target, true);
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, catalog.lookup("Scale"));
        mapping_field(row, frame, "connection-new-scale", std::nullopt, draft.new_scale);
        gui::label(row, catalog.lookup("Offset"));
        mapping_field(row, frame, "connection-new-offset", std::nullopt, draft.new_offset);
    });
    if (named_button(ui, frame, "Add connection", "connection-add")) {
        // The directions are fixed by the role in the form and not read from the draft, which
        // holds only a node and a port for each end.
        const sound_design::PortReference from{draft.source.node, draft.source.port,
                                               sound_design::PortDirection::Output};
        const sound_design::PortReference to{draft.target.node, draft.target.port, sound_design::PortDirection::Input};
        // Checked at the click against the current design, since the draft may have been filled in
        // several frames earlier. A refused pair adds nothing and leaves the draft as it was.
        auto checked = sound_design::check_connection_ports(from, to, frame.design);
        // Only an output then an input: the check takes either order.
        if (checked && checked->from == draft.source && checked->to == draft.target) {
            // Starts from the cable the check returned and replaces only its scale and offset, so
            // the endpoints are the checked ones.
            synth::Cable cable = *checked;
            // The draft's numbers may have another width than the design's mappings. A binary32
            // draft value of 0.5 becomes a binary64 0.5 when the design uses Binary64, so the new
            // cable agrees with the design.
            const bool wide = frame.design.mapping_precision == synth::PrecisionLaw::Binary64;
            cable.scale = draft.new_scale.in_precision(wide);
            cable.offset = draft.new_offset.in_precision(wide);
            push_panel_edit_action(frame.actions, kConnectModulesLabel, edits::AddCable{cable});
        }
    }
}

// Shows the selected cable's controls, or nothing without a selection. Unlike the rows of
// connection_add_row it pushes no edit for the mapping: changed numbers are left in scale and
// offset, and committing them is up to the caller.
void cable_inspector(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas, MappingValue& scale,
                     MappingValue& offset) {
    if (!canvas.selected_cable) return;
    const Catalog& catalog = frame.catalog;
    // Copied out before drawing, so the buttons below all refer to the same cable even though they
    // change the canvas.
    const std::uint64_t index = canvas.selected_cable->index;
    ui.add_enabled_ui(!frame.locked, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            gui::label(row, catalog.lookup("Scale"));
            mapping_field(row, frame, "graph-scale", std::nullopt, scale);
            gui::label(row, catalog.lookup("Offset"));
            mapping_field(row, frame, "graph-offset", std::nullopt, offset);
        });
        body.horizontal([&](gui::Ui& row) {
            if (named_button(row, frame, "Move source", "graph-move-source")) {
                // No edit is pushed for a move. The click only puts a draft into the canvas, in
                // place of the one that was there, and the cable stays as it is for now.
                canvas.draft = ConnectionDraft::moving_cable_end(index, CableEnd::Output);
            }
            if (named_button(row, frame, "Move input", "graph-move-input")) {
                canvas.draft = ConnectionDraft::moving_cable_end(index, CableEnd::Input);
            }
        });
        if (named_button(body, frame, "Disconnect", "graph-disconnect")) {
            push_panel_edit_action(frame.actions, kDisconnectModulesLabel, edits::RemoveCable{index});
            // A draft started by the move buttons holds this index, which may no longer name the
            // same cable once the removal is applied, so it is dropped together with the cable.
            canvas.cancel_draft();
        }
    });
}

// The counterpart of cable_inspector for a modulation route, with the same contract: nothing is
// drawn without a selected route, and changes to depth and offset stay in the caller's values with
// no edit pushed for them.
void modulation_route_inspector(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas,
                                std::string_view unit, MappingValue& depth, MappingValue& offset) {
    if (!canvas.selected_route) return;
    const Catalog& catalog = frame.catalog;
    const std::uint64_t index = canvas.selected_route->index;
    ui.add_enabled_ui(!frame.locked, [&](gui::Ui& body) {
        body.horizontal([&](gui::Ui& row) {
            // The unit appears in the label text only; the number in the field is neither
            // converted nor scaled by it.
            gui::label(row, with_unit(catalog, "Modulation depth", "Modulation depth ({unit})", unit));
            mapping_field(row, frame, "graph-modulation-scale", std::nullopt, depth);
        });
        body.horizontal([&](gui::Ui& row) {
            gui::label(row, with_unit(catalog, "Offset", "Offset ({unit})", unit));
            mapping_field(row, frame, "graph-modulation-offset", std::nullopt, offset);
        });
        body.horizontal([&](gui::Ui& row) {
            if (named_button(row, frame, "Move source", "graph-modulation-move-source")) {
                // As with cables, a move begins as a canvas draft that carries the route's index
                // and the end to be moved.
                canvas.draft = ConnectionDraft::moving_route_end(index, RouteEnd::Source);
            }
            if (named_button(row, frame, "Move target", "graph-modulation-move-target")) {
                canvas.draft = ConnectionDraft::moving_route_end(index, RouteEnd::Target);
            }
        });
        if (named_button(body, frame, "Disconnect", "graph-modulation-disconnect")) {
            push_panel_edit_action(frame.actions, kDisconnectModulationLabel, edits::RemoveModulation{index});
            // The draft may hold the index of the route being removed, so it must not outlive it.
            canvas.cancel_draft();
        }
    });
}

// Draws the existing routes of the chosen target through the routes callback, then the form for a
// new route. Without a usable target the form is replaced by a hint.
void parameter_modulation_body(gui::Ui& ui, const LinkViewFrame& frame, RouteDraft& draft, RouteListView routes) {
    const Catalog& catalog = frame.catalog;
    gui::label(ui, catalog.lookup("Module outputs add offsets in the target parameter's physical unit."));
    ui.add_enabled_ui(!frame.locked, [&](gui::Ui& section) {
        if (draft.target) {
            routes(section, *draft.target);
            gui::separator(section);
        }
        // Must come before the fields, because mapping_field takes its width from the value it is
        // given. connection_add_row instead converts its draft when the cable is added.
        bring_to_mapping_precision(draft, frame.design);
        // The lines after the null check read draft.target directly, so they rely on a descriptor
        // being found only when a target is set.
        const synth::ParameterDescriptor* target = route_draft_target(draft, frame.design);
        if (target == nullptr) {
            gui::label(section, catalog.lookup("Choose CV beside a parameter to add a route."));
            // Leaves only this lambda, not the whole function, so the "Close" button below is
            // still drawn.
            return;
        }
        // For module 3 and a parameter labelled Cutoff, the English pattern gives "Target: #3
        // Cutoff". The label goes through the catalog on its own before it is put into the
        // sentence.
        const std::string module = std::to_string(draft.target->node.value);
        const ulvar::kit::MessageArg args[] = {{"module", module}, {"name", catalog.lookup(target->label)}};
        gui::label(section,
                   ulvar::kit::catalog_format::format_message(catalog.lookup("Target: #{module} {name}"), args));
        modulation_source_choice(section, frame, draft);
        section.horizontal([&](gui::Ui& row) {
            gui::label(row, catalog.lookup("Scale"));
            mapping_field(row, frame, "modulation-new-scale", std::nullopt, draft.new_scale);
            gui::label(row, catalog.lookup("Offset"));
            mapping_field(row, frame, "modulation-new-offset", std::nullopt, draft.new_offset);
        });
        if (named_button(section, frame, "Add route", "modulation-add")) {
            // An empty result means the draft does not make a route; the click then pushes nothing
            // and the draft stays for further changes.
            if (auto route = route_draft_edit(draft, frame.design)) {
                push_panel_edit_action(frame.actions, kConnectModulationLabel, edits::AddModulation{*route});
            }
        }
    });
    // Kept outside the enabled scope above, so the window can still be closed while the frame is
    // locked.
    if (named_button(ui, frame, "Close", "modulation-close")) draft.open = false;
}

// Draws two linked boxes, one for the source module and one for its output port. A click in a list
// is first kept in a local and applied after the box is drawn, so the draft does not change while
// the entries are compared with it.
void modulation_source_choice(gui::Ui& ui, const LinkViewFrame& frame, RouteDraft& draft) {
    const Catalog& catalog = frame.catalog;
    // Runs before the lookup, which depends on the module number held in the draft.
    prepare_modulation_source(draft, frame.design);
    // The module may be absent from the design. The span is then empty, which the code below
    // treats like a module without outputs.
    const synth::NodeSpec* source = find_module(frame.design, draft.source_module);
    const std::span<const synth::PortDescriptor> ports =
        source ? source->kind.outputs() : std::span<const synth::PortDescriptor>{};
    // A port left over from another module may not exist here: port 3 on a module with two outputs
    // falls back to port 0. With no outputs at all it is 0 too, so later reads still have to check
    // the size.
    if (draft.source_port >= ports.size()) draft.source_port = 0;
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, catalog.lookup("Source"));
        const std::string module_text = "#" + std::to_string(draft.source_module);
        // A fixed id, because the box's label changes with the choice. The same id is needed again
        // below to find the popup and close it.
        const gui::Id node_combo = gui::id_of(std::string_view("parameter-modulation-source-node"));
        std::optional<std::uint32_t> picked_module;
        const gui::Response node_box = gui::combo_box(
            row, {.id = node_combo, .label = module_text, .selected_text = module_text}, [&](gui::ComboList& list) {
                const auto shown =
                    gui::ScrollArea::vertical()
                        .id(gui::id_of(std::string_view("node-choices-viewport")))
                        .max_height(kSourceChoicesMaxHeight)
                        .show(list.ui(), [&](gui::Ui& entries) {
                            for (const synth::NodeSpec& m : frame.design.nodes) {
                                // Modules that has_named_output turns down are left out of the
                                // list, so they cannot be picked as a source.
                                if (!has_named_output(m)) continue;
                                const std::string text = "#" + std::to_string(m.id.value) + " " +
                                                         translated_module_kind_name(catalog, m.kind.code());
                                const gui::Response entry =
                                    gui::selectable(entries, m.id.value == draft.source_module, text);
                                record_list_entry(frame, entries,
                                                  "modulation-source-node:" + std::to_string(m.id.value), entry);
                                if (entry.clicked()) picked_module = m.id.value;
                            }
                        });
                // The list's visible area is recorded beside its entries, whose recorded hit areas
                // are clipped to what the list shows.
                frame.elements.record_rect("modulation-source-node-viewport", shown.id, shown.inner_rect);
            });
        frame.elements.record("modulation-source-node", node_box);
        if (picked_module) {
            // Closed by hand on a pick, through the popup id derived from the box's own id.
            gui::popup::close(row.ctx(), gui::ComboBox::popup_id(node_combo));
            choose_modulation_source(draft, *picked_module);
        }

        // The size is tested again because ports can be empty, and because it still describes the
        // former module when another one was picked just above. The port list catches up on the
        // next call.
        const std::string port_text = draft.source_port < ports.size()
                                          ? translate_port_name(catalog, ports[draft.source_port].name)
                                          : std::string(catalog.lookup("Output"));
        const gui::Id port_combo = gui::id_of(std::string_view("parameter-modulation-source-port"));
        std::optional<std::uint8_t> picked_port;
        const gui::Response port_box = gui::combo_box(
            row, {.id = port_combo, .label = port_text, .selected_text = port_text}, [&](gui::ComboList& list) {
                const auto shown =
                    gui::ScrollArea::vertical()
                        .id(gui::id_of(std::string_view("port-choices-viewport")))
                        .max_height(kSourceChoicesMaxHeight)
                        .show(list.ui(), [&](gui::Ui& entries) {
                            for (std::size_t i = 0; i < ports.size(); ++i) {
                                const gui::Response entry = gui::selectable(
                                    entries, i == draft.source_port, translate_port_name(catalog, ports[i].name));
                                record_list_entry(frame, entries, "modulation-source-port:" + std::to_string(i), entry);
                                // The port's position in the list is what the draft stores, in
                                // eight bits, so the cast relies on an index of at most 255.
                                if (entry.clicked()) picked_port = static_cast<std::uint8_t>(i);
                            }
                        });
                frame.elements.record_rect("modulation-source-port-viewport", shown.id, shown.inner_rect);
            });
        frame.elements.record("modulation-source-port", port_box);
        if (picked_port) {
            gui::popup::close(row.ctx(), gui::ComboBox::popup_id(port_combo));
            draft.source_port = *picked_port;
        }
    });
}

// Shows the body in a window while draft.open is set. The window is handed that same flag, which
// the body's "Close" button also clears, so either way of closing ends in one state.
void parameter_modulation_window(gui::Context& ctx, const LinkViewFrame& frame, RouteDraft& draft,
                                 RouteListView routes) {
    if (!draft.open) return;
    // Leaves 64 units of the screen free but never goes below 180. A screen 480 high gives 416,
    // which also lowers the opening height from 460; one 200 high gives 180. The width has no
    // upper limit.
    const float max_height = std::max(ctx.screen_rect().height() - 64.0f, 180.0f);
    const auto shown = gui::Window(gui::id_of(std::string_view("parameter-modulation-window")),
                                   frame.catalog.lookup("Parameter modulation"))
                           .default_size({kModulationWindowWidth, std::min(kModulationWindowHeight, max_height)})
                           .max_size({std::numeric_limits<float>::infinity(), max_height})
                           .open(&draft.open)
                           .show(ctx, [&](gui::Ui& inner) { parameter_modulation_body(inner, frame, draft, routes); });
    // Recorded only when the window was really drawn, since otherwise there is no response to
    // record.
    if (shown) frame.elements.record("parameter-modulation-window", shown->response);
}

// Draws a searchable list of a module's parameters. Returns true only in the frame in which a row
// is clicked, with the pick already stored in the canvas; the search text belongs to the caller
// and has to persist between frames.
bool graph_target_choices(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas, std::string& search,
                          const synth::NodeSpec& module) {
    const Catalog& catalog = frame.catalog;
    const std::uint32_t m = module.id.value;
    bool chosen = false;
    const float width = target_chooser_width(ui.available_width());
    // The module number is part of this scope's id and of the ids of the search field and the
    // list, so choosers for different modules do not share state.
    ui.scope(gui::UiBuilder{.id_salt = gui::salt(std::string_view("graph-target-chooser"), std::uint64_t{m})},
             [&](gui::Ui& popup) {
                 popup.set_max_width(width);
                 gui::TextEditOptions options;
                 options.id = gui::id_of(std::string_view("graph-target-search"), std::uint64_t{m});
                 options.hint = catalog.lookup("Search parameter name or ID");
                 options.desired_width = kTargetChooserMaxWidth;
                 const gui::TextEditOutput field = gui::text_edit(popup, search, options);
                 frame.elements.record_owned(target_search_element(m), field.response);
                 // Built after the text field has run, so the count and the rows already reflect
                 // what was typed in this frame.
                 const auto candidates = target_candidates(module.kind, search, catalog);
                 frame.elements.record_owned(target_count_element(m),
                                             gui::label(popup, target_count_text(catalog, candidates.size())));
                 // The width limit serves as the height limit too, unless less room is left in the
                 // popup.
                 const float height = std::min(popup.available_size().y, kTargetChooserMaxWidth);
                 gui::ScrollArea::vertical()
                     .id(gui::id_of(std::string_view("graph-target-choices"), std::uint64_t{m}))
                     .max_height(height)
                     .show_rows(popup, kTargetChoicePitch, candidates.size(),
                                [&](gui::Ui& list, std::size_t first, std::size_t end) {
                                    // Only the rows from first up to, but not including, end are
                                    // drawn and recorded. This works because the rows are laid out
                                    // at one fixed pitch, so the list can be placed without
                                    // drawing the others.
                                    for (std::size_t i = first; i < end; ++i) {
                                        const synth::ParameterDescriptor& d = *candidates[i];
                                        // Both the module and the parameter must match, because a
                                        // parameter number alone does not say which module it
                                        // belongs to.
                                        const bool selected = canvas.selected_parameter &&
                                                              canvas.selected_parameter->module == m &&
                                                              canvas.selected_parameter->parameter == d.parameter;
                                        const gui::Response row =
                                            gui::selectable(list, selected, target_choice_text(catalog, d));
                                        frame.elements.record_owned(target_choice_element(m, d.parameter), row);
                                        if (row.clicked()) {
                                            canvas.selected_parameter = ParameterSelection{m, d.parameter};
                                            chosen = true;
                                        }
                                    }
                                });
             });
    return chosen;
}

// Neither button pushes an edit; they change only the canvas state, so the design itself is
// untouched.
void graph_arrange_buttons(gui::Ui& ui, const LinkViewFrame& frame, GraphCanvasState& canvas) {
    // Keyed texts: the application's key catalog, not the worded one.
    const auto keyed_button = [&](gui::Ui& row, std::string_view key, std::string name) {
        const gui::Response response = gui::button(row, ui::app_key_text(row.ctx(), key));
        frame.elements.record_owned(std::move(name), response);
        return response.clicked();
    };
    ui.horizontal([&](gui::Ui& row) {
        if (keyed_button(row, "graph.fit", "graph-fit")) canvas.fit_request = true;
        if (keyed_button(row, "graph.arrange", "graph-arrange")) {
            // The stored viewport is passed through usable_viewport first, and the layout is
            // computed for the size that comes back.
            const ulvar::gui::Vec2 viewport = usable_viewport(canvas.viewport);
            // Replaces all positions at once, so placements made by hand are lost. The fit request
            // that follows asks for the view to be adjusted to the new layout.
            canvas.positions = layout_placement(frame.design, viewport.x, viewport.y);
            canvas.fit_request = true;
        }
    });
}

}  // namespace orrin::vale::workbench
