/*
 * Runs a four-stage ladder filter whose feedback is solved within the sample, for one design or
 * for several side by side in lanes. Clamped parameters become the loop's coefficients; each
 * sample is then solved for the four stage outputs, which update the stage states and are mixed
 * into a table of responses. The group functions copy stages and the tanh memo into a shared lane
 * state, step them through a kernel and copy them back. While the lanes hold the stages, the
 * designs must get them back before process runs on any of them.
 */
#include "orrin/filter/ladder/core.hpp"

#include "ladder/solver.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "sanitize.hpp"

#include "orrin/base/assert.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace orrin::filter {

namespace {

constexpr float kMaximumRate = 1536000.0f;
constexpr float kDefaultCutoff = 1200.0f;
constexpr float kDefaultResonance = 0.2f;

// T sets the precision of the clamping: the float path compares in binary32 and only then widens,
// the double path stays in binary64. Both start from the same float defaults.
template <class T>
LadderParameters clamp_parameters(T cutoff, T resonance, T drive, T saturation, T compensation,
                                  T cutoff_upper) noexcept {
    return {
        double(detail::clamp_cutoff(cutoff, T(kDefaultCutoff), cutoff_upper)),
        double(detail::clamp_or_default(resonance, T(kDefaultResonance), T(0), T(1.25))),
        double(detail::clamp_or_default(drive, T(0), T(-24), T(36))),
        double(detail::clamp_or_default(saturation, T(1), T(0), T(1))),
        double(detail::clamp_or_default(compensation, T(0), T(0), T(1))),
    };
}

// Rows in binary64: u is the linear signal at the ladder input after feedback.
std::array<std::array<double, 4>, 3> response_rows(double u, const std::array<double, 4>& y) noexcept {
    const auto [y1, y2, y3, y4] = y;
    // Taking each stage as a linear one-pole low-pass H, the first row holds H to H^4 and the
    // second (1 - H) to (1 - H)^4, hence the binomial weights. At 0 Hz each y equals u and the
    // last of these gives 1 - 4 + 6 - 4 + 1 = 0. The third row holds 2H(1 - H) and 4H^2(1 - H)^2,
    // whose factors bring the magnitude at the cutoff to 1; its other two cells are unused.
    std::array<std::array<double, 4>, 3> rows{{
        {y1, y2, y3, y4},
        {u - y1, u - 2.0 * y1 + y2, u - 3.0 * y1 + 3.0 * y2 - y3, u - 4.0 * y1 + 6.0 * y2 - 4.0 * y3 + y4},
        {2.0 * (y1 - y2), 4.0 * (y2 - 2.0 * y3 + y4), 0.0, 0.0},
    }};
    // Cleans the responses alone; the stage values in y are not written back.
    for (auto& row : rows) {
        for (double& v : row) v = detail::sanitize_signal(v);
    }
    return rows;
}

LadderResponse narrow(const std::array<std::array<double, 4>, 3>& rows) noexcept {
    LadderResponse response;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c) response.rows[r][c] = static_cast<float>(rows[r][c]);
    }
    return response;
}

}  // namespace

LadderDesign::LadderDesign(float sample_rate) noexcept
    : sample_rate_(detail::sanitize_rate(sample_rate, kMaximumRate)) {
    // From here on g_, k_ and input_gain_ must match parameters_, because update recomputes just
    // what differs from them. The default cutoff gives way to 0.45 of the rate when that is lower.
    parameters_.cutoff_hz = std::min(double(kDefaultCutoff), 0.45 * sample_rate_);
    parameters_.resonance = kDefaultResonance;
    parameters_.drive_db = 0.0;
    parameters_.saturation = 1.0;
    parameters_.compensation = 0.0;
    binary64_ = false;
    // Pre-warps the cutoff for the trapezoidal integrators: 1200 Hz at 48000 Hz gives tan(0.0785)
    // = 0.0787.
    g_ = math::tan(parameters_.cutoff_hz * std::numbers::pi / sample_rate_);
    k_ = 4.0 * parameters_.resonance;
    // A linear loop passes 1 / (1 + k) of a constant input, which full compensation undoes with a
    // factor of 1 + k. Resonance 0.2 gives k = 0.8, so the factor runs from 1 to 1.8 as
    // compensation goes from 0 to 1; 20 dB of drive multiplies it by 10.
    input_gain_ = (parameters_.compensation * k_ + 1.0) * math::pow(10.0, parameters_.drive_db / 20.0);
}

// Expects parameters already clamped. A switch of precision recomputes everything even when the
// values are equal. Saturation enters none of the derived values, so a change to it is just
// stored.
void LadderDesign::update(const LadderParameters& clamped, bool binary64) noexcept {
    const bool precision_changed = binary64 != binary64_;
    if (precision_changed || clamped.cutoff_hz != parameters_.cutoff_hz) {
        g_ = math::tan(clamped.cutoff_hz * std::numbers::pi / sample_rate_);
    }
    if (precision_changed || clamped.resonance != parameters_.resonance || clamped.drive_db != parameters_.drive_db ||
        clamped.compensation != parameters_.compensation) {
        k_ = 4.0 * clamped.resonance;
        input_gain_ = (clamped.compensation * k_ + 1.0) * math::pow(10.0, clamped.drive_db / 20.0);
    }
    parameters_ = clamped;
    binary64_ = binary64;
}

void LadderDesign::set_changed(const std::array<std::uint32_t, 5>& arguments, float cutoff_hz, float resonance,
                               float drive_db, float saturation, float compensation) noexcept {
    // Rounded to binary32 so that the cutoff is clamped in the precision it arrived in.
    const auto upper = static_cast<float>(0.45 * sample_rate_);
    update(clamp_parameters(cutoff_hz, resonance, drive_db, saturation, compensation, upper), false);
    // The words are stored as given, and the flag says that they describe the current parameters.
    arguments_ = arguments;
    arguments_held_ = true;
}

void LadderDesign::set_binary64(double cutoff_hz, double resonance, double drive_db, double saturation,
                                double compensation) noexcept {
    // The held words no longer describe the parameters once these come from the binary64 path.
    arguments_held_ = false;
    update(clamp_parameters(cutoff_hz, resonance, drive_db, saturation, compensation, 0.45 * sample_rate_), true);
}

// Takes over a solved sample: records the solver's figures, stores the new stage outputs and
// updates the states from them. The rows come last, with the feedback taken from this sample's
// fourth stage.
std::array<std::array<double, 4>, 3> LadderDesign::conclude(double x, const detail::LadderSolution& solution,
                                                            bool binary64_numerics) noexcept {
    const auto numerics = binary64_numerics ? detail::LadderNumerics::Binary64 : detail::LadderNumerics::Legacy;
    residual_ = solution.residual;
    iterations_ = solution.iterations;
    // Stops at the largest value instead of wrapping round to 0.
    if (!solution.converged && unconverged_ != std::numeric_limits<std::uint64_t>::max()) ++unconverged_;
    y_ = solution.y;
    for (std::size_t i = 0; i < 4; ++i) detail::ladder_stage_update(y_[i], s_[i], guards_, numerics);
    return response_rows(x - k_ * y_[3], y_);
}

std::array<std::array<double, 4>, 3> LadderDesign::advance(double input, bool binary64_numerics) noexcept {
    const double x = detail::LadderAccess::loop_input(*this, input);
    const detail::LadderLoop loop = detail::LadderAccess::loop(*this);
    const auto numerics = binary64_numerics ? detail::LadderNumerics::Binary64 : detail::LadderNumerics::Legacy;
    // A saturation of exactly 0 makes the loop linear and takes the direct solver. The Newton
    // solver is handed y_ while it still holds the previous sample's outputs, and the memo that
    // carries over between calls.
    const detail::LadderSolution solution = parameters_.saturation == 0.0
                                                ? detail::solve_ladder_linear(loop, x, numerics)
                                                : detail::solve_ladder_newton(loop, x, y_, numerics, &memo_);
    return conclude(x, solution, binary64_numerics);
}

LadderResponse LadderDesign::process(float input) noexcept { return narrow(advance(input, false)); }

// The designs must be distinct and no more than kLadderLanes, and both other spans must be as long
// as theirs.
void LadderDesign::process_each(std::span<LadderDesign* const> designs, std::span<const float> inputs,
                                std::span<LadderResponse> responses) noexcept {
    detail::ladder_process_each(detail::ladder_kernels(), designs, inputs, responses);
}

// For each sample in turn, calls.tune supplies the inputs and calls.take receives the responses.
void LadderDesign::process_run(std::span<LadderDesign* const> designs, std::size_t samples,
                               const LadderRunCalls& calls) noexcept {
    detail::ladder_process_run(detail::ladder_kernels(), designs, samples, calls);
}

LadderResponse64 LadderDesign::process_binary64(double input) noexcept { return {advance(input, true)}; }

namespace detail {

void load_lane_state(std::span<LadderDesign* const> designs, LadderLaneState& state) noexcept {
    check(designs.size() <= kLadderLanes, "index out of bounds");
    // Lanes past the last design keep this cleared state, so a part-filled group needs no special
    // case here.
    state = {};
    state.memo_valid.fill(true);  // a lane at rest: y 0, tanh 0
    for (std::size_t lane = 0; lane < designs.size(); ++lane) {
        LadderDesign& d = *designs[lane];
        // Four states come first and the four outputs after them; the memo is laid out alike, with
        // its y values before their tanh values. store_lane_state relies on the same layout.
        const double* stages = LadderAccess::stage_fields(d);
        const double* memo = LadderAccess::memo_fields(d);
        for (std::size_t i = 0; i < 4; ++i) {
            state.s[i][lane] = stages[i];
            state.y[i][lane] = stages[4 + i];
            state.memo_y[i][lane] = memo[i];
            state.memo_tanh[i][lane] = memo[4 + i];
        }
        state.memo_valid[lane] = LadderAccess::memo(d).valid;
    }
}

void store_lane_state(const LadderLaneState& state, std::span<LadderDesign* const> designs) noexcept {
    check(designs.size() <= kLadderLanes, "index out of bounds");
    for (std::size_t lane = 0; lane < designs.size(); ++lane) {
        LadderDesign& d = *designs[lane];
        double* stages = LadderAccess::stage_fields(d);
        double* memo = LadderAccess::memo_fields(d);
        for (std::size_t i = 0; i < 4; ++i) {
            stages[i] = state.s[i][lane];
            stages[4 + i] = state.y[i][lane];
            memo[i] = state.memo_y[i][lane];
            memo[4 + i] = state.memo_tanh[i][lane];
        }
        LadderAccess::memo(d).valid = state.memo_valid[lane];
        // If the lanes solved nothing, the memo keeps the precision mark it had.
        if (state.solved) LadderAccess::memo(d).binary64 = false;
    }
}

namespace {

// A design given twice would be loaded into two lanes from the same stages, and the later store
// would overwrite the earlier one.
void check_distinct(std::span<LadderDesign* const> designs) noexcept {
    check(designs.size() <= kLadderLanes, "index out of bounds");
    for (std::size_t i = 0; i < designs.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j)
            check(designs[i] != designs[j], "assertion failed: ladder designs processed together are distinct");
    }
}

bool all_saturating(std::span<LadderDesign* const> designs) noexcept {
    // True for an empty group as well.
    return std::ranges::all_of(designs, [](const LadderDesign* d) { return d->parameters().saturation != 0.0; });
}

// process_each once the designs are known to be distinct.
void process_distinct(const LadderKernels& kernels, std::span<LadderDesign* const> designs,
                      std::span<const float> inputs, std::span<LadderResponse> responses) noexcept {
    // Saturating designs are packed to the front and their response pointers keep the original
    // places. With designs 0, 1 and 2 of which 1 is linear, lanes 0 and 1 run designs 0 and 2, and
    // lane 1 writes responses[2]. Entries from count on are never set, so the spans below stop
    // there.
    std::array<LadderDesign*, kLadderLanes> saturating;
    std::array<float, kLadderLanes> saturating_inputs;
    std::array<LadderResponse*, kLadderLanes> saturating_responses;
    std::size_t count = 0;
    for (std::size_t i = 0; i < designs.size(); ++i) {
        LadderDesign& d = *designs[i];
        if (d.parameters().saturation == 0.0) {
            responses[i] = d.process(inputs[i]);
            continue;
        }
        saturating[count] = &d;
        saturating_inputs[count] = inputs[i];
        saturating_responses[count] = &responses[i];
        ++count;
    }
    if (count == 0) return;
    const auto group = std::span(saturating).first(count);
    LadderLaneState state;
    load_lane_state(group, state);
    kernels.step_lanes(group, std::span(saturating_inputs).first(count), state,
                       std::span(saturating_responses).first(count));
    store_lane_state(state, group);
}

}  // namespace

// The linear designs go through process; the saturating ones solve and
// conclude side by side. Each touches only its own design, so the order
// between designs does not show.
void ladder_process_each(const LadderKernels& kernels, std::span<LadderDesign* const> designs,
                         std::span<const float> inputs, std::span<LadderResponse> responses) noexcept {
    check(inputs.size() == designs.size() && responses.size() == designs.size(), "index out of bounds");
    check_distinct(designs);
    process_distinct(kernels, designs, inputs, responses);
}

// While every design saturates, the stages stay in the lanes from sample to
// sample; a sample with a linear design goes through process_each with the
// stages back in the designs.
void ladder_process_run(const LadderKernels& kernels, std::span<LadderDesign* const> designs, std::size_t samples,
                        const LadderRunCalls& calls) noexcept {
    check_distinct(designs);
    const std::size_t count = designs.size();
    std::array<float, kLadderLanes> inputs{};
    std::array<LadderResponse, kLadderLanes> responses;
    std::array<LadderResponse*, kLadderLanes> targets;
    // Lane and design indices agree in a run, so the pointers are set once for all samples.
    for (std::size_t i = 0; i < kLadderLanes; ++i) targets[i] = &responses[i];
    LadderLaneState state;
    bool in_lanes = false;
    for (std::size_t sample = 0; sample < samples; ++sample) {
        // Tuning can change a design's saturation, so the choice of path is made afresh after it.
        // Neither callback can count on the stage values in the designs while in_lanes is set.
        calls.tune(calls.context, sample, std::span(inputs).first(count));
        if (all_saturating(designs)) {
            // Loading again on a later sample would replace the advanced stages with the old ones
            // in the designs. For samples that are saturating, saturating, linear, saturating, the
            // loads fall at 0 and 3 and the stores before 2 and after the last.
            if (!in_lanes) load_lane_state(designs, state);
            in_lanes = true;
            kernels.step_lanes(designs, std::span(inputs).first(count), state, std::span(targets).first(count));
        } else {
            // The designs need their current stages back first, since process_distinct reads them
            // from there.
            if (in_lanes) store_lane_state(state, designs);
            in_lanes = false;
            process_distinct(kernels, designs, std::span(inputs).first(count), std::span(responses).first(count));
        }
        calls.take(calls.context, sample, std::span(responses).first(count));
    }
    // Without this, stages advanced since the last load would be lost when state goes out of
    // scope.
    if (in_lanes) store_lane_state(state, designs);
}

}  // namespace detail

}  // namespace orrin::filter
