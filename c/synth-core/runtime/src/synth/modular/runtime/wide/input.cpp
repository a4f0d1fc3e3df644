/*
 * Sums the terms of one input over the binary64 signal values into a dd::Pair, through a callback
 * that checks each term's source slot before reading it.
 */
#include "orrin/synth/modular/runtime/wide/input.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

dd::Pair wide_input_sum(std::span<const compile::SignalTerm> terms, std::span<const double> values) noexcept {
    return wide_input_sum_of(0, terms.data(), terms.size(),
                             [&](std::size_t, std::size_t, const compile::SignalTerm& term) {
                                 check(term.source_slot < values.size(), "index out of bounds");
                                 return values[term.source_slot];
                             });
}

}  // namespace orrin::synth
