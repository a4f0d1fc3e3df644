// The ladder's loop evaluation and Newton solve, written once over a lane type
// V (orrin/base/cpu/lanes): the baseline builds it with the scalar lane, each
// vector tier unit with its own lanes, so one call per sample runs the whole
// solve, the nonlinearity's kernels compiled into its unit (no kernel table)
// and their vectors built in registers. Only the tanh, exp and expm1 passes
// use V; every other operation is the same scalar code in every unit, and the
// lane kernels give the scalar forms' bits on every tier, so every tier solves
// to the same bits.
#pragma once

#include "ladder/solver.hpp"

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/fused_multiply_add.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace orrin::filter::detail {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kBinary64Tolerance = 1.4210854715202004e-14;  // 2^-46
constexpr double kLegacyTolerance = 1e-10;
constexpr int kLineSearchTrials = 9;

// The loop's five values are the input-stage value e = x - k * y4 and y1 .. y4.
// Their tanh and exp(-2|v|) are computed once per evaluation and reused by the
// residuals, the scales and the Jacobian at the same point; `gap` holds the
// binary64 path's expm1 of each pair (see tanh_difference). Filled only as
// far as the path reads them (no zeroing: this runs several times a sample).
struct Evaluation {
    std::array<double, 4> f;
    double max_abs;
    double norm;
    std::array<double, 5> tanh_v;
    std::array<double, 5> exp_v;
    std::array<double, 4> gap;
};

// N values in ceil(N / lanes) vectors of V, the unused lanes 0.
template <class V, std::size_t N>
struct Packed {
    static constexpr std::size_t kVectors = (N + V::lanes - 1) / V::lanes;
    typename V::type part[kVectors];
};

// Moves values between scalars and vectors. This form goes through memory; a
// vector tier unit specialises it to build and split its vectors in registers,
// which spares the stall of a wide load over narrow stores.
template <class V>
struct Packing {
    template <std::size_t N>
    static Packed<V, N> pack(const std::array<double, N>& in) noexcept {
        alignas(64) double buffer[Packed<V, N>::kVectors * V::lanes];
        for (std::size_t i = 0; i < Packed<V, N>::kVectors * V::lanes; ++i) buffer[i] = i < N ? in[i] : 0.0;
        Packed<V, N> packed;
        for (std::size_t c = 0; c < Packed<V, N>::kVectors; ++c) packed.part[c] = V::load(buffer + c * V::lanes);
        return packed;
    }
    template <std::size_t N>
    static void unpack(const Packed<V, N>& packed, std::array<double, N>& out) noexcept {
        alignas(64) double buffer[Packed<V, N>::kVectors * V::lanes];
        for (std::size_t c = 0; c < Packed<V, N>::kVectors; ++c) V::store(buffer + c * V::lanes, packed.part[c]);
        for (std::size_t i = 0; i < N; ++i) out[i] = buffer[i];
    }
    // The ten response rows of the first `count` lanes rounded to binary32,
    // lane i's into *out[i]: rows 0-3 the low-pass row, 4-7 the high-pass
    // row, 8 and 9 the band-pass row's first two values (the others 0).
    static void write_responses(const typename V::type (&rows)[10], LadderResponse* const* out,
                                std::size_t count) noexcept {
        alignas(64) double buffer[10][V::lanes];
        for (std::size_t r = 0; r < 10; ++r) V::store(buffer[r], rows[r]);
        for (std::size_t lane = 0; lane < count; ++lane) {
            LadderResponse& response = *out[lane];
            for (std::size_t c = 0; c < 4; ++c) {
                response.rows[kLadderLowPassRow][c] = static_cast<float>(buffer[c][lane]);
                response.rows[kLadderHighPassRow][c] = static_cast<float>(buffer[4 + c][lane]);
            }
            response.rows[kLadderBandPassRow] = {static_cast<float>(buffer[8][lane]),
                                                 static_cast<float>(buffer[9][lane]), 0.0f, 0.0f};
        }
    }
};

// out[i] = F(in[i]) for the N values, the vectors side by side.
template <class V, typename V::type (*F)(typename V::type) noexcept, std::size_t N>
void over_lanes(const std::array<double, N>& in, std::array<double, N>& out) noexcept {
    Packed<V, N> values = Packing<V>::pack(in);
    for (auto& part : values.part) part = F(part);
    Packing<V>::unpack(values, out);
}

// tanh(a) - tanh(b) without cancellation when a and b share a sign; ta, tb are
// the tangents and ea, eb the values exp(-2|.|) of a and b, and `gap` is
// expm1(-2 (|big| - |small|)) of the pair (any value when the signs differ).
inline double tanh_difference(double a, double b, double ta, double tb, double ea, double eb, double gap) noexcept {
    if ((a >= 0.0) != (b >= 0.0)) return ta - tb;
    const bool a_smaller = std::fabs(a) <= std::fabs(b);
    const double em = a_smaller ? ea : eb;
    const double e_big = a_smaller ? eb : ea;
    const double magnitude = -2.0 * em * gap / ((e_big + 1.0) * (em + 1.0));
    return std::copysign(magnitude, a - b);
}

// The argument of the expm1 in tanh_difference for the pair (a, b).
inline double gap_argument(double a, double b) noexcept {
    const bool a_smaller = std::fabs(a) <= std::fabs(b);
    const double m = a_smaller ? std::fabs(a) : std::fabs(b);
    const double big = a_smaller ? std::fabs(b) : std::fabs(a);
    return -2.0 * (big - m);
}

inline double tolerance(const LadderLoop& loop, LadderNumerics numerics) noexcept {
    if (numerics == LadderNumerics::Binary64) return kBinary64Tolerance;
    double largest = 0.0;
    for (const double s : loop.s) largest = std::max(largest, std::fabs(s));
    return (largest + 1.0) * kLegacyTolerance;
}

// Which NaN an operation on two NaNs returns follows the operand order the
// compiler picks: a solve's NaN results are this one NaN, so that every tier
// and every build gives the same bits.
inline double canonical_nan(double v) noexcept { return v == v ? v : std::numeric_limits<double>::quiet_NaN(); }

// Non-finite magnitudes count as infinite so that they never pass a test.
inline void fold(double& into, double value) noexcept {
    if (!(value <= into)) into = std::isfinite(value) ? value : kInfinity;
}

// The stage nonlinearity's values at one point. The memo's values, taken at
// the same bits of y1 .. y4, are pure functions of them; then only e is new and
// takes the scalar forms of the own kernels. Otherwise all five go through the
// lanes of V, the binary64 path's three functions side by side.
template <class V>
void shape(Evaluation& ev, const std::array<double, 5>& v, LadderNumerics numerics, const LadderMemo* memo) noexcept {
    const bool binary64 = numerics == LadderNumerics::Binary64;
    const bool known = memo != nullptr && memo->valid && (memo->binary64 || !binary64) &&
                       orrin::bit_cast<std::array<std::uint64_t, 4>>(memo->y) ==
                           orrin::bit_cast<std::array<std::uint64_t, 4>>(std::array<double, 4>{v[1], v[2], v[3], v[4]});
    if (known) {
        ev.tanh_v[0] = math::tanh(v[0]);
        for (std::size_t j = 1; j < 5; ++j) ev.tanh_v[j] = memo->tanh[j - 1];
        if (!binary64) return;
        ev.exp_v[0] = math::exp(-2.0 * std::fabs(v[0]));
        ev.gap[0] = math::expm1(gap_argument(v[0], v[1]));
        for (std::size_t j = 1; j < 5; ++j) ev.exp_v[j] = memo->exp[j - 1];
        for (std::size_t i = 1; i < 4; ++i) ev.gap[i] = memo->gap[i - 1];
        return;
    }
    over_lanes<V, lanes::hyperbolic_tangent<V>>(v, ev.tanh_v);
    if (!binary64) return;
    std::array<double, 5> twice;
    for (std::size_t j = 0; j < 5; ++j) twice[j] = -2.0 * std::fabs(v[j]);
    over_lanes<V, lanes::exponential<V>>(twice, ev.exp_v);
    std::array<double, 4> gap;
    for (std::size_t i = 0; i < 4; ++i) gap[i] = gap_argument(v[i], v[i + 1]);
    over_lanes<V, lanes::exponential_minus_one<V>>(gap, ev.gap);
}

template <class V>
Evaluation evaluate(const LadderLoop& loop, double x, const std::array<double, 4>& y, LadderNumerics numerics,
                    const LadderMemo* memo = nullptr) noexcept {
    Evaluation ev;
    ev.max_abs = 0.0;
    ev.norm = 0.0;
    const double sigma = loop.saturation;
    const std::array<double, 5> v{x - loop.k * y[3], y[0], y[1], y[2], y[3]};
    // With sigma exactly 0 the tanh terms vanish (sigma * tanh is a zero), so
    // the linear case skips them.
    const bool saturating = sigma != 0.0;
    std::array<double, 5> shaped = v;
    if (saturating) {
        shape<V>(ev, v, numerics, memo);
        for (std::size_t j = 0; j < 5; ++j) shaped[j] = sigma * ev.tanh_v[j] + (1.0 - sigma) * v[j];
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const double previous = v[i];
        const double current = v[i + 1];
        if (numerics == LadderNumerics::Legacy) {
            ev.f[i] = (current - loop.s[i]) - loop.g * (shaped[i] - shaped[i + 1]);
            fold(ev.max_abs, std::fabs(ev.f[i]));
            continue;
        }
        double difference = previous - current;
        if (saturating) {
            difference = sigma * tanh_difference(previous, current, ev.tanh_v[i], ev.tanh_v[i + 1], ev.exp_v[i],
                                                 ev.exp_v[i + 1], ev.gap[i]) +
                         (1.0 - sigma) * difference;
        }
        // The one fused operation keeps the residual accurate near convergence.
        ev.f[i] = orrin::math::fused_multiply_add(-loop.g, difference, current - loop.s[i]);
        const double scale = (std::fabs(shaped[i + 1]) + std::fabs(shaped[i])) * std::fabs(loop.g) +
                             std::fabs(loop.s[i]) + std::fabs(current);
        const double magnitude = std::fabs(ev.f[i]);
        double ratio;
        if (!std::isfinite(scale) || !std::isfinite(magnitude)) {
            ratio = kInfinity;
        } else if (scale == 0.0) {
            ratio = magnitude == 0.0 ? 0.0 : kInfinity;
        } else {
            ratio = magnitude / scale;
        }
        fold(ev.norm, ratio);
        fold(ev.max_abs, magnitude);
    }
    if (numerics == LadderNumerics::Legacy) ev.norm = ev.max_abs;
    return ev;
}

// Solves J * delta = -F for the bidiagonal Jacobian with its one corner entry
// dF1/dy4 = g * k * f'(e), at the point `at` was evaluated.
inline std::array<double, 4> newton_step(const LadderLoop& loop, const Evaluation& at,
                                         LadderNumerics numerics) noexcept {
    const double sigma = loop.saturation;
    std::array<double, 5> slope{};
    for (std::size_t j = 0; j < 5; ++j) {
        if (numerics == LadderNumerics::Legacy) {
            const double t = at.tanh_v[j];
            slope[j] = sigma * (1.0 - t * t) + (1.0 - sigma);
        } else {
            // 1 - tanh^2 without cancellation for large |v|.
            const double q = at.exp_v[j];
            slope[j] = sigma * (4.0 * q / ((1.0 + q) * (1.0 + q))) + (1.0 - sigma);
        }
    }
    std::array<double, 4> diagonal{};
    std::array<double, 4> sub{};
    for (std::size_t i = 0; i < 4; ++i) {
        diagonal[i] = 1.0 + loop.g * slope[i + 1];
        if (i < 3) sub[i + 1] = -loop.g * slope[i + 1];
    }
    const double corner = loop.g * loop.k * slope[0];
    const std::array<double, 4>& f = at.f;

    // Each delta_i = p_i - q_i * delta_4.
    std::array<double, 4> p{};
    std::array<double, 4> q{};
    p[0] = -f[0] / diagonal[0];
    q[0] = corner / diagonal[0];
    for (std::size_t i = 1; i < 4; ++i) {
        p[i] = (-f[i] - sub[i] * p[i - 1]) / diagonal[i];
        q[i] = -sub[i] * q[i - 1] / diagonal[i];
    }
    std::array<double, 4> delta{};
    delta[3] = p[3] / (1.0 + q[3]);
    for (std::size_t i = 0; i < 3; ++i) delta[i] = p[i] - q[i] * delta[3];
    return delta;
}

template <class V>
LadderSolution newton_solve(const LadderLoop& loop, double x, const std::array<double, 4>& start,
                            LadderNumerics numerics, LadderMemo* memo) noexcept {
    const double tol = tolerance(loop, numerics);
    std::array<double, 4> y = start;
    Evaluation current = evaluate<V>(loop, x, y, numerics, memo);
    std::uint8_t iterations = 0;
    while (iterations < kLadderMaximumIterations && !(current.norm <= tol)) {
        const std::array<double, 4> delta = newton_step(loop, current, numerics);
        double lambda = 1.0;
        for (int trial = 0; trial < kLineSearchTrials; ++trial) {
            std::array<double, 4> candidate{};
            for (std::size_t i = 0; i < 4; ++i) candidate[i] = y[i] + lambda * delta[i];
            const Evaluation ev = evaluate<V>(loop, x, candidate, numerics);
            if (ev.norm < current.norm || trial == kLineSearchTrials - 1) {
                y = candidate;
                current = ev;
                break;
            }
            lambda *= 0.5;
        }
        ++iterations;
    }
    for (double& value : y) value = canonical_nan(value);
    if (memo != nullptr) {
        memo->y = y;
        for (std::size_t i = 0; i < 4; ++i) {
            memo->tanh[i] = canonical_nan(current.tanh_v[i + 1]);
            if (numerics == LadderNumerics::Binary64) memo->exp[i] = canonical_nan(current.exp_v[i + 1]);
            if (numerics == LadderNumerics::Binary64 && i < 3) memo->gap[i] = canonical_nan(current.gap[i + 1]);
        }
        memo->binary64 = numerics == LadderNumerics::Binary64;
        memo->valid = true;
    }
    return {y, current.max_abs, iterations, current.norm <= tol};
}

}  // namespace

// The tier units' entries, constant-initialised: naming them runs no code of
// their tier.
extern const LadderKernels kLadderKernelsAvx;
extern const LadderKernels kLadderKernelsAvx2;
extern const LadderKernels kLadderKernelsAvx512f;

}  // namespace orrin::filter::detail
