// The legacy Newton solve of newton.hpp for several loops side by side, one
// loop in each lane of V (orrin/base/cpu/lanes). Every lane runs the scalar
// solve's operations in its order, with its own line search, iteration count
// and tolerance; a lane that has converged, or accepted its trial, is held by
// selects while the others go on, so each lane gives the bits newton_solve
// gives for its loop alone. Internal linkage, as newton.hpp: each tier unit
// builds its own copy.
#pragma once

#include "ladder/newton.hpp"
#include "orrin/base/bit_cast.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace orrin::filter::detail {
namespace {

template <class V>
struct LaneLoop {
    typename V::type g, k, sigma, one_minus_sigma;
    typename V::type s[4];
};

// Evaluation's legacy fields; max_abs is the norm.
template <class V>
struct LaneEvaluation {
    typename V::type f[4];
    typename V::type norm;
    typename V::type tanh_v[5];
};

template <class V>
typename V::type negate(typename V::type a) noexcept {
    return V::flip_sign(a, V::set(-0.0));
}

// evaluate() with Legacy numerics, into `ev` (a returned value would be
// copied into the solve's). `known` (may be null) holds tanh of y1 .. y4,
// which are pure functions of their bits: the memo's values when every lane's
// memo was taken at y. Otherwise all five are computed. Flattened: a call to
// the kernels would spill every live vector around it. Unit: every lane's
// saturation is 1, where 1 x tanh is tanh and 1 - 1 is +0, bit for bit.
template <class V, bool Unit>
[[gnu::flatten]] void evaluate_lanes(LaneEvaluation<V>& ev, const LaneLoop<V>& loop, typename V::type x,
                                     const typename V::type (&y)[4], const typename V::type* known = nullptr) noexcept {
    using T = typename V::type;
    const T v[5] = {V::sub(x, V::mul(loop.k, y[3])), y[0], y[1], y[2], y[3]};
    T shaped[5];
    for (std::size_t j = 0; j < 5; ++j) {
        ev.tanh_v[j] = j > 0 && known != nullptr ? known[j - 1] : lanes::hyperbolic_tangent<V>(v[j]);
        if constexpr (Unit) {
            shaped[j] = V::add(ev.tanh_v[j], V::mul(V::set(0.0), v[j]));
        } else {
            shaped[j] = V::add(V::mul(loop.sigma, ev.tanh_v[j]), V::mul(loop.one_minus_sigma, v[j]));
        }
    }
    ev.norm = V::set(0.0);
    for (std::size_t i = 0; i < 4; ++i) {
        ev.f[i] = V::sub(V::sub(v[i + 1], loop.s[i]), V::mul(loop.g, V::sub(shaped[i], shaped[i + 1])));
        // fold(): kept where magnitude <= norm (false for NaN), else the
        // magnitude with non-finite ones as infinity. The norm is never NaN,
        // so that is the larger of it and min(magnitude, inf), whose NaN
        // gives the infinity.
        ev.norm = V::max(ev.norm, V::min(V::abs(ev.f[i]), V::set(kInfinity)));
    }
}

// The Newton step of each lane (a struct: std::array drops a vector type's
// attributes).
template <class V>
struct LaneStep {
    typename V::type delta[4];
};

// newton_step() with Legacy numerics. Unit as evaluate_lanes: the slope's
// "+ 0" changes no bits of 1 - t^2, which is never -0.
template <class V, bool Unit>
LaneStep<V> newton_step_lanes(const LaneLoop<V>& loop, const LaneEvaluation<V>& at) noexcept {
    using T = typename V::type;
    const T one = V::set(1.0);
    T slope[5];
    for (std::size_t j = 0; j < 5; ++j) {
        const T t = at.tanh_v[j];
        if constexpr (Unit) {
            slope[j] = V::sub(one, V::mul(t, t));
        } else {
            slope[j] = V::add(V::mul(loop.sigma, V::sub(one, V::mul(t, t))), loop.one_minus_sigma);
        }
    }
    const T minus_g = negate<V>(loop.g);
    T diagonal[4];
    T sub[4];
    for (std::size_t i = 0; i < 4; ++i) {
        diagonal[i] = V::add(one, V::mul(loop.g, slope[i + 1]));
        if (i < 3) sub[i + 1] = V::mul(minus_g, slope[i + 1]);
    }
    const T corner = V::mul(V::mul(loop.g, loop.k), slope[0]);
    T p[4];
    T q[4];
    p[0] = V::div(negate<V>(at.f[0]), diagonal[0]);
    q[0] = V::div(corner, diagonal[0]);
    for (std::size_t i = 1; i < 4; ++i) {
        p[i] = V::div(V::sub(negate<V>(at.f[i]), V::mul(sub[i], p[i - 1])), diagonal[i]);
        q[i] = V::div(V::mul(negate<V>(sub[i]), q[i - 1]), diagonal[i]);
    }
    LaneStep<V> step;
    step.delta[3] = V::div(p[3], V::add(one, q[3]));
    for (std::size_t i = 0; i < 3; ++i) step.delta[i] = V::sub(p[i], V::mul(q[i], step.delta[3]));
    return step;
}

template <class V>
typename V::type pack_lanes(const std::array<double, V::lanes>& values) noexcept {
    return Packing<V>::pack(values).part[0];
}

template <class V>
std::array<double, V::lanes> unpack_lanes(typename V::type packed) noexcept {
    std::array<double, V::lanes> values;
    Packing<V>::unpack(Packed<V, V::lanes>{{packed}}, values);
    return values;
}

// Fields 0 .. N - 1 of `count` lanes, lane i's adjacent from rows[i]: field j
// of every lane in fields[j], 0 in the lanes past count. Read a square block
// at a time and transposed; the last block overlaps the one before it rather
// than reading past the fields.
template <class V, std::size_t N>
void gather_fields(const double* const* rows, std::size_t count, typename V::type (&fields)[N]) noexcept {
    constexpr std::size_t L = V::lanes;
    static_assert(N >= L);
    for (std::size_t next = 0; next < N; next += L) {
        const std::size_t first = std::min(next, N - L);
        typename V::type block[L];
        for (std::size_t lane = 0; lane < L; ++lane)
            block[lane] = lane < count ? V::load(rows[lane] + first) : V::set(0.0);
        V::transpose(block);
        for (std::size_t j = 0; j < L; ++j) fields[first + j] = block[j];
    }
}

// Byte i of entry m is bit i of the lane mask m: every lane's iteration count
// goes up in one addition, a byte each.
inline constexpr auto kLaneBytes = [] {
    std::array<std::uint64_t, 256> bytes{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        for (unsigned lane = 0; lane < 8; ++lane) bytes[bits] |= std::uint64_t{(bits >> lane) & 1u} << (8 * lane);
    }
    return bytes;
}();

// A point of the solve and its evaluation.
template <class V>
struct LanePoint {
    typename V::type y[4];
    LaneEvaluation<V> at;
};

// A group's solve in lanes: the loops, the start (points[0]) and then the
// last accepted point, and each lane's iteration count. A trial is evaluated
// in the other point, which becomes the current one when every lane takes it.
template <class V>
struct LaneSolve {
    LaneLoop<V> loop;
    typename V::type x;
    typename V::type tol;
    LanePoint<V> points[2];
    std::uint8_t taken = 0;
    std::array<std::uint8_t, V::lanes> iterations;

    LanePoint<V>& start() noexcept { return points[0]; }
    const LanePoint<V>& current() const noexcept { return points[taken]; }
};

// The solve of loaded lanes (loop, x, the start's y). `known` (may be null)
// holds tanh of every lane's start, from memos taken there.
template <class V, bool Unit>
void solve_loaded_as(LaneSolve<V>& solve, const typename V::type* known) noexcept {
    using T = typename V::type;
    using M = typename V::mask;
    constexpr std::size_t L = V::lanes;
    LaneLoop<V>& loop = solve.loop;
    const T x = solve.x;
    // tolerance(): std::max(largest, |s|) keeps largest unless largest < |s|.
    T largest = V::set(0.0);
    for (const T s : loop.s) {
        const T magnitude = V::abs(s);
        largest = V::select(V::less(largest, magnitude), magnitude, largest);
    }
    const T tol = V::mul(V::add(largest, V::set(1.0)), V::set(kLegacyTolerance));
    solve.tol = tol;

    LanePoint<V>* current = &solve.points[0];
    LanePoint<V>* trial = &solve.points[1];
    evaluate_lanes<V, Unit>(current->at, loop, x, current->y, known);
    M active = V::and_not(V::from_bits((1u << L) - 1u), V::greater_equal(tol, current->at.norm));
    static_assert(L <= 8);
    std::uint64_t counts = 0;  // lane i's in byte i
    for (std::uint8_t iteration = 0; iteration < kLadderMaximumIterations && V::any(active); ++iteration) {
        const LaneStep<V> step = newton_step_lanes<V, Unit>(loop, current->at);
        M searching = active;
        // Every lane still searching has halved its lambda once a trial.
        double lambda = 1.0;
        for (int trial_index = 0; trial_index < kLineSearchTrials && V::any(searching); ++trial_index) {
            T(&y)[4] = current->y;
            T(&candidate)[4] = trial->y;
            for (std::size_t i = 0; i < 4; ++i) candidate[i] = V::add(y[i], V::mul(V::set(lambda), step.delta[i]));
            LaneEvaluation<V>& ev = trial->at;
            evaluate_lanes<V, Unit>(ev, loop, x, candidate);
            LaneEvaluation<V>& at = current->at;
            const M accept =
                trial_index == kLineSearchTrials - 1 ? searching : V::both(searching, V::less(ev.norm, at.norm));
            // Mostly every lane takes its first trial: the selects would keep
            // the trial's values in all of them.
            if (V::bits(accept) == (1u << L) - 1u) {
                std::swap(current, trial);
                break;
            }
            for (std::size_t i = 0; i < 4; ++i) {
                y[i] = V::select(accept, candidate[i], y[i]);
                at.f[i] = V::select(accept, ev.f[i], at.f[i]);
            }
            for (std::size_t j = 0; j < 5; ++j) at.tanh_v[j] = V::select(accept, ev.tanh_v[j], at.tanh_v[j]);
            at.norm = V::select(accept, ev.norm, at.norm);
            searching = V::and_not(searching, accept);
            lambda *= 0.5;
        }
        counts += kLaneBytes[V::bits(active)];
        active = V::and_not(active, V::greater_equal(tol, current->at.norm));
    }
    solve.taken = current == &solve.points[1] ? 1 : 0;
    const auto bytes = orrin::bit_cast<std::array<std::uint8_t, 8>>(counts);
    static_assert(std::endian::native == std::endian::little);
    std::copy_n(bytes.begin(), L, solve.iterations.begin());
}

// Saturation 1, the default, in every lane takes the form without its
// factors: the same bits, fewer operations and live vectors.
template <class V>
void solve_loaded(LaneSolve<V>& solve, const typename V::type* known) noexcept {
    if (V::bits(V::equal(solve.loop.sigma, V::set(1.0))) == (1u << V::lanes) - 1u) {
        solve_loaded_as<V, true>(solve, known);
    } else {
        solve_loaded_as<V, false>(solve, known);
    }
}

// At most V::lanes solves, one a lane, the memos written. A lane past the last
// problem holds a loop at rest, which converges before the first iteration.
template <class V>
void solve_group(LaneSolve<V>& solve, const LadderProblem* problems, LadderMemo* const* memos,
                 std::size_t count) noexcept {
    using T = typename V::type;
    constexpr std::size_t L = V::lanes;
    // Whether every lane's memo was taken at its start (a lane past the last
    // problem starts at 0, where tanh is 0).
    bool memo_known = true;
    T known[4];
    {
        std::array<double, L> g{}, k{}, sigma{}, s[4]{}, in{}, start[4]{}, tangents[4]{};
        sigma.fill(1.0);
        for (std::size_t lane = 0; lane < count; ++lane) {
            const LadderProblem& problem = problems[lane];
            const LadderMemo* memo = memos[lane];
            memo_known = memo_known && memo != nullptr && memo->valid &&
                         orrin::bit_cast<std::array<std::uint64_t, 4>>(memo->y) ==
                             orrin::bit_cast<std::array<std::uint64_t, 4>>(problem.start);
            g[lane] = problem.loop.g;
            k[lane] = problem.loop.k;
            sigma[lane] = problem.loop.saturation;
            in[lane] = problem.x;
            for (std::size_t i = 0; i < 4; ++i) {
                s[i][lane] = problem.loop.s[i];
                start[i][lane] = problem.start[i];
                if (memo_known) tangents[i][lane] = memo->tanh[i];
            }
        }
        LaneLoop<V>& loop = solve.loop;
        loop.g = pack_lanes<V>(g);
        loop.k = pack_lanes<V>(k);
        loop.sigma = pack_lanes<V>(sigma);
        loop.one_minus_sigma = V::sub(V::set(1.0), loop.sigma);
        solve.x = pack_lanes<V>(in);
        for (std::size_t i = 0; i < 4; ++i) {
            loop.s[i] = pack_lanes<V>(s[i]);
            solve.start().y[i] = pack_lanes<V>(start[i]);
            if (memo_known) known[i] = pack_lanes<V>(tangents[i]);
        }
    }
    solve_loaded<V>(solve, memo_known ? known : nullptr);

    std::array<double, L> solved[4];
    std::array<double, L> tangents[4];
    for (std::size_t i = 0; i < 4; ++i) {
        solved[i] = unpack_lanes<V>(solve.current().y[i]);
        tangents[i] = unpack_lanes<V>(solve.current().at.tanh_v[i + 1]);
    }
    for (std::size_t lane = 0; lane < count; ++lane) {
        if (LadderMemo* memo = memos[lane]; memo != nullptr) {
            for (std::size_t i = 0; i < 4; ++i) {
                memo->y[i] = canonical_nan(solved[i][lane]);
                memo->tanh[i] = canonical_nan(tangents[i][lane]);
            }
            memo->binary64 = false;
            memo->valid = true;
        }
    }
}

template <class V>
void newton_solve_group(const LadderProblem* problems, LadderMemo* const* memos, LadderSolution* solutions,
                        std::size_t count) noexcept {
    LaneSolve<V> solve;
    solve_group<V>(solve, problems, memos, count);
    const LanePoint<V>& last = solve.current();
    const unsigned converged = V::bits(V::greater_equal(solve.tol, last.at.norm));
    const auto residual = unpack_lanes<V>(last.at.norm);
    std::array<double, V::lanes> solved[4];
    for (std::size_t i = 0; i < 4; ++i) solved[i] = unpack_lanes<V>(last.y[i]);
    for (std::size_t lane = 0; lane < count; ++lane) {
        LadderSolution& solution = solutions[lane];
        for (std::size_t i = 0; i < 4; ++i) solution.y[i] = canonical_nan(solved[i][lane]);
        solution.residual = residual[lane];
        solution.iterations = solve.iterations[lane];
        solution.converged = ((converged >> lane) & 1u) != 0;
    }
}

// Whether a and b have the same bits, for values that are not NaN (a NaN
// gives false): equal, and of one sign, which tells the zeros apart.
template <class V>
typename V::mask same_bits(typename V::type a, typename V::type b) noexcept {
    const typename V::type one = V::set(1.0);
    return V::both(V::equal(a, b), V::equal(V::flip_sign(one, V::flip_sign(a, b)), one));
}

// LadderDesign::process of at most V::lanes saturating designs, one a lane,
// their stages and memos in lanes `first` on of `state`: the solve, then the
// conclusion (counters, stage updates with their guards, the response rows and
// their sanitising) with the scalar operations in their order, each scalar
// branch a select.
template <class V>
void step_group(LadderDesign* const* designs, const float* inputs, LadderLaneState& state, std::size_t first,
                LadderResponse* const* responses, std::size_t count) noexcept {
    using T = typename V::type;
    using M = typename V::mask;
    constexpr std::size_t L = V::lanes;
    const T zero = V::set(0.0);
    const T limit = V::set(kSignalLimit);
    const T minus_limit = V::set(-kSignalLimit);
    // std::clamp to the signal limits, for finite values.
    const auto clamp = [&](T v) noexcept {
        return V::select(V::less(v, minus_limit), minus_limit, V::select(V::less(limit, v), limit, v));
    };
    // The coefficients straight from the designs (a lane past the last design
    // reads 0: a loop at rest, which converges before the first iteration);
    // the stages from the state.
    LaneSolve<V> solve;
    {
        const double* rows[L]{};
        std::array<double, L> in{};
        for (std::size_t lane = 0; lane < count; ++lane) {
            rows[lane] = LadderAccess::lane_fields(*designs[lane]);
            in[lane] = inputs[lane];
        }
        // A square block of eight fields: the coefficients, then s1 and s2,
        // which are read from the state instead.
        T fields[LadderAccess::kStateFields + 2];
        gather_fields<V>(rows, count, fields);
        solve.loop.g = fields[LadderAccess::kGField];
        solve.loop.k = fields[LadderAccess::kKField];
        solve.loop.sigma = fields[LadderAccess::kSaturationField];
        solve.loop.one_minus_sigma = V::sub(V::set(1.0), solve.loop.sigma);
        // loop_input: the sample, 0 where it is not finite, clamped to the
        // signal limits, times the input gain.
        const T sample = pack_lanes<V>(in);
        solve.x = V::mul(clamp(V::select(V::finite(sample), sample, zero)), fields[LadderAccess::kInputGainField]);
    }
    // Whether every lane's memo was taken at its start: tanh is a pure function
    // of the bits, so a memo that is not taken only costs the five tangents.
    bool memo_known = true;
    T tangents[4];
    for (std::size_t lane = 0; lane < L; ++lane) memo_known = memo_known && state.memo_valid[first + lane];
    for (std::size_t i = 0; i < 4; ++i) {
        solve.loop.s[i] = V::load(state.s[i] + first);
        solve.start().y[i] = V::load(state.y[i] + first);
        tangents[i] = V::load(state.memo_tanh[i] + first);
        if (memo_known)
            memo_known = V::bits(same_bits<V>(V::load(state.memo_y[i] + first), solve.start().y[i])) == (1u << L) - 1u;
    }
    solve_loaded<V>(solve, memo_known ? tangents : nullptr);
    const LanePoint<V>& solution = solve.current();
    const unsigned converged = V::bits(V::greater_equal(solve.tol, solution.at.norm));

    // ladder_stage_update, legacy: the lanes it counts a guard in, a stage a
    // bit mask. Within the limits (false for a NaN or an infinity) the clamp
    // keeps a value and the finiteness tests hold: mostly every lane of every
    // stage is, and then only the tiny test is left. The memo at the solution,
    // before the stage update.
    const LaneEvaluation<V>& at = solution.at;
    const unsigned full = (1u << L) - 1u;
    T next[4];
    unsigned guarded[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const T solved = solution.y[i];
        next[i] = V::sub(V::mul(V::set(2.0), solved), solve.loop.s[i]);
        const M within = V::both(V::greater_equal(limit, V::abs(solved)), V::greater_equal(limit, V::abs(next[i])));
        guarded[i] = ~V::bits(within) & full;
    }
    const bool quiet = (guarded[0] | guarded[1] | guarded[2] | guarded[3]) == 0;
    const T tiny = V::set(kLadderTiny);
    T y[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const T solved = solution.y[i];
        T s;
        if (quiet) {
            y[i] = V::select(V::greater_equal(V::abs(solved), tiny), solved, zero);
            s = V::select(V::greater_equal(V::abs(next[i]), tiny), next[i], zero);
        } else {
            y[i] = V::select(V::both(V::finite(solved), V::greater_equal(V::abs(solved), tiny)), clamp(solved), zero);
            s = V::select(V::both(V::finite(next[i]), V::greater_equal(V::abs(next[i]), tiny)), clamp(next[i]), zero);
        }
        V::store(state.y[i] + first, y[i]);
        V::store(state.s[i] + first, s);
        V::store(state.memo_y[i] + first, solved);
        V::store(state.memo_tanh[i] + first, at.tanh_v[i + 1]);
    }
    for (std::size_t lane = 0; lane < L; ++lane) state.memo_valid[first + lane] = true;
    state.solved = true;
    // response_rows: u is the linear signal at the ladder input.
    const T u = V::sub(solve.x, V::mul(solve.loop.k, y[3]));
    const auto times = [](double c, T v) noexcept { return V::mul(V::set(c), v); };
    T rows[10] = {
        y[0],
        y[1],
        y[2],
        y[3],
        V::sub(u, y[0]),
        V::add(V::sub(u, times(2.0, y[0])), y[1]),
        V::sub(V::add(V::sub(u, times(3.0, y[0])), times(3.0, y[1])), y[2]),
        V::add(V::sub(V::add(V::sub(u, times(4.0, y[0])), times(6.0, y[1])), times(4.0, y[2])), y[3]),
        times(2.0, V::sub(y[0], y[1])),
        times(4.0, V::add(V::sub(y[1], times(2.0, y[2])), y[3])),
    };
    // The rows' sanitising (finite values clamped, the others 0) keeps the
    // stages, finite and within the limits, and every row within them.
    M rows_within = V::from_bits(full);
    for (std::size_t j = 4; j < 10; ++j) rows_within = V::both(rows_within, V::greater_equal(limit, V::abs(rows[j])));
    if (V::bits(rows_within) != full) {
        for (std::size_t j = 4; j < 10; ++j) rows[j] = V::select(V::finite(rows[j]), clamp(rows[j]), zero);
    }
    Packing<V>::write_responses(rows, responses, count);
    const auto residual = unpack_lanes<V>(at.norm);
    // Mostly every lane converges and no guard fires: then only the residual
    // and the iteration count change.
    const unsigned live = (1u << count) - 1u;
    if ((converged & live) == live && ((guarded[0] | guarded[1] | guarded[2] | guarded[3]) & live) == 0) {
        for (std::size_t lane = 0; lane < count; ++lane) {
            LadderAccess::record_quiet(*designs[lane], residual[lane], solve.iterations[lane]);
        }
        return;
    }
    for (std::size_t lane = 0; lane < count; ++lane) {
        unsigned guard_events = 0;
        for (const unsigned g : guarded) guard_events += (g >> lane) & 1u;
        LadderAccess::record(*designs[lane], residual[lane], solve.iterations[lane], ((converged >> lane) & 1u) != 0,
                             guard_events);
    }
}

template <class V>
void step_lanes(std::span<LadderDesign* const> designs, std::span<const float> inputs, LadderLaneState& state,
                std::span<LadderResponse* const> responses) noexcept {
    for (std::size_t first = 0; first < designs.size(); first += V::lanes) {
        const std::size_t count = std::min(V::lanes, designs.size() - first);
        step_group<V>(designs.data() + first, inputs.data() + first, state, first, responses.data() + first, count);
    }
}

template <class V>
void newton_solve_lanes(std::span<const LadderProblem> problems, std::span<LadderMemo* const> memos,
                        std::span<LadderSolution> solutions) noexcept {
    for (std::size_t first = 0; first < problems.size(); first += V::lanes) {
        const std::size_t count = std::min(V::lanes, problems.size() - first);
        newton_solve_group<V>(problems.data() + first, memos.data() + first, solutions.data() + first, count);
    }
}

template <class V>
constexpr LadderKernels ladder_kernels_of(CpuTier tier) noexcept {
    return {tier, newton_solve<V>, newton_solve_lanes<V>, step_lanes<V>};
}

}  // namespace
}  // namespace orrin::filter::detail
