#include "orrin/filter/dynamics/expander.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::filter {

namespace {

// Attenuation of the static curve for a level `below` dB under the reference.
double static_attenuation(const ExpanderSettings& s, double below) noexcept {
    const double half = s.knee_db / 2.0;
    double y;
    if (below <= -half) {
        y = 0.0;
    } else if (below >= half) {
        y = below;
    } else {
        y = (below + half) * (below + half) / (2.0 * s.knee_db);
    }
    const double expanded = (s.ratio - 1.0) * y;
    return std::isnan(expanded) ? s.range_db : std::min(s.range_db, expanded);
}

}  // namespace

void expander_gain_step(ExpanderChannelState& state, const ExpanderSettings& settings, double level_db) noexcept {
    const double x = level_db;
    const double open_at = settings.threshold_db;
    const double close_at = open_at - settings.hysteresis_db;
    const std::uint64_t hold = settings.hold_steps;

    // An open gate measures against the lower closing threshold, so it
    // attenuates less than a closed one at the same level. A NaN level never
    // passes a comparison: it closes nothing by itself but starts the hold.
    double reference = open_at;
    bool holding = false;
    if (x >= open_at) {
        state.open = true;
        if (x >= close_at) {
            state.hold_remaining = hold;
            reference = close_at;
        } else {
            holding = true;
        }
    } else if (state.open && x >= close_at) {
        state.hold_remaining = hold;
        reference = close_at;
    } else if (state.open) {
        holding = true;
    }

    bool compute = true;
    if (holding) {
        state.hold_remaining = std::min(state.hold_remaining, hold);
        if (state.hold_remaining != 0) {
            --state.hold_remaining;
            compute = false;
        } else {
            state.open = false;
            reference = open_at;
        }
    }
    if (compute) state.target_db = static_attenuation(settings, reference - x);

    double goal = 0.0;
    if (settings.ratio != 1.0) {
        goal = std::isnan(state.target_db) ? settings.range_db : std::min(settings.range_db, state.target_db);
    }
    const double coefficient = state.reduction_db > goal ? settings.attack_coefficient : settings.release_coefficient;
    state.reduction_db = state.reduction_db + (goal - state.reduction_db) * coefficient;
}

}  // namespace orrin::filter
