// The notes that say in which precision a signal or a control crosses the
// compiled interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/vale/workbench/language/texts.hpp"

namespace orrin::vale::workbench {

inline constexpr float kPrecisionNoteMaxWidth = 340.0f;

// Each boundary: true when it is double precision; absent when not known.
struct SignalBoundaries {
    std::optional<bool> graph_connections, effective_controls, processor_input, processor_output, oscillator_waveform;
};

enum class ProcessorUse : std::uint8_t { Input, Configuration, Arithmetic, DiscreteChoice };

struct AuthoredRange {
    double minimum = 0.0, maximum = 0.0;
};

struct ControlBoundaries {
    bool stored_double = false;
    std::optional<AuthoredRange> authored;  // from the parameter catalog
    bool effective_double = false;
    ProcessorUse use = ProcessorUse::Input;
};

struct PrecisionNoteRow {
    std::string_view name;
    std::string value;  // "64-bit", "32-bit" or a range
    friend bool operator==(const PrecisionNoteRow&, const PrecisionNoteRow&) = default;
};

// What a note shows, top to bottom; the texts are English catalog keys.
struct PrecisionNote {
    std::string_view heading;
    std::vector<PrecisionNoteRow> rows;
    std::string_view use;  // the control's processor use; empty for signals
    std::string_view note;
};

PrecisionNote signal_precision_note(const SignalBoundaries& boundaries);
PrecisionNote control_precision_note(const ControlBoundaries& boundaries);

// The catalog's minimum and maximum of the module's parameter; none when the
// module or the parameter is not found.
std::optional<AuthoredRange> authored_range(const synth::Patch& design, std::uint32_t module,
                                            synth::ParameterId parameter);
// "{minimum} … {maximum}", each in the shortest digits of the stored precision.
std::string authored_range_text(AuthoredRange range, bool stored_double);

// The note as one hover text (the inspector shows it at most 340 wide): the
// heading, one "{name}: {value}" line per row, the processor use, the note.
std::string precision_note_text(const Catalog& catalog, const PrecisionNote& note);

// What the running program records of a module: its graph signals and
// effective controls, and for an oscillator the waveform before its level.
// The processors' own input and output precision is not recorded, so those
// rows stay unknown.
SignalBoundaries running_signal_boundaries(const synth::compile::ExecutableNode& node);
// Of the module's control at catalog row `row`: the stored and effective
// precision, the authored range from the program's document, and how the
// processor uses it (a discrete choice; arithmetic when the module computes
// in binary64; an input when it accepts modulation; else configuration).
ControlBoundaries running_control_boundaries(const synth::compile::CompiledPatch& running,
                                             const synth::compile::ExecutableNode& node, std::size_t row);
// The module's signal note (no row) or its control's note, as hover text.
std::string running_precision_text(const Catalog& catalog, const synth::compile::CompiledPatch& running,
                                   const synth::compile::ExecutableNode& node, std::optional<std::size_t> row);

}  // namespace orrin::vale::workbench
