/*
 * Moves one number per id toward its target over time. Each call to transition() updates a record
 * in memory, which is created, snapped to the target or restarted, then samples it through at()
 * and ease(). A repaint is requested only while the sample still moves, so calls must continue
 * each frame until it settles.
 */
#include "orrin/ulvar/kit/animation/transition.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

namespace {
// 1 - 2^-25: a run this close to its end is over.
constexpr double kRunOver = 0.9999999701976776;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

float ease(Easing easing, float t) {
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    switch (easing) {
        case Easing::Linear: return t;
        case Easing::EaseOutCubic: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        default: return t * t * (3.0f - 2.0f * t);
    }
}

double finite_input_time(const gui::Context& ctx) {
    const double now = ctx.input_time();
    return std::isfinite(now) ? now : 0.0;
}

TransitionState::Sample TransitionState::at(double now) const {
    float d = duration;
    // A move of 0.25 takes a quarter of the duration; a distance of 1 or more takes all of it.
    if (scale_by_distance) d *= std::min(std::abs(to - from), 1.0f);
    if (from == to || d == 0.0f) return {false, to};
    const double t = std::clamp((now - start_time) / static_cast<double>(d), 0.0, 1.0);
    if (t >= kRunOver) return {false, to};
    const float e = ease(easing, static_cast<float>(t));
    return {true, to * e + from * (1.0f - e)};
}

TransitionResult transition(Easing easing, gui::Context& ctx, gui::Id id, bool immediate, bool scale_by_distance,
                            float duration, float target) {
    const double now = finite_input_time(ctx);
    // A NaN target would never equal the stored one and would restart the run on every call.
    target = finite_or_zero(target);
    duration = std::max(finite_or_zero(duration), 0.0f);
    const TransitionState::Sample sample =
        ctx.memory().update<TransitionState>(state_id(id, kTransitionKey), [&](TransitionState& s) {
            // A NaN start time marks a record without a run: the value begins at its target,
            // unanimated.
            if (std::isnan(s.start_time)) s = {now, target, target, duration, easing, scale_by_distance};
            const bool same_run = s.to == target && s.duration == duration && s.easing == easing &&
                                  s.scale_by_distance == scale_by_distance;
            if (duration == 0.0f || immediate || s.start_time > now) {
                s = {now, target, target, duration, easing, scale_by_distance};
            } else if (!same_run) {
                // The old run is sampled before it is overwritten, so a new target continues from
                // the value now shown without a jump.
                s = {now, s.at(now).value, target, duration, easing, scale_by_distance};
            }
            return s.at(now);
        });
    if (sample.animating) ctx.request_repaint();
    return {sample.animating, sample.value};
}

}  // namespace orrin::ulvar::kit
