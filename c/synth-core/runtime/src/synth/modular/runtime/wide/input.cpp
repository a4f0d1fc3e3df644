#include "orrin/synth/modular/runtime/wide/input.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

dd::Pair wide_input_sum(std::span<const compile::SignalTerm> terms, std::span<const double> values) noexcept {
    return wide_input_sum_of(terms, [&](std::size_t i) {
        check(terms[i].source_slot < values.size(), "index out of bounds");
        return values[terms[i].source_slot];
    });
}

dd::Pair wide_input_sum_of(std::span<const compile::SignalTerm> terms, SourceValue source) noexcept {
    dd::Pair sum{};
    bool first = true;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        const compile::SignalTerm& t = terms[i];
        const dd::Pair p = dd::exact_product_normalized(source(i), t.scale.widened());
        if (first) {
            sum = dd::add_double(p, t.offset.widened());
            first = false;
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
