/*
 * Draws the inspector page for the selected module and gathers what the user did as data in
 * InspectorOutput, leaving the patch untouched. module_inspector_page runs the stages from top to
 * bottom: the header, the pickers and the parameter rows, with a hosted editor in between for the
 * kinds that have one. Heights are measured from how far the ui has already filled, so the order
 * of the stages matters. InspectorState carries the filter text, the edit counter and reusable
 * buffers from frame to frame, while the flag for an open filter field lives in the gui context's
 * memory, one per module.
 */
#include "orrin/vale/views/inspector/inspector.hpp"

#include "orrin/base/format.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/unicode/case.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/views/inspector/control_laws.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/exact_entry.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/signals/precision_note.hpp"
#include "orrin/vale/workbench/ui_context.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;
namespace pv = wb::parameter_value;
using synth::NodeKindCode;

namespace {

// "{prefix}:{module}:{name}" in a kept buffer.
std::string& element_id(std::string& buffer, std::string_view prefix, std::uint32_t module, std::string_view name) {
    // The result is the caller's own buffer, so a second call with the same buffer overwrites the
    // first id. That is why a row uses separate scratch strings for its label, field, slider and
    // actions button. Prefix "slider", module 7 and name "gain" give "slider:7:gain".
    buffer.assign(prefix);
    fmt::format_to(std::back_inserter(buffer), ":{}:{}", module, name);
    return buffer;
}

// These kinds take the sequencer branch of the page and get no filter button in the header.
bool is_sequencer(NodeKindCode code) noexcept {
    return code == NodeKindCode::StepSequencer || code == NodeKindCode::ControlSequencer;
}

// The pointer leads into design.nodes, so it holds only while that list is unchanged. It is null
// when nothing is selected and also when the remembered id is no longer in the patch.
const synth::NodeSpec* selected_module(const synth::Patch& design, const InspectorState& state) noexcept {
    if (!state.selected) return nullptr;
    const auto found = std::find_if(design.nodes.begin(), design.nodes.end(),
                                    [&](const synth::NodeSpec& n) { return n.id.value == state.module; });
    return found == design.nodes.end() ? nullptr : &*found;
}

// The stored value, or the default in the module's precision.
wb::ParameterValue current_value(const synth::NodeSpec& module, const synth::ParameterDescriptor& descriptor) {
    // A stored value keeps its own width, whatever precision the module is set to; the module's
    // precision decides only for a parameter that has no stored value.
    if (const auto stored = module.parameters.get(descriptor.parameter)) {
        if (stored->is_binary64()) return pv::Double{stored->binary64_value()};
        return pv::Single{stored->binary32_value()};
    }
    if (module.parameters.precision() == synth::MapPrecision::Binary64) {
        // The float default is widened, not re-read as decimal: a default of 0.1f becomes about
        // 0.10000000149 as a double. parameter_row passes a flag for this case to the exact field.
        return pv::Double{static_cast<double>(descriptor.default_value)};
    }
    return pv::Single{descriptor.default_value};
}

// The width of the value picks the edit type, so a double is not narrowed on its way into the
// patch.
sound_design::SoundEdit set_parameter(std::uint32_t module, synth::ParameterId parameter,
                                      const wb::ParameterValue& value) {
    if (const auto* d = std::get_if<pv::Double>(&value)) {
        return sound_design::edits::SetParameter64{sound_design::edits::ParameterOperation::Set, d->value,
                                                   synth::NodeId{module}, parameter};
    }
    return sound_design::edits::SetParameter{sound_design::edits::ParameterOperation::Set,
                                             std::get<pv::Single>(value).value, synth::NodeId{module}, parameter};
}

// A transaction of a hosted editor's edits, when it made any.
void queue_hosted(const HostedEditorResult& result, std::string label, InspectorOutput& out) {
    // Both tests are needed: the baseline is dereferenced below, and a list without edits would
    // queue an empty action.
    if (result.edits.empty() || !result.baseline) return;
    out.actions.push_back(
        wb::panel_actions::EditList{*result.baseline, std::move(label), result.edits, result.revision});
}

// The hover of a module, or of one of its parameters, that the running
// program has: the caller's text, else the program's precision note at the
// note's width.
gui::Response running_hover(gui::Ui& ui, gui::Response response, const InspectorContext& context,
                            const ulvar::kit::Catalog& catalog, synth::NodeId module,
                            std::optional<synth::ParameterId> parameter) {
    // With no running program the response goes back unchanged, so callers can pass any label
    // through here without checking first.
    if (!context.running) return response;
    const auto note = [&](const synth::compile::ExecutableNode& node, std::optional<std::size_t> row) {
        return wb::running_precision_text(catalog, *context.running, node, row);
    };
    // The fallback note captures by reference, so this text must not be kept beyond the call.
    const wb::RunningHoverText text = context.live_text ? *context.live_text : wb::RunningHoverText(note);
    // The tooltip width is style shared with whatever this ui draws next, so it is saved here and
    // put back before returning. An early return between the two would leave later tooltips at the
    // note's width.
    const float kept = ui.style().spacing.tooltip_width;
    if (!context.live_text) ui.style_mut().spacing.tooltip_width = wb::kPrecisionNoteMaxWidth;
    response = parameter ? wb::decorate_parameter_response(ui, response, context.running, module, *parameter, text)
                         : wb::decorate_module_response(ui, response, context.running, module, text);
    ui.style_mut().spacing.tooltip_width = kept;
    return response;
}

bool parameter_filter_toggle(gui::Ui& ui, const ulvar::kit::Catalog& catalog, InspectorState& state,
                             std::uint32_t module, InspectorOutput& out) {
    // The open flag is kept per module, but state.filter is one text for the whole inspector. The
    // button is therefore also lit when the flag is off and text is still narrowing the rows.
    const gui::Id id = filter_open_id(module);
    bool open = wb::memory_flag_get(ui.ctx(), id);
    const gui::Response r = ulvar::kit::button(ui, ulvar::kit::IconButtonOptions{
                                                       .tooltip = catalog.lookup(kFilterHint),
                                                       .icon = ulvar::kit::KitIcon::Search,
                                                       .size = ulvar::kit::IconButtonSize::Small,
                                                       .selected = open || !state.filter.empty(),
                                                   });
    out.elements.record("parameter-filter-toggle", r);
    if (r.clicked()) {
        // Closing also drops the text; otherwise the rows would stay filtered, and
        // module_parameters_list would go on showing the field because the filter is not empty.
        if (open) state.filter.clear();
        open = !open;
        wb::memory_flag_set(ui.ctx(), id, open);
    }
    return open;
}

void inspector_header(gui::Ui& ui, const InspectorContext& context, InspectorState& state,
                      const synth::NodeSpec& module, InspectorOutput& out) {
    const ulvar::kit::Catalog catalog = wb::app_catalog(ui.ctx());
    ui.horizontal([&](gui::Ui& row) {
        std::string& title = state.scratch.title;
        title.assign("#");
        fmt::format_to(std::back_inserter(title), "{} ", module.id.value);
        // The kind's code indexes the name table directly, so the table must keep the order of the
        // NodeKindCode values.
        title.append(catalog.lookup(wb::MODULE_KIND_NAMES[static_cast<std::size_t>(module.kind.code())]));
        gui::Response r = gui::label(row, title);
        r = running_hover(row, r, context, catalog, module.id, std::nullopt);
        out.elements.record("module-numerics", r);
        if (!is_sequencer(module.kind.code())) parameter_filter_toggle(row, catalog, state, module.id.value, out);
    });
}

void topology_pickers(gui::Ui& ui, const InspectorContext& context, InspectorState& state,
                      const synth::NodeSpec& module, InspectorOutput& out) {
    // The menu runs this view and gets its answer back. An answer without a change means the
    // picker was drawn but nothing was chosen.
    const auto view = [&](gui::Ui& inner) {
        wb::TopologyAnswer answer;
        if (auto edit = wb::module_topology_picker(inner, state.numbers, module, !context.locked, out.elements)) {
            answer.change = wb::TopologyAnswer::TopologyChange{std::move(*edit)};
        }
        return answer;
    };
    if (auto request = wb::module_topology_menu(ui, view, 0)) out.topology.push_back(std::move(*request));
    // The module's saved numerics: one drop-down per setting its kind has.
    std::optional<sound_design::SoundEdit> numerics;
    ui.add_enabled_ui(!context.locked, [&](gui::Ui& body) {
        numerics = wb::module_numerics_choices(body, module, out.elements, body.available_width());
    });
    // The edit is taken out of the closure and queued afterwards; the second check of locked means
    // a locked page queues nothing even if the choices were to return a value.
    if (numerics && !context.locked) {
        out.topology.push_back({std::string(kModuleNumericsLabel), {std::move(*numerics)}, false, 0});
    }
}

void parameter_row(gui::Ui& ui, const InspectorContext& context, InspectorState& state, const synth::NodeSpec& module,
                   const synth::ParameterDescriptor& descriptor, const ulvar::kit::Catalog& catalog,
                   InspectorOutput& out) {
    const auto name = descriptor.parameter.text();
    const std::uint32_t id = module.id.value;
    // The id comes from the module and the parameter's name, not the row number, so a row keeps
    // its widget state when filtering or scrolling moves it.
    ui.push_id(gui::salt("physical-parameter", id, name.view()), [&](gui::Ui& row) {
        // The value is read once, and the exact field and the slider both work from it. Either may
        // fill edited, and a row queues at most one edit per frame.
        const wb::ParameterValue value = current_value(module, descriptor);
        std::optional<wb::ParameterValue> edited;
        row.horizontal([&](gui::Ui& line) {
            const std::string unit = wb::descriptor_unit_label(catalog, descriptor);
            // The label gets 40 percent of the line: 120 of 300 points.
            const float label_width = std::max(line.available_width() * 0.4f, 0.0f);
            gui::Response label = wb::sized_label_row(line, catalog.lookup(descriptor.label), label_width);
            if (label.hovered) gui::on_hover_text(line, label, wb::parameter_hover_text(catalog, descriptor));
            label = running_hover(line, label, context, catalog, module.id, descriptor.parameter);
            out.elements.record(element_id(state.scratch.label_id, "parameter-numerics", id, name.view()), label);

            const std::string& field_id = element_id(state.scratch.field_id, "parameter", id, name.view());
            // True only when the double on show is a widened default: the value is a double, yet
            // nothing is stored for the parameter.
            const bool widened_default = wb::is_double(value) && !module.parameters.get(descriptor.parameter);
            const wb::ExactEntryResult entry = wb::exact_number_field(
                line, {value, id, descriptor.parameter, &descriptor, field_id, id, context.locked, widened_default},
                state.numbers, out.elements);
            if (entry.value) edited = entry.value;
            // The counter moves before the edit is built at the end of the row, so a value
            // delivered on the very frame the field loses focus already carries the new number.
            if (entry.response.lost_focus) ++state.edit_counter;
            wb::unit_symbol_label(line, catalog, descriptor);

            if (context.actions_button) {
                (*context.actions_button)(line, out.elements, id, descriptor, catalog.lookup(descriptor.label));
                // This leaves only the closure of the horizontal line. The slider below and the
                // queuing of the edit still run.
                return;
            }
            gui::Response actions = gui::button(line, "…");
            if (actions.hovered) {
                const ulvar::kit::MessageArg args[] = {{"name", catalog.lookup(descriptor.label)}};
                gui::on_hover_text(
                    line, actions,
                    ulvar::kit::catalog_format::format_message(catalog.lookup("Actions for {name}"), args));
            }
            out.elements.record(element_id(state.scratch.actions_id, "parameter-actions", id, name.view()), actions);
            if (actions.clicked()) out.actions_menu = synth::ParameterKey{module.id, descriptor.parameter};
        });
        if (has_position_slider(descriptor)) {
            const std::string& slider_id = element_id(state.scratch.slider_id, "slider", id, name.view());
            // Works on a position from 0 to 1 and reports whether it moved;
            // normalized_parameter_field turns the position into a value of the parameter. The
            // response is copied out of the inner closure so that it can be recorded.
            const auto slider = [&](gui::Ui& inner, double& position) {
                gui::Response r;
                inner.add_enabled_ui(!context.locked, [&](gui::Ui& enabled) {
                    r = gui::Slider(position, 0.0, 1.0).width(enabled.available_width()).show(enabled);
                });
                out.elements.record(slider_id, r);
                return r.changed;
            };
            if (auto moved = wb::normalized_parameter_field(row, descriptor, value, kNormalizationRate, !context.locked,
                                                            slider)) {
                // Runs after the exact field, so if both report a value in one frame the slider's
                // wins.
                edited = moved;
            }
        }
        if (edited) {
            // The label uses the untranslated descriptor text, as the other history labels do.
            out.parameter_edits.push_back({fmt::format("Edit {}", descriptor.label),
                                           set_parameter(id, descriptor.parameter, *edited), 1, state.edit_counter});
        }
    });
}

}  // namespace

// The header's toggle and the parameter list must build the same id, since this flag is how the
// one tells the other to show the field.
gui::Id filter_open_id(std::uint32_t module) { return gui::id_of(std::string_view("inspector-filter-open"), module); }

// Equal ends, such as 0.5 and 0.5, leave no distance for a position to describe, so the row shows
// only its exact field. A NaN bound counts as a range and keeps the slider.
bool has_position_slider(const synth::ParameterDescriptor& descriptor) noexcept {
    return descriptor.minimum != descriptor.maximum || std::isnan(descriptor.minimum) || std::isnan(descriptor.maximum);
}

// The caller must pass the filter already in lower case, since only the labels are lowered here.
// Matching is by substring, so "cut" finds "Cutoff", and a hit in the English label, the
// translated one or the parameter's own text is enough.
bool matches_parameter_filter(std::string_view lowered_filter, const synth::ParameterDescriptor& descriptor,
                              std::string_view translated_label) {
    if (lowered_filter.empty()) return true;
    if (unicode::lower_case(descriptor.label).find(lowered_filter) != std::string::npos) return true;
    if (unicode::lower_case(translated_label).find(lowered_filter) != std::string::npos) return true;
    return descriptor.parameter.text().view().find(lowered_filter) != std::string_view::npos;
}

// Returns a fresh vector on each call; the overload below fills a kept one and suits code that
// runs every frame.
std::vector<const synth::ParameterDescriptor*> filtered_parameters(const ulvar::kit::Catalog& catalog,
                                                                   const synth::NodeSpec& module,
                                                                   std::string_view filter) {
    std::vector<const synth::ParameterDescriptor*> kept;
    filtered_parameters(catalog, module, filter, kept);
    return kept;
}

void filtered_parameters(const ulvar::kit::Catalog& catalog, const synth::NodeSpec& module, std::string_view filter,
                         std::vector<const synth::ParameterDescriptor*>& kept) {
    // Clearing keeps the vector's capacity, so a reused buffer soon stops allocating. The result
    // keeps the catalogue's order and holds pointers to its descriptors, not copies.
    kept.clear();
    // An empty filter keeps everything without lower-casing anything.
    const std::string lowered = filter.empty() ? std::string() : unicode::lower_case(filter);
    for (const synth::ParameterDescriptor& d :
         synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(module.kind))) {
        if (matches_parameter_filter(lowered, d, catalog.lookup(d.label))) kept.push_back(&d);
    }
}

void module_parameters_list(gui::Ui& ui, const InspectorContext& context, InspectorState& state,
                            const synth::NodeSpec& module, InspectorOutput& out, float height) {
    const ulvar::kit::Catalog catalog = wb::app_catalog(ui.ctx());
    // The bottom edge before anything is drawn. Later subtractions from it give the height used so
    // far: with 400 to spend and a 30-point filter field, the scroll area may take 370.
    const float top = ui.min_rect().max.y;
    const std::uint32_t id = module.id.value;
    // Text alone is enough to show the field, so a filter typed for another module stays visible
    // and can be edited here.
    if (wb::memory_flag_get(ui.ctx(), filter_open_id(id)) || !state.filter.empty()) {
        const auto field = gui::text_edit(ui, state.filter,
                                          {.id = gui::id_of(std::string_view("parameter-filter"), id),
                                           .hint = catalog.lookup(kFilterHint),
                                           .name = catalog.lookup(kFilterHint)});
        out.elements.record("parameter-filter", field.response);
    }
    // The segment editor gives way as soon as a filter is typed, which leaves the whole height to
    // the matching rows.
    if (module.kind.code() == NodeKindCode::FunctionGenerator && state.filter.empty() && context.segment_editor) {
        const float used = std::max(ui.min_rect().max.y - top, 0.0f);
        bool keep_going = true;
        gui::ScrollArea::vertical()
            .id(gui::id_of(std::string_view("mseg-editor"), id))
            .max_height(std::max(height - used, 0.0f))
            .show(ui, [&](gui::Ui& inner) {
                const HostedEditorResult result = (*context.segment_editor)(inner, module);
                queue_hosted(result, "Edit function segment", out);
                keep_going = result.continue_page;
            });
        // The editor's commit has been queued by now, so stopping the page here does not lose it.
        if (!keep_going) return;
    }
    std::vector<const synth::ParameterDescriptor*>& rows = state.scratch.rows;
    filtered_parameters(catalog, module, state.filter, rows);
    // Measured afresh, because the segment editor may have taken space since the last measurement.
    const float used = std::max(ui.min_rect().max.y - top, 0.0f);
    const auto area =
        gui::ScrollArea::vertical()
            .id(gui::id_of(std::string_view("parameters"), id))
            .max_height(std::max(height - used, 0.0f))
            .min_scrolled_width(64.0f)
            .min_scrolled_height(64.0f)
            .auto_shrink(false, true)
            .show_rows(ui, kParameterRowHeight, rows.size(), [&](gui::Ui& inner, std::size_t first, std::size_t end) {
                for (std::size_t i = first; i < end; ++i) {
                    inner.scope({}, [&](gui::Ui& row) {
                        // show_rows places rows by multiplying their index by one fixed height, so
                        // each row is held to exactly that height. A taller row would put the
                        // scroll offsets out of step. Only indices from first up to but not
                        // including end are drawn.
                        row.set_min_height(kParameterRowHeight);
                        row.set_max_height(kParameterRowHeight);
                        parameter_row(row, context, state, module, *rows[i], catalog, out);
                    });
                }
            });
    // The scroll area can reach past what its parent shows, so the visible part is what gets
    // recorded.
    const gui::Rect viewport = gui::rect_intersect(area.inner_rect, ui.clip_rect());
    out.elements.record_rect("module-parameters-viewport", area.id, viewport);
}

void module_inspector_page(gui::Ui& ui, const InspectorContext& context, InspectorState& state, InspectorOutput& out,
                           float height) {
    const synth::NodeSpec* module = selected_module(context.design, state);
    if (module == nullptr) return;
    const float top = ui.min_rect().max.y;
    inspector_header(ui, context, state, *module, out);
    // Taken straight after the header. The sequencer branch sizes its parameter list from this and
    // not from what its editor leaves, so the list's height does not depend on how tall the editor
    // is.
    const float left = std::max(height - (ui.min_rect().max.y - top), 0.0f);
    if (is_sequencer(module->kind.code())) {
        bool show_parameters = true;
        if (context.sequencer_editor) {
            const HostedEditorResult result = (*context.sequencer_editor)(ui, *module);
            std::optional<synth::ParameterId> key;
            // Only a single edit can name its parameter in the history title; with several, or
            // none, the key stays empty.
            if (result.edits.size() == 1) {
                key = std::visit(
                    [](const auto& e) -> std::optional<synth::ParameterId> {
                        // Edit types that have no parameter member compile to the empty result, so
                        // the visit accepts every alternative of the edit.
                        if constexpr (requires { e.parameter; }) return e.parameter;
                        return std::nullopt;
                    },
                    result.edits.front());
            }
            // The history keeps its labels untranslated, as the English keys.
            queue_hosted(result, wb::sequencer_editor_title(ulvar::kit::Catalog{}, key), out);
            // Read after queue_hosted, so a commit made on the same frame that hides the
            // parameters still reaches the output.
            show_parameters = result.continue_page;
        }
        if (!show_parameters) return;
        topology_pickers(ui, context, state, *module, out);
        module_parameters_list(ui, context, state, *module, out,
                               std::max(left - kSequencerParametersReserve, kSequencerListMinimum));
        return;
    }
    topology_pickers(ui, context, state, *module, out);
    // Here the pickers have already been drawn, so the list gets what is really left, or zero when
    // they filled the page.
    const float rest = std::max(height - (ui.min_rect().max.y - top), 0.0f);
    module_parameters_list(ui, context, state, *module, out, rest);
}

}  // namespace orrin::vale::views
