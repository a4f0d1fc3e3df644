/*
 * Turns the input clock into a looping phase, elapsed time modulo the period, counted from a start
 * time kept in memory under the id.
 */
#include "orrin/ulvar/kit/animation/cycle.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {

namespace {
constexpr double kCycleRedraw = 0.016;
}  // namespace

float cycle_animation(gui::Context& ctx, gui::Id id, bool reduced_motion, bool active, float period) {
    const gui::Id key = state_id(id, kCycleKey);
    if (!active || reduced_motion || !std::isfinite(period) || !(period > 0.0f)) {
        ctx.memory().remove<double>(key);
        return 0.0f;
    }
    const double now = ctx.input_time();
    if (!std::isfinite(now)) return 0.0f;
    // A start later than the clock is pulled back to now; with period 2, start 10 and now 13 the
    // phase is 0.5.
    const double start = std::min(ctx.memory().get_temp<double>(key).value_or(now), now);
    ctx.memory().insert_temp<double>(key, start);
    ctx.request_repaint_after(kCycleRedraw);
    const double p = period;
    double r = std::fmod(now - start, p);
    if (r < 0.0) r += p;
    return static_cast<float>(r / p);
}

}  // namespace orrin::ulvar::kit
