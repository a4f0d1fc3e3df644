// Reference evaluation of interval-polynomial results for the phase
// integrator tests: binary128 sums with a rigorous error bound, so that
// "the enclosure contains the exact value" is tested as "contains the
// binary128 value widened by its bound".
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::synth::quad {

using Quad = __float128;

// A value known to lie in [value - error, value + error].
struct Bracket {
    Quad value = 0;
    Quad error = 0;
};

inline Quad qabs(Quad x) { return x < 0 ? -x : x; }

// sum_k c_k x^k with coefficient points c_k; the error bound covers every
// rounding of the binary128 evaluation (n - 1 products and sums, each at most
// 2^-112 relative), generously.
inline Bracket polynomial(std::span<const double> c, Quad x) {
    if (c.empty()) return {};
    Quad v = 0;
    Quad magnitude = 0;
    for (std::size_t k = c.size(); k-- > 0;) {
        v = v * x + static_cast<Quad>(c[k]);
        magnitude = magnitude * qabs(x) + qabs(static_cast<Quad>(c[k]));
    }
    const Quad unit = static_cast<Quad>(0x1p-112);  // 2^-112
    return {v, magnitude * unit * static_cast<Quad>(4 * (c.size() - 1))};
}

inline bool contains(dsp::RoundedInterval e, Bracket b) {
    return static_cast<Quad>(e.lower) <= b.value - b.error && b.value + b.error <= static_cast<Quad>(e.upper);
}

}  // namespace orrin::synth::quad
