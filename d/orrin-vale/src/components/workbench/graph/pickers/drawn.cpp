/*
 * Draws the combo boxes that choose an automation target: a global control, a macro or a module
 * parameter. Each picker first draws a text field that edits the caller's filter string, then a
 * combo box whose entries are narrowed by that filter, and returns the entry taken during this
 * call, or nullopt. The order matters: the filter is read after the field may have changed it, so
 * the list follows typing within the same call. Filter, current value and element list belong to
 * the caller; nothing is kept here between calls.
 */
#include "orrin/base/format.hpp"

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/widgets/choice.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/vale/views/inspector/inspector.hpp"
#include "orrin/vale/workbench/graph/pickers.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;

namespace {

// The same id string gives both the widget id and the recorded element name, so the two stay in
// step. The text is edited in place through the reference, which is why callers build their
// PickerFilter after this call.
void picker_filter_field(gui::Ui& ui, std::string& filter, std::string_view hint, std::string_view id,
                         NamedElementList& elements) {
    const gui::TextEditOutput field = gui::text_edit(
        ui, filter, gui::TextEditOptions{.id = gui::id_of(id), .hint = hint, .desired_width = kPickerFilterWidth});
    elements.record(id, field.response);
}

// The combo box under `id`, labelled with its text for accessibility.
template <class F>
void picker_combo(gui::Ui& ui, std::string_view id, std::string_view text, NamedElementList& elements, F&& entries) {
    // Computed once and passed on to the entries callback, so the rows are tied to the same combo
    // box that is drawn here.
    const gui::Id combo = gui::id_of(id);
    const gui::Response r = gui::combo_box(ui, gui::ComboBoxOptions{.id = combo, .label = text, .selected_text = text},
                                           [&](gui::ComboList& list) { entries(list, combo); });
    elements.record(id, r);
}

}  // namespace

// Nothing compares the choice with `current`, so picking the selected control again can return its
// own index rather than nullopt.
std::optional<std::uint8_t> global_control_picker(gui::Ui& ui, std::string& filter, std::uint8_t current,
                                                  NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    picker_filter_field(ui, filter, catalog.lookup("Find voice or performance control"), "automation-global-filter",
                        elements);
    const PickerFilter lowered(filter);
    std::optional<std::uint8_t> chosen;
    picker_combo(ui, "automation-global", catalog.lookup(global_control_label(current)), elements,
                 [&](gui::ComboList& list, gui::Id combo) {
                     // True for the first entry the filter leaves, which need not be index 0, and
                     // therefore cleared after a row is drawn rather than derived from the index.
                     bool first = true;
                     for (const std::uint8_t index : global_picker_entries(lowered)) {
                         if (recorded_combo_entry(list, catalog.lookup(global_control_label(index)), index == current,
                                                  first, combo, global_picker_element(index), elements)) {
                             chosen = index;
                         }
                         first = false;
                     }
                 });
    return chosen;
}

std::optional<std::uint32_t> macro_target_picker(gui::Ui& ui, std::string& filter,
                                                 std::span<const synth::MacroSpec> macros, std::uint32_t current,
                                                 NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    picker_filter_field(ui, filter, catalog.lookup("Find Macro"), "automation-macro-filter", elements);
    const PickerFilter lowered(filter);
    // A `current` that matches no macro resolves to null, and the combo box then shows the prompt
    // text in place of a name.
    const synth::MacroSpec* resolved = resolve_macro(macros, current);
    const std::string_view text = resolved ? std::string_view(resolved->name) : catalog.lookup(kChooseMacroText);
    std::optional<std::uint32_t> chosen;
    picker_combo(ui, "automation-macro", text, elements, [&](gui::ComboList& list, gui::Id combo) {
        bool first = true;
        for (const std::size_t i : macro_picker_entries(macros, lowered)) {
            // The entries are positions in this span, not macro ids, so both calls must be given
            // the same list.
            const synth::MacroSpec& macro = macros[i];
            if (recorded_combo_entry(list, macro.name, macro.id == current, first, combo,
                                     macro_picker_element(macro.id), elements)) {
                chosen = macro.id;
            }
            first = false;
        }
    });
    return chosen;
}

std::optional<synth::ParameterId> parameter_target_picker(gui::Ui& ui, std::string& filter,
                                                          const synth::NodeSpec& module,
                                                          std::optional<synth::ParameterId> current,
                                                          NamedElementList& elements) {
    const Catalog catalog = app_catalog(ui.ctx());
    picker_filter_field(ui, filter, catalog.lookup("Find parameter or index"), "automation-parameter-filter", elements);
    // Null both when there is no current parameter and when the descriptor lookup yields nothing;
    // either way the prompt text is shown and no row is marked as selected.
    const synth::ParameterDescriptor* selected =
        current ? synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(module.kind), *current)
                : nullptr;
    // Owned, because translate_bank_label returns a new string and a view of it would dangle after
    // this statement.
    const std::string text =
        selected ? translate_bank_label(catalog, selected->label) : std::string(catalog.lookup(kChooseParameterText));
    std::optional<synth::ParameterId> chosen;
    picker_combo(ui, "automation-parameter", text, elements, [&](gui::ComboList& list, gui::Id combo) {
        bool first = true;
        std::string name;
        for (const synth::ParameterDescriptor* d : views::filtered_parameters(catalog, module, filter)) {
            name.assign("automation-parameter:").append(d->parameter.text().view());
            // The selected row is found by descriptor address, so the filtered list has to hold
            // the same objects that the descriptor lookup above returns. Copies would leave no row
            // marked.
            if (recorded_combo_entry(list, translate_bank_label(catalog, d->label), d == selected, first, combo, name,
                                     elements)) {
                chosen = d->parameter;
            }
            first = false;
        }
    });
    return chosen;
}

}  // namespace orrin::vale::workbench
