// Butterfly passes of the prepared FFT, one table per instruction-set tier, each
// defined in its own translation unit (tiers/<tier>.cpp) compiled for that tier.
// The tier units keep every function they compile in an anonymous namespace:
// their objects export the tables only, never a weak symbol the linker could
// pick for baseline callers.
#pragma once

#include <cstddef>

namespace orrin::fft::detail {

// First-level-cache block for the depth-first stages (real and imaginary parts together).
inline constexpr std::size_t kBlockBytes = 32768;

// All butterfly stages of an already bit-reversed signal of n >= 2W elements
// (W lanes of the tier); the inverse also scales by f.
template <class T>
struct StagesOf {
    void (*forward)(T* re, T* im, std::size_t n, const T* cs, const T* sn);
    void (*inverse)(T* re, T* im, std::size_t n, const T* cs, const T* sn, T f);
    // The forward stages of a bit-reversed signal whose 64-element blocks are
    // held transposed (element 8c + r of a block at 8r + c); n >= 64.
    void (*forward_blocked)(T* re, T* im, std::size_t n, const T* cs, const T* sn);
};

struct FftStages {
    StagesOf<float> f32;
    StagesOf<double> f64;
    std::size_t bytes;  // vector width
};

extern const FftStages kSse2Stages;
extern const FftStages kAvxStages;
extern const FftStages kAvx512Stages;

}  // namespace orrin::fft::detail
