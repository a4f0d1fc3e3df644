/*
 * Draws the macro editor: a list of macros with name, value, routes and a new-route row, and below
 * it the button that adds a macro. Nothing here changes the patch directly; the widgets work on
 * copies, and edits leave as actions in the panel output. Text drafts, the chosen route target and
 * the depth of the next route live in MacroPanelState, so they last from frame to frame. The
 * widgets are also recorded under names built from the macro id, and where needed the route index.
 */
#include "orrin/vale/workbench/panels/macro_editor.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"
#include "orrin/vale/workbench/panels/macros.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

namespace {

// Scans the nodes in order and returns null when the id is absent. The pointer refers into
// `patch.nodes`, so it holds only while that vector is left alone.
const synth::NodeSpec* macro_editor_node(const synth::Patch& patch, std::uint32_t id) noexcept {
    for (const synth::NodeSpec& node : patch.nodes) {
        if (node.id.value == id) return &node;
    }
    return nullptr;
}

// Tag and bits both.
bool macro_value_bits_equal(const synth::MappingValue& a, const synth::MappingValue& b) noexcept {
    // The tags are compared first because each accessor below fits only its own precision. A
    // single 0.5 and a double 0.5 therefore count as different.
    if (a.is_binary64() != b.is_binary64()) return false;
    return a.is_binary64()
               ? std::bit_cast<std::uint64_t>(a.binary64_value()) == std::bit_cast<std::uint64_t>(b.binary64_value())
               : std::bit_cast<std::uint32_t>(a.binary32_value()) == std::bit_cast<std::uint32_t>(b.binary32_value());
}

// An exact field over the value in its own precision; true when it changed.
bool mapping_value_field(gui::Ui& ui, MacroPanelState& state, std::uint64_t owner, std::string_view name,
                         synth::MappingValue& value, double minimum, double maximum, NamedElementList& elements) {
    const bool binary64 = value.is_binary64();
    const NumberFieldSettings settings = NumberFieldSettings::ranged(binary64, minimum, maximum);
    // The key holds a view of `name`, so the characters must stay unchanged until the field
    // returns. Callers put the macro id, and for depths the route index, into the name to keep
    // drafts apart.
    const NumberFieldKey key{name, std::nullopt, {}};
    const synth::MappingValue before = value;
    if (binary64) {
        double v = value.binary64_value();
        number_field(ui, state.field_drafts, owner, key, v, settings, elements);
        value = synth::MappingValue::binary64(v);
    } else {
        float v = value.binary32_value();
        number_field(ui, state.field_drafts, owner, key, v, settings, elements);
        value = synth::MappingValue::binary32(v);
    }
    return !macro_value_bits_equal(before, value);
}

void append_route_decimal(std::string& text, std::uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so the conversion
    // always fits. `to_chars` writes no terminator, hence the append up to `end`.
    std::array<char, 20> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    text.append(digits.data(), end);
}

// "{prefix}{macro}" and ":{index}" when there is one, into `out`.
void macro_route_element(std::string& out, std::string_view prefix, std::string_view macro,
                         std::optional<std::size_t> index) {
    // Assigning reuses the capacity of `out`, so neither view may point into it.
    // "macro-route-depth:" with macro "3" and index 1 gives "macro-route-depth:3:1".
    out.assign(prefix);
    out += macro;
    if (!index) return;
    out += ':';
    append_route_decimal(out, *index);
}

// Both precisions travel as a double, which holds every single value exactly; the kind tells the
// receiver which one was meant.
ControlValue macro_control_value(std::uint32_t macro, const synth::MappingValue& value) noexcept {
    return value.is_binary64()
               ? ControlValue{ControlValue::kMacroDouble, value.binary64_value(), macro, 0}
               : ControlValue{ControlValue::kMacroSingle, static_cast<double>(value.binary32_value()), macro, 0};
}

// The new-route row: the parameter list of the selected module, the depth
// of the next route and the button that adds it.
void macro_route_editor(gui::Ui& ui, const PanelView& view, MacroPanelState& state, PanelOutput& output,
                        const synth::MacroSpec& macro, const synth::NodeSpec& module) {
    const Catalog catalog = app_catalog(ui.ctx());
    const bool valid = check_route_target(state, &module);
    // The target is dereferenced only when the check has passed; otherwise the closed box shows
    // the prompt to choose a parameter.
    const synth::ParameterDescriptor* target =
        valid ? synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(module.kind), *state.route_target)
              : nullptr;
    const std::string_view closed = catalog.lookup(target ? target->label : std::string_view("Choose parameter"));
    thread_local std::string element;
    const gui::Id id = gui::child_id(ui.id(), "route-target");
    bool picked = false;
    const gui::Response choice =
        gui::combo_box(ui, {.id = id, .label = closed, .width = ui.available_width(), .selected_text = closed},
                       [&](gui::ComboList& list) {
                           picked = macro_target_choices(list.ui(), state.route_target, module, macro.id, output);
                       });
    // The choice is made inside the popup's callback, so the popup is closed only after its list
    // has been drawn.
    if (picked) gui::popup::close(ui.ctx(), gui::ComboBox::popup_id(id));
    macro_route_element(element, "macro-target:", std::to_string(macro.id), std::nullopt);
    output.elements.record(element, choice);

    const std::uint64_t owner = view.design.revision();
    // The generation fills the upper 32 bits and the macro id the lower ones: generation 2 with
    // macro 5 gives 8589934597. A new generation thus makes a new key, and a depth typed under the
    // old one is not picked up again.
    const NumberFieldKey key{"macro-new-depth", (state.generation << 32) | macro.id, {}};
    const NumberFieldSettings settings = NumberFieldSettings::ranged(state.binary64, -1'000'000.0, 1'000'000.0);
    // Each precision has its own stored depth, and the field edits the one that `state.binary64`
    // selects.
    if (state.binary64) {
        number_field(ui, state.field_drafts, owner, key, state.new_route_depth_64, settings, output.elements);
    } else {
        number_field(ui, state.field_drafts, owner, key, state.new_route_depth_32, settings, output.elements);
    }

    // Checked a second time because the combo box above may have set the target in this very
    // frame; the result from before it could be out of date.
    const bool ready = check_route_target(state, &module);
    gui::Response add = ui.add_enabled_ui(
        ready, [&](gui::Ui& row) { return gui::button(row, catalog.lookup("Add route to selected module")); });
    macro_route_element(element, "macro-route-add:", std::to_string(macro.id), std::nullopt);
    output.elements.record(element, add);
    if (ready && add.clicked()) add_macro_route(view.design, state, macro, &module, output.actions);
}

// Draws one macro. `macro` may be the previewed version, and it stays constant throughout: edits
// to its name and routes copy it whole, change the copy and push that as a replacement.
void macro_group(gui::Ui& ui, const PanelView& view, MacroPanelState& state, const synth::MacroSpec& macro,
                 std::optional<std::uint32_t> selected_module, PanelOutput& output) {
    const Catalog catalog = app_catalog(ui.ctx());
    const synth::Patch& patch = view.current_patch();
    const std::uint64_t owner = view.design.revision();
    const std::string id = std::to_string(macro.id);

    // The name: stored when the field loses focus with a different text.
    auto [pending, fresh] = state.pending_names.try_emplace(macro.id, macro.name);
    (void)fresh;
    const std::string name_element = "macro-name:" + id;
    // The box edits the entry in `pending_names`, not the macro, so half-typed text survives
    // between frames. The entry is seeded with the macro's name only when none exists yet.
    const gui::TextEditOutput name = gui::text_edit(ui, pending->second, {.id = gui::child_id(ui.id(), name_element)});
    output.elements.record(name_element, name.response);
    // `pending->second` is copied, not moved, because the text box goes on using it in later
    // frames.
    if (name.response.lost_focus && pending->second != macro.name) {
        synth::MacroSpec renamed = macro;
        renamed.name = pending->second;
        push_macro_edit_action(view.design, output.actions, "Rename macro",
                               sound_design::edits::ReplaceMacro{std::move(renamed)});
    }

    synth::MappingValue slider_value = macro.value;
    macro_slider(ui, state, macro.id, slider_value, false, output);

    // Starts again from the macro's value and not from `slider_value`; otherwise a slider move in
    // this frame would be carried into the exact field.
    synth::MappingValue exact = macro.value;
    if (mapping_value_field(ui, state, owner, "macro-value:" + id, exact, 0.0, 1.0, output.elements)) {
        // The gesture is finished before the value is pushed, so that its end does not land behind
        // the new value in the action list.
        state.finish_gesture(output.actions);
        push_staged_values_action(output.actions, view.design, view.read_only, "Macro value",
                                  {macro_control_value(macro.id, exact)});
    }

    gui::Response reset = gui::button(ui, catalog.lookup("Reset"));
    output.elements.record_owned("macro-reset:" + id, reset);
    if (reset.clicked()) {
        state.finish_gesture(output.actions);
        // The zero takes the patch's mapping precision, not the tag of the macro's present value.
        const bool binary64 = patch.mapping_precision == synth::PrecisionLaw::Binary64;
        push_staged_values_action(output.actions, view.design, view.read_only, "Reset macro",
                                  {macro_control_value(macro.id, binary64 ? synth::MappingValue::binary64(0.0)
                                                                          : synth::MappingValue::binary32(0.0f))});
    }

    const auto translate = [&](std::string_view text) { return catalog.lookup(text); };
    // The rows' texts reuse these buffers, so a settled frame allocates nothing for them.
    thread_local std::string label;
    thread_local std::string element;
    for (std::size_t i = 0; i < macro.routes.size(); ++i) {
        synth::MappingValue depth = macro.routes[i].depth;
        bool remove = false;
        bool changed = false;
        // The index goes into the id scope so that the same widgets in different rows get
        // different ids.
        ui.push_id(gui::salt("macro-route", i), [&](gui::Ui& row) {
            row.horizontal([&](gui::Ui& cells) {
                label.clear();
                append_macro_route_label(label, patch, macro.routes[i], translate);
                gui::label(cells, label);
                // `element` serves two widgets in turn. It may be refilled for the remove button
                // only after the depth field has returned, since that field's key views the same
                // characters.
                macro_route_element(element, "macro-route-depth:", id, i);
                changed = mapping_value_field(cells, state, owner, element, depth, -1'000'000.0, 1'000'000.0,
                                              output.elements);
                gui::Response removal = gui::button(cells, catalog.lookup("Remove route"));
                macro_route_element(element, "macro-route-remove:", id, i);
                output.elements.record(element, removal);
                remove = removal.clicked();
            });
        });
        // Rows without an edit end here, before the copy of the macro and its routes is made.
        if (!remove && !changed) continue;
        // Only an edit copies the macro.
        synth::MacroSpec copy = macro;
        // Removal is tested first: if the depth changed in the same frame, that change is dropped
        // together with the route.
        if (remove) {
            // Erasing from the copy leaves `macro.routes` whole, so the loop's index and bound
            // stay valid for the rows that follow.
            copy.routes.erase(copy.routes.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            copy.routes[i].depth = depth;
        }
        push_macro_edit_action(view.design, output.actions, remove ? "Remove macro route" : "Macro route depth",
                               sound_design::edits::ReplaceMacro{std::move(copy)});
    }

    const synth::NodeSpec* module = selected_module ? macro_editor_node(patch, *selected_module) : nullptr;
    if (module) {
        macro_route_editor(ui, view, state, output, macro, *module);
    } else {
        gui::label(ui, catalog.lookup(kSelectModuleForRoute));
        // With no module to route to, the chosen parameter is dropped, so it does not carry over
        // to the module selected next.
        state.route_target.reset();
    }

    gui::Response removal = gui::button(ui, catalog.lookup("Remove macro"));
    output.elements.record_owned("macro-remove:" + id, removal);
    if (removal.clicked()) {
        push_macro_edit_action(view.design, output.actions, "Remove macro", sound_design::edits::RemoveMacro{macro.id});
    }
    gui::separator(ui);
}

}  // namespace

// Returns either an identity or the reason for refusing one, never both. The limit on the number
// of macros is tested first, so a full patch gives that reason even if the identities have run out
// too.
MacroAddition macro_addition(const synth::Patch& patch, const sound_design::IdentityReservations& reservations) {
    if (patch.macros.size() >= kMaxMacros) return {std::nullopt, kEightMacrosPresent};
    const sound_design::IdentityReservations copy = reservations;
    // This only asks which identity would come next. The caller's reservations are constant here,
    // so the editor can call this in every frame to decide whether its button is enabled.
    auto next = copy.next_macro();
    if (!next) return {std::nullopt, kMacroIdentitiesUsed};
    return {*next, {}};
}

synth::MacroSpec new_macro(const synth::Patch& patch, std::uint32_t identity) {
    synth::MacroSpec macro;
    macro.id = identity;
    // The number shown is the count plus one, not the identity: a patch with two macros names the
    // next one "Macro 3" whatever its id. Code that must tell macros apart has to use the id.
    macro.name = "Macro " + std::to_string(patch.macros.size() + 1);
    // The starting value is zero in the patch's mapping precision, as in the reset of an existing
    // macro.
    macro.value = patch.mapping_precision == synth::PrecisionLaw::Binary64 ? synth::MappingValue::binary64(0.0)
                                                                           : synth::MappingValue::binary32(0.0f);
    return macro;
}

// Appends without clearing, so a caller that reuses its buffer must empty it first. A route to
// node 12 whose parameter is labelled "Cutoff" adds "#12 Cutoff depth".
void append_macro_route_label(std::string& text, const synth::Patch& patch, const synth::MacroRoute& route,
                              FunctionRef<std::string_view(std::string_view)> translate) {
    text += '#';
    append_route_decimal(text, route.target.node.value);
    text += ' ';
    // Stays null when the node is not in the patch or the catalog does not know the parameter for
    // its kind. The label then falls back to the parameter's own untranslated text, so such a
    // route can still be read and removed.
    const synth::ParameterDescriptor* descriptor = nullptr;
    if (const synth::NodeSpec* node = macro_editor_node(patch, route.target.node.value)) {
        descriptor =
            synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(node->kind), route.target.parameter);
    }
    if (descriptor) {
        text += translate(descriptor->label);
    } else {
        text += route.target.parameter.text().view();
    }
    text += " depth";
}

// The stored design decides which macros are listed and in what order; a preview only replaces the
// contents of those with the same id. A macro that exists only in the preview is not shown, and
// one missing from the preview appears as stored.
void macro_list(gui::Ui& ui, const PanelView& view, MacroPanelState& state,
                std::optional<std::uint32_t> selected_module, PanelOutput& output) {
    const synth::Patch& design = view.design.current().patch()->document;
    for (const synth::MacroSpec& stored : design.macros) {
        const synth::MacroSpec* shown = &stored;
        if (view.patch) {
            const auto& previewed = view.patch->macros;
            const auto same = std::ranges::find(previewed, stored.id, &synth::MacroSpec::id);
            if (same != previewed.end()) shown = &*same;
        }
        // The scope uses the macro's id and not its position, so widget state stays with a macro
        // when another one before it is removed.
        ui.push_id(gui::salt("macro", stored.id),
                   [&](gui::Ui& group) { macro_group(group, view, state, *shown, selected_module, output); });
    }
}

void macro_editor_body(gui::Ui& ui, const PanelView& view, MacroPanelState& state,
                       std::optional<std::uint32_t> selected_module, PanelOutput& output) {
    ui.add_enabled_ui(!view.read_only, [&](gui::Ui& body) {
        const Catalog catalog = app_catalog(body.ctx());
        gui::label(body, catalog.lookup("Macros"), {.text_style = gui::TextStyle::Heading});
        const synth::Patch& patch = view.current_patch();
        // The macros scroll in what the window leaves above the "New macro" row,
        // so that the button stays in view at its foot however many macros there are.
        const gui::Spacing& spacing = body.spacing();
        // The height kept for the button is one interaction height, the padding above and below,
        // and one item gap. With 20, 4 and 6 that is 20 + 8 + 6 = 34, so 300 available leaves 266
        // for the list.
        const float below = spacing.interact_size.y + 2.0f * spacing.button_padding.y + spacing.item_spacing.y;
        const float room = body.available_rect().height() - below;
        if (std::isfinite(room)) {
            gui::ScrollArea::vertical()
                .id(gui::id_of(std::string_view("macro-editor-list")))
                .max_height(std::max(room, 0.0f))
                .min_scrolled_height(0.0f)
                .auto_shrink(false, false)  // the room above the button, from the first frame on
                .show(body, [&](gui::Ui& list) { macro_list(list, view, state, selected_module, output); });
        } else {
            macro_list(body, view, state, selected_module, output);  // a host that scrolls the whole body
        }
        const MacroAddition addition = macro_addition(patch, view.design.reservations());
        gui::Response add = body.add_enabled_ui(
            addition.identity.has_value(), [&](gui::Ui& row) { return gui::button(row, catalog.lookup("New macro")); });
        // The refusal text is filled only when there is no identity, so it is looked up only in
        // that case.
        if (!addition.identity) gui::on_disabled_hover_text(body, add, catalog.lookup(addition.refusal));
        output.elements.record("macro-add", add);
        // The identity is tested again next to its use, so the dereference below does not depend
        // on the disabled button never reporting a click.
        if (add.clicked() && addition.identity) {
            push_macro_edit_action(view.design, output.actions, "New macro",
                                   sound_design::edits::AddMacro{new_macro(patch, *addition.identity)});
        }
    });
}

// Returns true only in the frame a row is clicked, which tells the caller to close its popup.
// Clicking the parameter already chosen also counts, so the popup closes then as well.
bool macro_target_choices(gui::Ui& ui, std::optional<synth::ParameterId>& chosen, const synth::NodeSpec& module,
                          std::uint32_t macro, PanelOutput& output) {
    const Catalog catalog = app_catalog(ui.ctx());
    thread_local std::string label;
    thread_local std::string element;
    bool picked = false;
    for (const synth::ParameterDescriptor& descriptor :
         synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(module.kind))) {
        // Parameters that cannot take modulation routes are left out, so they cannot be chosen
        // here as a target.
        if (!accepts_modulation_routes(descriptor)) continue;
        const auto text = descriptor.parameter.text();
        const std::string_view name = text.view();
        label.assign(catalog.lookup(descriptor.label));
        label += " \u00B7 ";
        label += name;
        // An empty `chosen` equals no parameter, so no row is highlighted before the first choice.
        const gui::Response row = gui::selectable(ui, chosen == descriptor.parameter, label);
        // Macro 3, module 12 and the parameter name "cutoff" give
        // "macro-target-choice:3:12:cutoff". The untranslated name is used, so the element name
        // does not change with the language.
        element.assign("macro-target-choice:");
        append_route_decimal(element, macro);
        element += ':';
        append_route_decimal(element, module.id.value);
        element += ':';
        element += name;
        output.elements.record(element, row);
        if (row.clicked()) {
            chosen = descriptor.parameter;
            picked = true;
        }
    }
    return picked;
}

}  // namespace orrin::vale::workbench
