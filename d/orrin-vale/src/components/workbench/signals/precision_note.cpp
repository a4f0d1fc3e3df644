#include "orrin/vale/workbench/signals/precision_note.hpp"

#include <array>

#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace catalog_of = synth::parameter_catalog;

namespace {

std::string_view bits_text(bool is_double) noexcept { return is_double ? "64-bit" : "32-bit"; }

}  // namespace

PrecisionNote signal_precision_note(const SignalBoundaries& b) {
    PrecisionNote note{"Compiled signal boundaries",
                       {},
                       {},
                       "These are interface boundaries, not the precision of every internal calculation. Live "
                       "signals shows runtime values."};
    const std::array<std::pair<std::string_view, const std::optional<bool>*>, 5> rows{{
        {"Graph connections", &b.graph_connections},
        {"Effective controls", &b.effective_controls},
        {"Processor input", &b.processor_input},
        {"Processor output", &b.processor_output},
        {"Oscillator waveform before level", &b.oscillator_waveform},
    }};
    for (const auto& [name, known] : rows) {
        if (*known) note.rows.push_back({name, std::string(bits_text(**known))});
    }
    return note;
}

PrecisionNote control_precision_note(const ControlBoundaries& b) {
    PrecisionNote note{"Compiled control boundaries",
                       {},
                       {},
                       "Describes the compiled interface, not a live reading. Modulation and smoothing can change "
                       "the effective value."};
    note.rows.push_back({"Stored value", std::string(bits_text(b.stored_double))});
    if (b.authored) note.rows.push_back({"Authored range", authored_range_text(*b.authored, b.stored_double)});
    note.rows.push_back({"Effective control", std::string(bits_text(b.effective_double))});
    switch (b.use) {
        case ProcessorUse::Input: note.use = "Processor input: 32-bit"; break;
        case ProcessorUse::Configuration: note.use = "Processor configuration: 32-bit"; break;
        case ProcessorUse::Arithmetic: note.use = "Processor arithmetic: 64-bit"; break;
        case ProcessorUse::DiscreteChoice: note.use = "Processor use: discrete choice"; break;
    }
    return note;
}

std::optional<AuthoredRange> authored_range(const synth::Patch& design, std::uint32_t module,
                                            synth::ParameterId parameter) {
    for (const synth::NodeSpec& node : design.nodes) {
        if (node.id.value != module) continue;
        for (const synth::ParameterDescriptor& d : catalog_of::descriptors(catalog_of::key_of(node.kind))) {
            if (d.parameter == parameter) return AuthoredRange{d.minimum, d.maximum};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string authored_range_text(AuthoredRange range, bool stored_double) {
    return shortest_text(range.minimum, stored_double) + " \u2026 " + shortest_text(range.maximum, stored_double);
}

void show_precision_note(gui::Ui& ui, const Catalog& catalog, const PrecisionNote& note) {
    ui.vertical([&](gui::Ui& column) {
        column.set_max_width(kPrecisionNoteMaxWidth);
        gui::label(column, catalog.lookup(note.heading), gui::LabelOptions{.text_style = gui::TextStyle::Heading});
        for (const PrecisionNoteRow& row : note.rows) (void)name_value_label(column, catalog, row.name, row.value);
        if (!note.use.empty()) gui::label(column, catalog.lookup(note.use));
        gui::label(column, catalog.lookup(note.note));
    });
}

}  // namespace orrin::vale::workbench
