/*
 * Draws the parts of a parameter row: an exact number field, a fixed-width label, a unit symbol
 * with its help, and a position control working on the normalized value. The two value editors
 * work on copies and report a new value only on a change, keeping the single or double precision
 * of the value they were given. Applying the result is left to the caller.
 */
#include "orrin/vale/workbench/panels/exact_entry.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/assert.hpp"

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/drag_value.hpp"
#include "orrin/ulvar/gui/widgets/slider.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace pv = parameter_value;

ExactEntryResult exact_number_field(gui::Ui& ui, const ExactEntryRequest& request, NumberFieldCache& cache,
                                    NamedElementList& elements) {
    check(request.descriptor != nullptr, "an exact entry needs its descriptor");
    const synth::ParameterDescriptor& descriptor = *request.descriptor;
    const auto name = request.parameter.text();
    const NumberFieldKey key{request.key_text, request.index, name.view()};
    ParameterValue working = request.current;
    ExactEntryResult result;
    ui.add_enabled_ui(!request.locked, [&](gui::Ui& inner) {
        if (auto* single = std::get_if<pv::Single>(&working)) {
            result.response = number_field(inner, cache, request.owner, key, single->value,
                                           NumberFieldSettings::parameter_single(descriptor), elements);
        } else {
            NumberFieldSettings settings = NumberFieldSettings::parameter_double(descriptor);
            // Only the text format changes; the value being edited stays a double.
            if (request.widened_default) settings.format = NumberFormat::ShortestSingle;
            result.response =
                number_field(inner, cache, request.owner, key, std::get<pv::Double>(working).value, settings, elements);
        }
    });
    // A locked field drops its cached draft and the drag state of its widget, so unfinished input
    // cannot reappear after unlocking. It returns with a response but no value.
    if (request.locked) {
        cache.reset();
        gui::DragValue::forget(ui.ctx(), result.response.id);
        return result;
    }
    // Bits are compared, not numbers: changing 0.0 to -0.0 counts as an edit, and an untouched NaN
    // does not. Reading `request.current` with the same alternative works because the field writes
    // into `working` without switching its type.
    const bool same = is_double(working)
                          ? std::bit_cast<std::uint64_t>(std::get<pv::Double>(working).value) ==
                                std::bit_cast<std::uint64_t>(std::get<pv::Double>(request.current).value)
                          : std::bit_cast<std::uint32_t>(std::get<pv::Single>(working).value) ==
                                std::bit_cast<std::uint32_t>(std::get<pv::Single>(request.current).value);
    if (!same) result.value = working;
    return result;
}

gui::Response sized_label_row(gui::Ui& ui, std::string_view text, float width) {
    gui::Ui row(ui, gui::UiBuilder{.layout = gui::Layout::left_to_right()});
    // Maximum and minimum are set to the same width, so short and long labels take equal room and
    // longer text is truncated.
    row.set_max_width(width);
    row.set_min_width(width);
    row.set_min_height(28.0f);
    gui::Response response = gui::label(row, text, gui::LabelOptions{.wrap = gui::LabelWrap::Truncate});
    ui.end_child(row);
    // The label's rectangle is replaced by the row's, so the caller gets the full cell and not
    // just the text.
    response.rect = row.min_rect();
    return response;
}

std::string_view unit_help_text(const ulvar::kit::Catalog& catalog, synth::ParameterUnit unit) {
    using U = synth::ParameterUnit;
    switch (unit) {
        case U::Hertz: return catalog.lookup("Frequency in hertz: cycles per second.");
        case U::Milliseconds: return catalog.lookup("Time in milliseconds. 1000 ms make one second.");
        case U::HalfSteps: return catalog.lookup("Pitch interval. 12 semitones make one octave.");
        case U::Cents:
            return catalog.lookup("Fine pitch adjustment. 100 cents make one semitone; 1200 make one octave.");
        // An empty text means there is no help for the unit; `unit_symbol_label` then leaves out
        // the hover text.
        default: return {};
    }
}

std::optional<gui::Response> unit_symbol_label(gui::Ui& ui, const ulvar::kit::Catalog& catalog,
                                               const synth::ParameterDescriptor& parameter) {
    const std::string symbol = descriptor_unit_label(catalog, parameter);
    if (symbol.empty()) return std::nullopt;
    gui::Response response = gui::label(ui, symbol);
    const std::string_view help = unit_help_text(catalog, parameter.unit);
    if (!help.empty()) gui::on_hover_text(ui, response, help);
    return response;
}

std::optional<ParameterValue> normalized_parameter_field(gui::Ui& ui, const synth::ParameterDescriptor& descriptor,
                                                         const ParameterValue& value, float sample_rate, bool enabled,
                                                         PositionControl control) {
    const bool binary64 = is_double(value);
    const synth::MappingValue stored = binary64 ? synth::MappingValue::binary64(widened(value))
                                                : synth::MappingValue::binary32(std::get<pv::Single>(value).value);
    double position = descriptor.normalize(stored, sample_rate).widened();
    // The control runs even when `enabled` is false, so it is still drawn; its change is then
    // discarded below.
    const bool changed = control(ui, position);
    if (!enabled || !changed) return std::nullopt;
    // Mapping back in the stored precision keeps a single value single and a double value double.
    const synth::MappingValue next = descriptor.denormalize(
        position, sample_rate, binary64 ? synth::MapPrecision::Binary64 : synth::MapPrecision::Binary32);
    if (binary64) return ParameterValue{pv::Double{next.widened()}};
    return ParameterValue{pv::Single{next.binary32_value()}};
}

std::string sequencer_editor_title(const ulvar::kit::Catalog& catalog, std::optional<synth::ParameterId> single_key) {
    if (!single_key) return std::string(catalog.lookup("Edit sequencer controls"));
    std::string title(catalog.lookup("Edit sequencer {}"));
    const auto name = single_key->text();
    // The name is inserted after translation, so each language can place it where it needs to.
    // "Edit sequencer {}" with the name "steps" becomes "Edit sequencer steps"; a text without the
    // placeholder is returned as it is.
    if (const std::size_t at = title.find("{}"); at != std::string::npos) title.replace(at, 2, name.view());
    return title;
}

}  // namespace orrin::vale::workbench
