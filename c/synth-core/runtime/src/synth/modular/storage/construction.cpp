/*
 * Works out the parameter values a node starts with, once macros have been applied. The parameter
 * catalog's descriptors for the node's kind fix how many rows there are and their order. One
 * function resolves a single row to binary32, and two others build the full list for a node, in
 * binary64 or in binary32.
 */
#include "orrin/synth/modular/storage/construction.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/compile/storage/copies/words.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {
namespace {

std::span<const ParameterDescriptor> rows_of(const compile::CompiledPatch& program, std::size_t node) noexcept {
    check(node < program.nodes.size(), "index out of bounds");
    return parameter_catalog::descriptors(parameter_catalog::key_of(program.nodes[node].planned.kind));
}

}  // namespace

float construction_parameter_value(const compile::CompiledPatch& program, const MacroValues& macros, std::size_t node,
                                   std::size_t row, float sample_rate) noexcept {
    const auto rows = rows_of(program, node);
    check(row < rows.size(), "index out of bounds");
    // The stored value is resolved at the sample rate first, and the macros act on that result.
    const MappingValue resolved = rows[row].resolve(program.nodes[node].planned.parameters.value_at(row), sample_rate);
    const MappingValue applied = macro_selection::apply(program, node, row, resolved, macros, sample_rate);
    // A binary64 result is rounded to binary32 only here, after the macros.
    return applied.is_binary64() ? static_cast<float>(applied.binary64_value()) : applied.binary32_value();
}

std::vector<double> macro_values_wide(const compile::CompiledPatch& program, const MacroValues& macros,
                                      std::size_t node, float sample_rate) {
    return compile::produce_exact(rows_of(program, node).size(), [&](std::size_t i) {
        // Either precision is accepted, since widening binary32 to binary64 is exact.
        return macro_selection::apply_one(program, node, i, macros, sample_rate).widened();
    });
}

std::vector<float> macro_values_narrow(const compile::CompiledPatch& program, const MacroValues& macros,
                                       std::size_t node, float sample_rate) {
    return compile::produce_exact(rows_of(program, node).size(), [&](std::size_t i) {
        const MappingValue v = macro_selection::apply_one(program, node, i, macros, sample_rate);
        // A binary64 value is refused rather than rounded, so this is only for nodes whose values
        // all come out in binary32.
        check(!v.is_binary64(), "binary32 macro values of a binary32 node");
        return v.binary32_value();
    });
}

}  // namespace orrin::synth
