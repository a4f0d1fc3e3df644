/*
 * Works out how far a dialog's opening animation has got, from the context's clock and a start
 * time kept in its memory. entrance asks opening_start when the current opening began, then feeds
 * the elapsed time through the easing curves. A reopening is recognised by a gap in pass numbers,
 * so entrance has to run on each pass while the dialog is shown.
 */
#include "orrin/ulvar/kit/dialogs/motion/timeline.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/primitives/state.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit::motion {

namespace {

// Starts fast and lands softly: halfway through the time the result is already 1 - 0.125 = 0.875.
// Times outside the range are clamped.
float ease_out_cubic_over(float e, float seconds) {
    const float u = 1.0f - std::clamp(e / seconds, 0.0f, 1.0f);
    return 1.0f - u * u * u;
}

// A critically damped spring normalised to end exactly at 1.
float spring_at(float c) {
    if (c <= 0.0f) return 0.0f;
    if (c >= 1.0f) return 1.0f;
    constexpr float kEnd = 0.9952988f;  // 1 - 8.5 exp(-7.5)
    // Dividing by kEnd makes the curve meet the fixed 1 above without a jump. At c = 0.5 it gives
    // about 0.89.
    return std::clamp((1.0f - (1.0f + 7.5f * c) * std::exp(-7.5f * c)) / kEnd, 0.0f, 1.0f);
}

}  // namespace

// Turns NaN, infinite and negative times into 0, so a bad clock value never gets stored as a start
// time.
double motion_time(const gui::Context& ctx) {
    const double now = ctx.input_time();
    return std::isfinite(now) && now > 0.0 ? now : 0.0;
}

// Keeps the start time while passes follow one another and resets it after a gap. Last seen in
// pass 10, pass 11 continues the opening and pass 12 starts a new one.
double opening_start(gui::Context& ctx, gui::Id state, double now) {
    const std::uint64_t pass = ctx.pass_number();
    return ctx.memory().update<EntranceState>(state, [&](EntranceState& s) {
        // Holding at the maximum avoids wrapping to 0, which would make each later pass look like
        // a reopening.
        const std::uint64_t next = s.pass == std::numeric_limits<std::uint64_t>::max() ? s.pass : s.pass + 1;
        if (std::isnan(s.start_time) || pass > next) s.start_time = now;
        s.pass = pass;
        return s.start_time;
    });
}

Entrance entrance(gui::Context& ctx, gui::Id id, bool instant) {
    // Returns before any state is touched, so a still dialog records no start time and asks for no
    // repaint.
    if (instant || theme_for_ctx(ctx).reduced_motion) return Entrance{};
    const double now = motion_time(ctx);
    const double start = opening_start(ctx, state_id(id, kEntranceKey), now);
    const double elapsed = std::max(now - start, 0.0);
    const auto e = static_cast<float>(elapsed);
    Entrance r;
    r.elapsed = e;
    // The parts finish one after another: fade at 0.13 s, backdrop at 0.17 s, spring at 0.23 s, by
    // which time the offset has gone from 12 to 0.
    r.backdrop = ease_out_cubic_over(e, 0.17f);
    r.fade = ease_out_cubic_over(e, 0.13f);
    r.spring = spring_at(std::clamp(e / 0.23f, 0.0f, 1.0f));
    r.offset_y = (1.0f - r.spring) * 12.0f;
    r.still = false;
    if (elapsed < kEntranceSeconds) ctx.request_repaint();
    return r;
}

}  // namespace orrin::ulvar::kit::motion
