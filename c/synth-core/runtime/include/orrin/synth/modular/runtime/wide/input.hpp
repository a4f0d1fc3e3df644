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
// A non-owning view of the reader; the reader must outlive the call.
class SourceValue {
public:
    template <class F>
    SourceValue(const F& f) noexcept  // NOLINT: implicit, like a function reference
        : context_(&f), read_([](const void* c, std::size_t i) { return (*static_cast<const F*>(c))(i); }) {}
    double operator()(std::size_t i) const noexcept { return read_(context_, i); }

private:
    const void* context_;
    double (*read_)(const void*, std::size_t);
};
dd::Pair wide_input_sum_of(std::span<const compile::SignalTerm> terms, SourceValue source) noexcept;

}  // namespace orrin::synth
