// The array form of each kernel over one lane type, instantiated once per
// tier unit with that tier's lanes. A short tail runs as one vector whose
// unused lanes hold 0, so every element goes through the same definition.
#pragma once

#include <cstddef>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/dsp/kernels/transcendental.hpp"

namespace orrin::dsp::transcendental_detail {
namespace {

// Flattened: each vector's kernel runs in the loop, not as a call whose
// result makes a trip through memory (the exact reduction of huge lanes
// stays out of line).
template <class V, typename V::type (*F)(typename V::type) noexcept>
[[gnu::flatten]] void over_array(const double* in, double* out, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + V::lanes <= n; i += V::lanes) V::store(out + i, F(V::load(in + i)));
    if (i < n) V::store_first(out + i, F(V::load_first(in + i, n - i)), n - i);
}

// One reduction for both: each vector is loaded before either store.
template <class V>
[[gnu::flatten]] void sine_cosine_array(const double* in, double* sine, double* cosine, std::size_t n) noexcept {
    typename V::type s, c;
    std::size_t i = 0;
    for (; i + V::lanes <= n; i += V::lanes) {
        lanes::sine_and_cosine<V>(V::load(in + i), s, c);
        V::store(sine + i, s);
        V::store(cosine + i, c);
    }
    if (i < n) {
        lanes::sine_and_cosine<V>(V::load_first(in + i, n - i), s, c);
        V::store_first(sine + i, s, n - i);
        V::store_first(cosine + i, c, n - i);
    }
}

// A tail runs through zero-padded lanes, so it takes the same definition.
template <class V>
void turn_sine_binary32_array(const float* turns, float* out, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + V::lanes <= n; i += V::lanes) math::turn_sine_binary32<V>(turns + i, out + i);
    if (i < n) {
        float t[V::lanes] = {}, o[V::lanes];
        for (std::size_t l = 0; l < n - i; ++l) t[l] = turns[i + l];
        math::turn_sine_binary32<V>(t, o);
        for (std::size_t l = 0; l < n - i; ++l) out[i + l] = o[l];
    }
}

template <class V>
constexpr TranscendentalKernels kernels_of(CpuTier tier) noexcept {
    return {tier,
            over_array<V, lanes::sine<V>>,
            over_array<V, lanes::cosine<V>>,
            over_array<V, lanes::exponential<V>>,
            over_array<V, lanes::exponential_minus_one<V>>,
            over_array<V, lanes::hyperbolic_tangent<V>>,
            sine_cosine_array<V>,
            turn_sine_binary32_array<V>};
}

}  // namespace

// The tier units' entries, constant-initialised: naming them runs no code of
// their tier.
extern const TranscendentalKernels kTranscendentalAvx;
extern const TranscendentalKernels kTranscendentalAvx512f;

}  // namespace orrin::dsp::transcendental_detail
