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
// The same over the `count` terms at `term`, term t's source value given by
// `source(port, t, term[t])` (delayed reads). Inline over the reader, taken
// by reference and called with the port: the gather calls it for every wired
// input of every node each sample, and under the address sanitizer a reader
// or view made for each call would be poisoned and unpoisoned each time.
template <class Source>
dd::Pair wide_input_sum_of(std::size_t port, const compile::SignalTerm* term, std::size_t count,
                           const Source& source) noexcept {
    // The running sum as two doubles, each step's pair made fresh: under
    // UBSan's reference checks an assigned or copied pair is a temporary kept
    // in memory, poisoned and unpoisoned at every term.
    double hi = 0.0, lo = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const compile::SignalTerm& t = term[i];
        const dd::Pair p = dd::exact_product_normalized(source(port, i, t), t.scale.widened());
        if (i == 0) {
            const dd::Pair first = dd::add_double({p.hi, p.lo}, t.offset.widened());
            hi = first.hi;
            lo = first.lo;
            continue;
        }
        const dd::Pair q = p.lo != 0.0 ? dd::two_sum(p.hi, p.lo) : dd::Pair{p.hi, p.lo};
        const dd::Pair with_high = dd::add_double({hi, lo}, q.hi);
        const dd::Pair with_low =
            q.lo != 0.0 ? dd::add_double({with_high.hi, with_high.lo}, q.lo) : dd::Pair{with_high.hi, with_high.lo};
        const dd::Pair with_offset = dd::add_double({with_low.hi, with_low.lo}, t.offset.widened());
        hi = with_offset.hi;
        lo = with_offset.lo;
    }
    return {hi, lo};
}

}  // namespace orrin::synth
