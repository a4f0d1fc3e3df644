// The compiled program of a patch: immutable once built, shared by every
// voice, thread and later compilation that reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/engine/stream_identity.hpp"
#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/modular/compile/assets/prepared_assets.hpp"
#include "orrin/synth/modular/compile/binding/timing.hpp"
#include "orrin/synth/modular/compile/plan/assemble/macros.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"
#include "orrin/synth/tuning/model.hpp"

namespace orrin::synth::compile {

// A planned and bound node; `planned.spec` points into the program's own
// document copy.
struct ExecutableNode {
    PlannedNode planned;
    ParameterValues parameters;  // the stored values in their planned view
};

using ExecutableMacro = PlannedMacro;

struct CompiledPatch {
    Patch document;
    std::vector<ExecutableNode> nodes;
    std::vector<std::uint64_t> execution_order;
    std::vector<std::uint64_t> unit_delay_order;
    std::vector<ExecutableMacro> macros;
    std::optional<SourceTransportPlan> transport;
    tuning::PreparedTuning tuning_table;
    WorkCounts work;
    std::size_t output = 0;
    std::uint32_t slot_count = 0;
    std::size_t max_inputs = 0;
    ClaimedAssets assets;
    // What the program was paid from; returned when the last holder lets go.
    std::optional<dsp::SynthesisReservation> reservation;
    // The engine streams the program and its document were admitted to; its
    // prepared sources record their own in `assets.sources`.
    StreamIdentity stream = kNoStream;
    StreamIdentity document_stream = kNoStream;
};

using CompiledPatchHandle = dsp::SharedHandle<CompiledPatch>;

enum class TargetComparison : std::uint8_t {
    Exact,        // sources, scales and offsets, precision and bits
    SourcesOnly,  // only the source slots
};

// Lists of equal length, term by term: the source slots, and in exact mode
// also scale and offset in precision and bits.
bool signal_terms_equal(std::span<const SignalTerm> a, std::span<const SignalTerm> b, TargetComparison mode) noexcept;

// The same positions mapped, in order, to equal expressions, whichever form
// (sparse or dense) each table has.
bool targets_equal(const ModulationTable& a, const ModulationTable& b, TargetComparison mode) noexcept;

}  // namespace orrin::synth::compile
