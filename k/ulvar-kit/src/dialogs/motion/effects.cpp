/*
 * Computes hover fades, a shake offset and the feedback after a copy from the context's clock and
 * values kept in its memory. Each effect has its own key under the caller's id, so one id can
 * carry several at once. start_copy_feedback stores a time that copy_feedback and
 * copy_feedback_progress later measure against. While an effect runs it requests the next repaint
 * itself, and it stops asking once it has settled.
 */
#include "orrin/ulvar/kit/dialogs/motion/effects.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/ulvar/kit/animation/transition.hpp"
#include "orrin/ulvar/kit/dialogs/motion/timeline.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::motion {

namespace {
// An exponential approach never quite arrives, so within this distance the value jumps to its
// target, which also ends the repaints.
constexpr float kHoverSnap = 0.004f;
// Caps the step after an idle gap. At the rising rate of 18, one step covers at most 1 -
// exp(-1.44), about 76% of the way, so the fade stays visible.
constexpr double kMaxHoverStep = 0.08;
// By this time the decay has brought the swing under 0.5, so cutting it off is hardly seen.
constexpr double kShakeSeconds = 0.32;

// Seconds since the last copy, or nothing when there was none.
std::optional<double> since_copy(gui::Context& ctx, gui::Id id) {
    const std::optional<double> t0 = ctx.memory().get_temp<double>(state_id(id, kCopyStartKey));
    if (!t0) return std::nullopt;
    // Can be negative if the clock has gone back; both callers reject that by their range checks.
    return finite_input_time(ctx) - *t0;
}
}  // namespace

// Moves a stored value towards 0 or 1 by elapsed time, so the speed doesn't depend on the frame
// rate. Rising is faster than falling: one 1/60 s step from 0 gives 1 - exp(-0.3), about 0.26.
float hover(gui::Context& ctx, gui::Id id, bool hovered) {
    const float target = hovered ? 1.0f : 0.0f;
    if (theme_for_ctx(ctx).reduced_motion) return target;
    const double now = motion_time(ctx);
    const float value = ctx.memory().update<HoverState>(state_id(id, kHoverKey), [&](HoverState& s) {
        // A NaN time marks an id not seen before. It starts at its target, so an item that appears
        // under the pointer does not fade in.
        if (std::isnan(s.last_time)) s = {now, target};
        const float rate = hovered ? -18.0f : -13.0f;
        const auto dt = static_cast<float>(std::clamp(now - s.last_time, 0.0, kMaxHoverStep));
        float v = s.value + (target - s.value) * (1.0f - std::exp(rate * dt));
        if (std::abs(target - v) < kHoverSnap) v = target;
        s = {now, v};
        return v;
    });
    if (std::abs(target - value) >= kHoverSnap) ctx.request_repaint();
    return value;
}

// Returns an offset that swings at 4.5 cycles per second inside a decaying envelope of 7.5, or 0
// when no shake is stored or it has run out.
float shake(gui::Context& ctx, gui::Id id) {
    if (theme_for_ctx(ctx).reduced_motion) return 0.0f;
    const std::optional<double> start = ctx.memory().get_temp<double>(state_id(id, kShakeKey));
    if (!start) return 0.0f;
    const double elapsed = std::max(finite_input_time(ctx) - *start, 0.0);
    if (elapsed >= kShakeSeconds) return 0.0f;
    ctx.request_repaint();
    const auto t = static_cast<float>(elapsed);
    return std::sin(2.0f * std::numbers::pi_v<float> * 4.5f * t) * std::exp(-8.5f * t) * 7.5f;
}

void start_copy_feedback(gui::Context& ctx, gui::Id id) {
    ctx.memory().insert_temp<double>(state_id(id, kCopyStartKey), finite_input_time(ctx));
    ctx.request_repaint();
}

bool copy_feedback(gui::Context& ctx, gui::Id id) {
    const std::optional<double> elapsed = since_copy(ctx, id);
    // Written as a negated range so that a NaN also counts as no feedback.
    if (!elapsed || !(*elapsed >= 0.0 && *elapsed < kCopyFeedbackSeconds)) return false;
    ctx.request_repaint();
    return true;
}

// Gives the ring's progress from 0 up to just under 1. Reduced motion turns off only this part;
// copy_feedback still switches the label.
std::optional<float> copy_feedback_progress(gui::Context& ctx, gui::Id id) {
    if (theme_for_ctx(ctx).reduced_motion) return std::nullopt;
    const std::optional<double> elapsed = since_copy(ctx, id);
    if (!elapsed || !(*elapsed >= 0.0 && *elapsed < kCopyProgressSeconds)) return std::nullopt;
    ctx.request_repaint();
    return static_cast<float>(*elapsed / kCopyProgressSeconds);
}

}  // namespace orrin::ulvar::kit::motion
