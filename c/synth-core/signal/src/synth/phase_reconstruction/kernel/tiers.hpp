// The oscillator path's point kernels, one form per instruction-set tier and
// one table per mode (see orrin/synth/phase_reconstruction/kernel/mode.hpp).
// Every form gives the portable bits, so a table changes speed only. The tier
// units call no inline function besides intrinsics and internal-linkage lanes,
// so no function compiled for a wider tier can be picked by the linker for
// baseline callers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orrin::synth::phase_kernels {

using InterpolateKernel = void (*)(const double* weights, const double* h, double* out) noexcept;
using SineKernel = void (*)(const double* cells, const double* phases, double* out) noexcept;
using HalfbandKernel = void (*)(const double* even, const double* centres, const double* c, double* out,
                                std::size_t n) noexcept;
using FinalLanesKernel = double (*)(const double* h, const double* w) noexcept;

struct PointKernels {
    // out[k] = sum over j of weights[32 j + k] * h[j], 32 sub-samples.
    InterpolateKernel interpolate;
    // 32 sine reads from the table's 1024 cells of four coefficients.
    SineKernel sine;
    // n halfband outputs: out[j] = 0.5 * centres[j] + S over even[j .. j + 31].
    // halfband8 serves n a multiple of 8, halfband4 n = 4; fewer outputs take
    // the portable form.
    HalfbandKernel halfband8;
    HalfbandKernel halfband4;
    // The eight-lane sum of the final return over w[0..128] (without the centre).
    FinalLanesKernel final_lanes;
};

// The tables of modes 0, 1 and 2.
extern const PointKernels kPortableKernels;
extern const PointKernels kAvxKernels;
extern const PointKernels kAvx512Kernels;

// The table of a recorded mode, capped by this machine's mode (chosen once).
const PointKernels& point_kernels(std::uint8_t mode) noexcept;

void interpolate_portable(const double* weights, const double* h, double* out) noexcept;
void interpolate_avx(const double* weights, const double* h, double* out) noexcept;
void interpolate_avx512(const double* weights, const double* h, double* out) noexcept;

void sine_portable(const double* cells, const double* phases, double* out) noexcept;
void sine_avx(const double* cells, const double* phases, double* out) noexcept;
void sine_avx512(const double* cells, const double* phases, double* out) noexcept;

void halfband_portable(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept;
void halfband_avx(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept;
void halfband_avx512(const double* even, const double* centres, const double* c, double* out, std::size_t n) noexcept;

double final_lanes_portable(const double* h, const double* w) noexcept;
double final_lanes_avx(const double* h, const double* w) noexcept;
double final_lanes_avx512(const double* h, const double* w) noexcept;

}  // namespace orrin::synth::phase_kernels
