// The value of one input of the wide (binary64) graph: the sum of its terms
// (source value × scale + offset) exact to twice binary64 precision, so that
// long cable chains keep their low bits.
#pragma once

#include <span>
#include <vector>

#include "orrin/synth/modular/runtime/input_binding.hpp"
#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

// Over `terms` in order, reading each source slot of `values` (a slot past
// the end stops the process). Scale and offset are used widened.
dd::Pair wide_input_sum(std::span<const compile::SignalTerm> terms, std::span<const double> values) noexcept;
// The same with term i's source value given by `source(i)` (delayed reads).
// Inline over the reader: the gather calls it for every wired input of every
// node each sample.
template <class Source>
dd::Pair wide_input_sum_of(std::span<const compile::SignalTerm> terms, const Source& source) noexcept {
    dd::Pair sum{};
    const compile::SignalTerm* const term = terms.data();
    const std::size_t count = terms.size();
    for (std::size_t i = 0; i < count; ++i) {
        const compile::SignalTerm& t = term[i];
        const dd::Pair p = dd::exact_product_normalized(source(i), t.scale.widened());
        if (i == 0) {
            sum = dd::add_double(p, t.offset.widened());
            continue;
        }
        const dd::Pair q = p.lo != 0.0 ? dd::two_sum(p.hi, p.lo) : p;
        sum = dd::add_double(sum, q.hi);
        if (q.lo != 0.0) sum = dd::add_double(sum, q.lo);
        sum = dd::add_double(sum, t.offset.widened());
    }
    return sum;
}

}  // namespace orrin::synth
