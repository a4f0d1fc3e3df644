// The copy rules of a compiled program: each list is copied into storage of
// exactly its planned count, so that what a program allocates is what its
// reservation counted. A copy walks exactly the planned number of elements; a
// source shorter than planned is a broken invariant and stops the process with
// the list's label ("planned document node" and the others).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/compile/binding/timing.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth::compile {

// The text's bytes as they are, so its UTF-8 form is kept.
std::string copy_name(std::string_view text);

// The source patch, every list at its own length.
Patch copy_document(const Patch& patch);
std::vector<NodeSpec> copy_document_nodes(std::span<const NodeSpec> source, std::size_t count);
std::vector<MacroSpec> copy_document_macros(std::span<const MacroSpec> source, std::size_t count);
std::vector<WavetableSpec> copy_document_wavetables(std::span<const WavetableSpec> source, std::size_t count);
std::vector<SpectrumSpec> copy_document_spectra(std::span<const SpectrumSpec> source, std::size_t count);
std::vector<SampleSpec> copy_document_samples(std::span<const SampleSpec> source, std::size_t count);

// The executable nodes of `source` planned nodes, each pointing at its own
// node of `document`, the program's copy of `patch`.
std::vector<ExecutableNode> copy_executable_nodes(std::span<const PlannedNode> source, std::size_t count,
                                                  const Patch& patch, const Patch& document);
std::vector<PlannedInput> copy_inputs(std::span<const PlannedInput> source, std::size_t count);
ModulationTable copy_modulation_table(const ModulationTable& table);
std::vector<ModulationExpression> copy_expressions(std::span<const ModulationExpression> source, std::size_t count);
std::vector<DenseTargetRun> copy_dense_runs(std::span<const DenseTargetRun> source, std::size_t count);

std::vector<ExecutableMacro> copy_executable_macros(std::span<const ExecutableMacro> source, std::size_t count);

SourceTransportPlan copy_transport(const SourceTransportPlan& plan);
std::vector<NodeTransport> copy_transport_nodes(std::span<const NodeTransport> source, std::size_t count);

}  // namespace orrin::synth::compile
