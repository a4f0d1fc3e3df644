// Harmonic certificate of a periodic table: the first H complex Fourier
// coefficients of the table's samples and a proven bound `total` on how far
// the table's piecewise polynomial (evaluated in binary64 at a phase off by up
// to 2^-53 of a cycle) can be from the band-limited series
//   T(t) = sum_{k=1..H} 2 Re(c_k e^(2 pi i k t/N)),  t = N * phase.
// Preparation-time only; refusal is an absent certificate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/enclosure/interval.hpp"
#include "orrin/dsp/periodic/entry/table.hpp"

namespace orrin::dsp {

struct HarmonicCoefficient {
    double re = 0.0;
    double im = 0.0;
    friend bool operator==(const HarmonicCoefficient&, const HarmonicCoefficient&) = default;
};

class HarmonicCertificate {
public:
    // Absent when harmonics is 0 or >= N/2, or when any bound is not finite
    // (non-finite samples, tables above the interval transform's size limit).
    static std::optional<HarmonicCertificate> compute(const PeriodicTable& table, std::uint64_t harmonics);

    std::vector<HarmonicCoefficient> coefficients;  // c_1 .. c_H
    double sample_residual = 0.0;                   // R >= max_j |x_j - T(j)|
    double stencil_mismatch = 0.0;                  // S: stored pieces against the exact interpolant
    double interpolation_remainder = 0.0;           // D: degree-7 interpolation remainder of T
    double evaluation_rounding = 0.0;               // E: binary64 Horner rounding of any piece
    double phase_rounding = 0.0;                    // G: effect of a 2^-53 cycle phase error on T
    double total = 0.0;                             // upper end of Lambda R + S + D + E + G
    double amplitude = 0.0;                         // >= sum_k 2 (|Re c_k| + |Im c_k|) >= max |T|
};

// c_k = X_k / N for k = 1 .. H, with the conjugate symmetry of a real signal imposed.
std::vector<HarmonicCoefficient> harmonic_coefficients(std::span<const double> re, std::span<const double> im,
                                                       std::size_t n, std::uint64_t harmonics);

// The stencil basis of periodic tables as outward-rounded quotients of exact
// integer numerators and denominators: [s][k] encloses the u^k coefficient of L_s.
std::array<std::array<RoundedInterval, 8>, 8> stencil_basis_enclosure();

}  // namespace orrin::dsp
