/*
 * Builds short texts that tell whether a compiled node's signals and controls are carried in 32 or
 * 64 bits. Boundaries are first read from the running patch into plain structs, then turned into a
 * note with a heading, rows and a closing remark, and last rendered through the text catalog.
 * Signal notes and control notes share that final rendering step, and running_precision_text
 * drives the whole chain.
 */
#include "orrin/vale/workbench/signals/precision_note.hpp"

#include <array>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/vale/workbench/modulation/rules.hpp"

namespace orrin::vale::workbench {

namespace gui = ulvar::gui;
namespace catalog_of = synth::parameter_catalog;

namespace {

std::string_view bits_text(bool is_double) noexcept { return is_double ? "64-bit" : "32-bit"; }

bool is_oscillator_kind(synth::NodeKindCode code) noexcept {
    using synth::NodeKindCode;
    return code == NodeKindCode::Oscillator || code == NodeKindCode::SyncOscillator ||
           code == NodeKindCode::MultiWaveOscillator || code == NodeKindCode::Unison;
}

// One Binary64 setting among filter, function, FM or oscillator is enough; the node need not use
// it throughout.
bool computes_in_binary64(const synth::compile::PlannedNode& node) noexcept {
    return node.filter_numerics == synth::FilterNumerics::Binary64 ||
           node.function_numerics == synth::Numerics::Binary64 || node.fm_numerics == synth::FmNumerics::Binary64 ||
           node.oscillator_mode == synth::compile::OscillatorMode::Binary64;
}

}  // namespace

// Unknown boundaries leave no row, so a reader never sees a guessed width.
PrecisionNote signal_precision_note(const SignalBoundaries& b) {
    PrecisionNote note{"Compiled signal boundaries",
                       {},
                       {},
                       "These are interface boundaries, not the precision of every internal calculation. Live "
                       "signals shows runtime values."};
    // Pairs each label with a pointer to its optional in b, which keeps the row order fixed in one
    // table.
    const std::array<std::pair<std::string_view, const std::optional<bool>*>, 5> rows{{
        {"Graph connections", &b.graph_connections},
        {"Effective controls", &b.effective_controls},
        {"Processor input", &b.processor_input},
        {"Processor output", &b.processor_output},
        {"Oscillator waveform before level", &b.oscillator_waveform},
    }};
    for (const auto& [name, known] : rows) {
        // The first dereference reaches the optional, the second its bool.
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
    // Left out when authored_range found no matching node or parameter.
    if (b.authored) note.rows.push_back({"Authored range", authored_range_text(*b.authored, b.stored_double)});
    note.rows.push_back({"Effective control", std::string(bits_text(b.effective_double))});
    // The processor width follows from the use alone, not from the stored or effective width: an
    // Input reads 32-bit even if the stored value is 64-bit.
    switch (b.use) {
        case ProcessorUse::Input: note.use = "Processor input: 32-bit"; break;
        case ProcessorUse::Configuration: note.use = "Processor configuration: 32-bit"; break;
        case ProcessorUse::Arithmetic: note.use = "Processor arithmetic: 64-bit"; break;
        case ProcessorUse::DiscreteChoice: note.use = "Processor use: discrete choice"; break;
    }
    return note;
}

// Finds the node by id, then the parameter among the descriptors of that node's kind. The limits
// come from the catalog, the document supplies just the kind.
std::optional<AuthoredRange> authored_range(const synth::Patch& design, std::uint32_t module,
                                            synth::ParameterId parameter) {
    for (const synth::NodeSpec& node : design.nodes) {
        if (node.id.value != module) continue;
        for (const synth::ParameterDescriptor& d : catalog_of::descriptors(catalog_of::key_of(node.kind))) {
            if (d.parameter == parameter) return AuthoredRange{d.minimum, d.maximum};
        }
        // The id has matched, so later nodes are not searched for a parameter this kind lacks.
        return std::nullopt;
    }
    return std::nullopt;
}

// Both limits are formatted for the stored width, to match the way the value itself is held.
std::string authored_range_text(AuthoredRange range, bool stored_double) {
    return shortest_text(range.minimum, stored_double) + " \u2026 " + shortest_text(range.maximum, stored_double);
}

// Puts heading, rows, optional use line and closing remark on separate lines, with no newline at
// the end. Heading, use and remark serve as lookup keys, so changing their wording in the builders
// above also changes what is looked up here.
std::string precision_note_text(const Catalog& catalog, const PrecisionNote& note) {
    std::string out(catalog.lookup(note.heading));
    for (const PrecisionNoteRow& row : note.rows) {
        out += '\n';
        out += name_value_text(catalog, row.name, row.value);
    }
    if (!note.use.empty()) {
        out += '\n';
        out += catalog.lookup(note.use);
    }
    out += '\n';
    out += catalog.lookup(note.note);
    return out;
}

// Fills in graph connections and effective controls, plus the waveform for oscillator kinds.
// Processor input and output are not set here and keep their defaults.
SignalBoundaries running_signal_boundaries(const synth::compile::ExecutableNode& node) {
    const synth::compile::PlannedNode& p = node.planned;
    SignalBoundaries b;
    b.graph_connections = p.signal_precision == synth::PrecisionLaw::Binary64;
    b.effective_controls = p.parameter_precision == synth::ParameterPrecision::Binary64;
    if (is_oscillator_kind(p.kind.code()))
        b.oscillator_waveform = p.oscillator_mode == synth::compile::OscillatorMode::Binary64;
    return b;
}

// Describes one control, with row indexing the descriptors of the node's kind in catalog order.
ControlBoundaries running_control_boundaries(const synth::compile::CompiledPatch& running,
                                             const synth::compile::ExecutableNode& node, std::size_t row) {
    const synth::compile::PlannedNode& p = node.planned;
    const auto descriptors = catalog_of::descriptors(catalog_of::key_of(p.kind));
    // Must come before the indexing below, which has no bounds check of its own.
    check(row < descriptors.size(), "a control row outside its kind's catalog");
    const synth::ParameterDescriptor& d = descriptors[row];
    ControlBoundaries b;
    b.stored_double = node.parameters.precision() == synth::MapPrecision::Binary64;
    // Looked up by id in the running patch's document, so it stays empty if that node is not
    // there.
    b.authored = authored_range(running.document, p.id.value, d.parameter);
    b.effective_double = p.parameter_precision == synth::ParameterPrecision::Binary64;
    // The first match wins. A discrete parameter on a node with Binary64 filter numerics is
    // therefore a DiscreteChoice, not Arithmetic; modulation is considered only for nodes that do
    // not compute in binary64.
    b.use = d.scale == synth::ParameterScale::Discrete ? ProcessorUse::DiscreteChoice
            : computes_in_binary64(p)                  ? ProcessorUse::Arithmetic
            : accepts_modulation_routes(d)             ? ProcessorUse::Input
                                                       : ProcessorUse::Configuration;
    return b;
}

// A row selects the note for that control; without one the note covers the node's signals.
std::string running_precision_text(const Catalog& catalog, const synth::compile::CompiledPatch& running,
                                   const synth::compile::ExecutableNode& node, std::optional<std::size_t> row) {
    const PrecisionNote note = row ? control_precision_note(running_control_boundaries(running, node, *row))
                                   : signal_precision_note(running_signal_boundaries(node));
    return precision_note_text(catalog, note);
}

}  // namespace orrin::vale::workbench
