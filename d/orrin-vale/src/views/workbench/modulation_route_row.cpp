/*
 * Draws one modulation route as a row with a scale field, an offset field and a Remove button.
 * Number edits go straight into the caller's route through route_field, which converts to the
 * number field's value type and back, while a removal is queued as an action.
 */
#include "orrin/vale/views/workbench/modulation_route_row.hpp"

#include <string>

#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/views/workbench/panel_actions.hpp"

namespace orrin::vale::app {

namespace gui = ulvar::gui;
namespace pv = workbench::parameter_value;

namespace {

// Keeps the precision of the stored value, and from_field does the same on the way back, so an
// untouched binary32 value isn't turned into binary64.
workbench::ParameterValue to_field(const synth::MappingValue& v) {
    if (v.is_binary64()) return pv::Double{v.binary64_value()};
    return pv::Single{v.binary32_value()};
}

synth::MappingValue from_field(const workbench::ParameterValue& v) {
    if (const auto* d = std::get_if<pv::Double>(&v)) return synth::MappingValue::binary64(d->value);
    // std::get throws if the value holds neither of the two types, so the field must hand back one
    // of those it can be given.
    return synth::MappingValue::binary32(std::get<pv::Single>(v).value);
}

void route_field(gui::Ui& ui, std::string_view name, std::uint64_t index, synth::MappingValue& stored,
                 workbench::NumberFieldCache& cache, std::uint64_t owner, workbench::NamedElementList& elements) {
    workbench::ParameterValue value = to_field(stored);
    const auto settings = workbench::NumberFieldSettings::scale_offset(stored.is_binary64());
    // The index makes the name unique among routes, for example "modulation-scale:3".
    const std::string element = std::string(name) + ":" + std::to_string(index);
    workbench::number_field(ui, cache, owner, {element, index, {}}, value, settings, elements);
    stored = from_field(value);
}

}  // namespace

void modulation_route_row(gui::Ui& ui, const ulvar::kit::Catalog& catalog, std::uint64_t index,
                          synth::ParameterModulation& route, workbench::NumberFieldCache& cache, std::uint64_t owner,
                          std::vector<AppAction>& actions, workbench::NamedElementList& elements) {
    ui.horizontal([&](gui::Ui& row) {
        gui::label(row, catalog.lookup("Scale"));
        route_field(row, "modulation-scale", index, route.scale, cache, owner, elements);
        gui::label(row, catalog.lookup("Offset"));
        route_field(row, "modulation-offset", index, route.offset, cache, owner, elements);
        const gui::Response remove = gui::button(row, catalog.lookup("Remove"));
        elements.record_owned("modulation-remove:" + std::to_string(index), remove);
        if (remove.clicked()) {
            // The route is still being drawn through a reference here, so the edit carries its
            // index and the list is left alone.
            push_design_edit_action(actions, kRemoveModulationLabel, sound_design::edits::RemoveModulation{index});
        }
    });
}

}  // namespace orrin::vale::app
