// The stage machine of the Contour node: delay, attack, hold, decay, sustain
// and release with curved segments. Pure functions of a small state record;
// nothing allocates. The node adapter steps the curve once per frame.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "orrin/synth/automation/curves.hpp"

namespace orrin::synth {

// The nine contour controls: times in ms, sustain as a level, curvatures.
struct ContourControls {
    float delay = 0.0f;
    float attack = 5.0f;
    float hold = 0.0f;
    float decay = 150.0f;
    float sustain = 0.7f;
    float release = 250.0f;
    float attack_curvature = 0.0f;
    float decay_curvature = 0.0f;
    float release_curvature = 0.0f;

    // Non-finite values take the defaults above; times clamp to 0..=20000 ms
    // (release 0..=30000), sustain to 0..=1, curvatures to -8..=8.
    static ContourControls sanitize(const ContourControls& raw) noexcept;
    // Bit-for-bit equality (a NaN differs from everything, itself included by value).
    bool same_bits(const ContourControls& other) const noexcept;
};

enum class ContourStage : std::uint8_t {
    idle = 0,
    delay = 1,
    attack = 2,
    hold = 3,
    decay = 4,
    sustain = 5,
    release = 6
};

struct ContourState {
    double sample_rate = 48000.0;
    double level = 0.0;
    std::uint64_t counter = 0;  // samples elapsed in the stage
    std::uint64_t length = 0;   // the stage's length in samples
    double start_level = 0.0;
    double target_level = 0.0;
    double y = 0.0;             // curve position, 0..1 over the segment
    double compensation = 0.0;  // running error of y
    double a = 0.0;
    double b = 0.0;
    ContourControls controls;
    ContourStage stage = ContourStage::idle;
    bool gate_high = false;
};

// One node's memo of sanitised controls and curve coefficients.
struct ContourCoefficientCache {
    struct Entry {
        double a = 0.0;
        double b = 0.0;
        std::uint64_t count = 0;  // 0: empty (cached counts are at least 1)
        float curvature = 0.0f;
    };
    bool valid = false;
    ContourControls raw;
    ContourControls sanitised;
    std::uint8_t last = 0;
    std::array<Entry, 8> entries{};

    CurveSteps steps(std::uint64_t count, float curvature) noexcept;
};

// Samples of a stage of `ms` at `rate`, rounded up; negative as 0, and values
// above 4294967295 as 4294967296.
std::uint64_t contour_stage_length(double ms, double rate) noexcept;

// False when t is outside 0..=1 or c outside -8..=8 (or either not finite);
// else whether the curve expm1(t·c)/expm1(c) is finite there.
bool exponential_shape_is_finite(double position, double curvature) noexcept;
// That shape value for a binary32 curvature (widened exactly): t at t = 0,
// t = 1 or c = 0; none where the predicate is false.
std::optional<double> exponential_shape_value(double position, float curvature) noexcept;

namespace contour {

ContourState make_state(double sample_rate) noexcept;
// Replaces the stored controls (sanitised) and re-enters a stage whose controls changed.
void set_controls(ContourState& state, const ContourControls& raw, ContourCoefficientCache* cache) noexcept;
// Starts the current stage's segment from the current level, elapsed kept.
void enter_stage(ContourState& state, ContourCoefficientCache* cache) noexcept;
// Moves to the stage after the current one and enters it.
void advance_stage(ContourState& state, ContourCoefficientCache* cache) noexcept;
void gate_off(ContourState& state, ContourCoefficientCache* cache) noexcept;
// One compensated curve step; updates the level. Inline, as the one below.
inline void curve_step(ContourState& state) noexcept {
    const double d = (state.a * state.y + state.b) - state.compensation;
    const double e = state.y + d;
    state.compensation = (e - state.y) - d;
    state.y = e;
    state.level = state.start_level + std::min(1.0, std::max(0.0, e)) * (state.target_level - state.start_level);
}
// One frame: one sample of the running stage, after passing at most five
// stages that have run out (so all-zero times reach sustain in one frame).
void step_frame(ContourState& state, ContourCoefficientCache* cache) noexcept;
// The stages whose samples step the curve.
inline bool curved_stage(ContourStage stage) noexcept {
    return stage == ContourStage::attack || stage == ContourStage::decay || stage == ContourStage::release;
}
// step_frame where its sample stays inside a curved stage (attack, decay or
// release with a sample left after it), which is most frames of a moving
// envelope: inline, for callers that step many envelopes a frame. False,
// with nothing changed, anywhere else.
inline bool step_inside_curve(ContourState& state) noexcept {
    if (!curved_stage(state.stage) || state.counter + 1 >= state.length) return false;
    ++state.counter;
    curve_step(state);
    return true;
}

}  // namespace contour
}  // namespace orrin::synth
