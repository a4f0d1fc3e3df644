// Program storage: every list a compiled program owns is sized before
// anything is allocated, then built with exactly that capacity, so that the
// reservation a program holds is what it uses for its whole life.
#pragma once

#include <optional>

#include "orrin/synth/modular/compile/binding/modulation.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"

namespace orrin::synth::compile {

// What the pipeline hands to program planning and storage.
struct PlannedProgram {
    const Patch* patch = nullptr;
    NodePlan nodes;
    BindingResult binding;
    MacroPlan macros;
    std::optional<SourceTransportPlan> transport;
    WorkCounts work;
    tuning::PreparedTuning tuning_table;
    std::size_t max_inputs = 0;
};

struct ProgramPlan {
    dsp::StorageSize arrays;  // every list, nested ones included
    dsp::StorageSize record;  // the shared program record: its bytes, one allocation
    dsp::StorageSize total;
    std::size_t nodes = 0;   // executable nodes
    std::size_t macros = 0;  // executable macros
    std::size_t wavetables = 0;
    std::size_t spectra = 0;
    std::size_t samples = 0;
    friend bool operator==(const ProgramPlan&, const ProgramPlan&) = default;
};

std::expected<ProgramPlan, dsp::StorageLayoutError> plan_program(const PlannedProgram& program);

// The program as one shared block. With a reservation it must hold exactly the
// plan's total; without one the program is built unaccounted. The program,
// its document and every prepared source record `stream`.
CompiledPatchHandle layout_program(const ProgramPlan& plan, PlannedProgram program, ClaimedAssets assets,
                                   std::optional<dsp::SynthesisReservation> reservation,
                                   StreamIdentity stream = kNoStream);

// `program` with `document` in place of its own, for a document that differs
// only in stored parameter and macro values: the plan is kept, nothing is
// compiled, and the copy is unaccounted (no reservation). The values are
// checked as compiling would (ranges, ordered pairs, sample bounds, comb
// memory). A document of another node or macro layout is a broken invariant.
Result<CompiledPatchHandle, PatchError> with_stored_values(const CompiledPatch& program, Patch document);

}  // namespace orrin::synth::compile
