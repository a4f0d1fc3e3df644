// The copy rules of a compiled program: each list is copied into storage of
// exactly its planned count, so that what a program allocates is what its
// reservation counted. A copy walks exactly the planned number of elements; a
// source shorter than planned is a broken invariant and stops the process with
// the list's label ("planned document node" and the others).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/assert.hpp"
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

// Exact-length word lists of the node resource plans: allocated once with
// their final length and filled in index order.
using WordPair = std::array<std::uint64_t, 2>;
using WordQuad = std::array<std::uint64_t, 4>;

std::vector<std::uint32_t> copy_storage_words(std::size_t n, std::span<const std::uint32_t> source);
std::vector<std::uint64_t> copy_exact(std::size_t n, std::span<const std::uint64_t> source);
std::vector<WordPair> copy_exact(std::size_t n, std::span<const WordPair> source);
// `value`, n times.
std::vector<WordQuad> fill_exact(std::size_t n, const WordQuad& value);
std::vector<WordPair> zero_exact(std::size_t n);

// The masks of the words after the first of a node's `lanes` lanes: word i
// covers lanes 64 (i + 1) .. 64 (i + 2) - 1, all ones when all of them exist,
// the low bits of those that do for the last partial word. Asking for a word
// past the lanes is a broken invariant.
std::vector<std::uint64_t> lane_mask_tail(std::size_t n, std::uint64_t lanes);

// The producer's item for every index 0..n-1, in order.
template <class Producer>
auto produce_exact(std::size_t n, Producer&& producer) {
    std::vector<decltype(producer(std::size_t{0}))> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(producer(i));
    return out;
}

// The first n elements of `source`, which must hold at least n.
template <class T>
std::vector<T> copy_prefix(std::size_t n, std::span<const T> source) {
    check(source.size() >= n, "exact copy source holds the planned length");
    return std::vector<T>(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace orrin::synth::compile
