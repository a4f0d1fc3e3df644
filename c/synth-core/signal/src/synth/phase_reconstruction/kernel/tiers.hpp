// Raw-pointer forms of the vector point kernels of the oscillator path, one set
// per instruction-set tier. The tier units call no inline function besides
// intrinsics and their own internal templates, so no function compiled for a
// wider tier can be picked by the linker for baseline callers.
#pragma once

#include <cstddef>

namespace orrin::synth::phase_kernels {

// out[k] = sum over j of weights[32 j + k] * h[j], 32 sub-samples.
void interpolate_avx(const double* weights, const double* h, double* out) noexcept;
void interpolate_avx512(const double* weights, const double* h, double* out) noexcept;

// 32 sine reads from the table's 1024 cells of four coefficients.
void sine_avx(const double* cells, const double* phases, double* out) noexcept;
void sine_avx512(const double* cells, const double* phases, double* out) noexcept;

// n halfband outputs: out[j] = 0.5 * centres[j] + S over even[j .. j + 31];
// n is a multiple of the vector width (4 or 8).
void halfband_avx(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept;
void halfband_avx512(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept;

// The eight-lane sum of the final return over w[0..128] (without the centre).
double final_lanes_avx(const double* h, const double* w) noexcept;
double final_lanes_avx512(const double* h, const double* w) noexcept;

}  // namespace orrin::synth::phase_kernels
