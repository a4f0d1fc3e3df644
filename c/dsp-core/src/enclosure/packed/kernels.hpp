// Raw-pointer forms of the packed interval kernels, shared between the baseline
// translation units and the vector ones, and their tables. The vector units call no
// inline function besides intrinsics (only the RoundedInterval layout is used
// there; the build checks that their objects export no weak symbol), so no
// function compiled for AVX2 can be picked by the linker for baseline callers.
#pragma once

#include "orrin/dsp/enclosure/interval.hpp"

#include <cstddef>
#include <cstdint>

namespace orrin::dsp::packed_detail {

// Scalar forms over n lanes (baseline code). The multiplier or tap is not
// exactly zero; those cases are settled by the entry points.
void scaled_scalar(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                   double x_upper) noexcept;
void horner_scalar(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                   double x_upper) noexcept;
void horner_lanes_scalar(const RoundedInterval* x, const RoundedInterval* c, RoundedInterval* acc,
                         std::size_t n) noexcept;
void symmetric_scalar(const RoundedInterval* p, const RoundedInterval* q, RoundedInterval* acc, std::size_t n,
                      double h) noexcept;
bool widen_scalar(const RoundedInterval* m, std::size_t n, double tolerance, double target, RoundedInterval* e,
                  double* mid, double* radius) noexcept;

// AVX2 forms: only on processors with AVX2, with a finite multiplier or tap that
// is not exactly zero. Same bits as the scalar forms.
void scaled_avx2(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                 double x_upper) noexcept;
void horner_avx2(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                 double x_upper) noexcept;
void horner_lanes_avx2(const RoundedInterval* x, const RoundedInterval* c, RoundedInterval* acc,
                       std::size_t n) noexcept;
void symmetric_avx2(const RoundedInterval* p, const RoundedInterval* q, RoundedInterval* acc, std::size_t n,
                    double h) noexcept;
// With a finite tolerance; the AVX-512F tier takes it too.
bool widen_avx2(const RoundedInterval* m, std::size_t n, double tolerance, double target, RoundedInterval* e,
                double* mid, double* radius) noexcept;

// AVX-512F forms: only on processors with AVX-512F, under the same conditions.
void scaled_avx512f(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                    double x_upper) noexcept;
void horner_avx512f(const RoundedInterval* c, RoundedInterval* acc, std::size_t n, double x_lower,
                    double x_upper) noexcept;
void horner_lanes_avx512f(const RoundedInterval* x, const RoundedInterval* c, RoundedInterval* acc,
                          std::size_t n) noexcept;
void symmetric_avx512f(const RoundedInterval* p, const RoundedInterval* q, RoundedInterval* acc, std::size_t n,
                       double h) noexcept;

// sum_j c_j rho^j over the n point coefficients c at `count` (at most 8)
// radii, each as detail::magnitude_horner gives it: out[i] at rho[i].
void magnitude_horners_scalar(const double* c, std::size_t n, const double* rho, std::size_t count,
                              RoundedInterval* out) noexcept;
// Only on processors with AVX-512F: the radii in lanes.
void magnitude_horners_avx512f(const double* c, std::size_t n, const double* rho, std::size_t count,
                               RoundedInterval* out) noexcept;

// Plain binary64 value and rho times the derivative of sum_j c_j rho^j at
// `count` (at most 8) radii, each as detail::plain_horner gives it (a NaN
// result may carry the other sign).
void plain_horners_scalar(const double* c, std::size_t n, const double* rho, std::size_t count, double* value,
                          double* scaled_derivative) noexcept;
// Only on processors with AVX-512F: the radii in lanes.
void plain_horners_avx512f(const double* c, std::size_t n, const double* rho, std::size_t count, double* value,
                           double* scaled_derivative) noexcept;

// One tier's kernels and the packed level it reports.
struct PackedKernels {
    decltype(&scaled_scalar) scaled;
    decltype(&horner_scalar) horner;
    decltype(&horner_lanes_scalar) horner_lanes;
    decltype(&symmetric_scalar) symmetric;
    decltype(&magnitude_horners_scalar) magnitude_horners;
    decltype(&plain_horners_scalar) plain_horners;
    decltype(&widen_scalar) widen;
    std::uint8_t level;
};

extern const PackedKernels kScalarKernels;

// The entry set of this processor's tier (AVX-512F, AVX2 or scalar kernels),
// chosen once per process. The vector entries need a finite multiplier or tap
// that is not zero.
const PackedKernels& packed_kernels() noexcept;

}  // namespace orrin::dsp::packed_detail
