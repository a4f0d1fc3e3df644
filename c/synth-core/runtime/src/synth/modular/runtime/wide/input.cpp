#include "orrin/synth/modular/runtime/wide/input.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

dd::Pair wide_input_sum(std::span<const compile::SignalTerm> terms, std::span<const double> values) noexcept {
    return wide_input_sum_of(terms, [&](std::size_t i) {
        check(terms[i].source_slot < values.size(), "index out of bounds");
        return values[terms[i].source_slot];
    });
}

}  // namespace orrin::synth
