// Raw-pointer entries of the quadrature kernels (compiled for AVX2 in x86.cpp
// and for AVX-512F in avx512f.cpp; only reached through frame_kernels()).
#pragma once

#include "orrin/dsp/periodic/affine_moments/gauss/rule.hpp"

namespace orrin::dsp::affine_detail {

// `nodes` the rule's eight nodes as lower, upper pairs; `crossing` the ends of
// u0, du, t0 and dt in that order. False, with the frame unusable, when an
// input is not finite and ordered.
bool gauss_frame_avx2(const double* nodes, const double* crossing, GaussFrame& frame) noexcept;

// The eight scaled moments of `cell` over a built frame, as lower, upper pairs
// in `out`. False when any value on the way is not finite: the caller then
// takes the lane-kernel path, which settles those cases.
bool gauss_cell_avx2(const GaussFrame& frame, const double* cell, const double* weights, double* out) noexcept;

// The same entries with eight lanes; only on processors with AVX-512F.
bool gauss_frame_avx512f(const double* nodes, const double* crossing, GaussFrame& frame) noexcept;
bool gauss_cell_avx512f(const GaussFrame& frame, const double* cell, const double* weights, double* out) noexcept;

struct FrameKernels {
    decltype(&gauss_frame_avx2) frame;
    decltype(&gauss_cell_avx2) cell;
};

// The kernels of this processor's tier, chosen once per process; below the
// AVX2 tier both decline.
const FrameKernels& frame_kernels() noexcept;

}  // namespace orrin::dsp::affine_detail
