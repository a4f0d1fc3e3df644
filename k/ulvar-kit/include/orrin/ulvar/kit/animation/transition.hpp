// Values eased toward a target: a pure function of the frame's input time and a
// small record kept in the context's memory under the caller's id.
#pragma once

#include <cstdint>
#include <limits>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::kit {

// Any value past Smoothstep is Smoothstep.
enum class Easing : std::uint8_t { Linear = 0, EaseOutCubic = 1, Smoothstep = 2 };

// A non-finite t is 0; t is clamped to [0, 1].
float ease(Easing easing, float t);

struct TransitionState {
    // NaN until the first write: the record is then taken as absent.
    double start_time = std::numeric_limits<double>::quiet_NaN();
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;  // before scaling by distance
    Easing easing = Easing::Linear;
    bool scale_by_distance = false;

    // The value at `now` and whether the run is still moving.
    struct Sample {
        bool animating = false;
        float value = 0.0f;
    };
    Sample at(double now) const;
};

struct TransitionResult {
    bool animating = false;
    float value = 0.0f;
};

// Eases the value under `id` toward `target`, continuing from where it is when
// the target changes mid-run. `immediate` (reduced motion) shows the target at
// once. Asks for another frame while animating.
TransitionResult transition(Easing easing, gui::Context& ctx, gui::Id id, bool immediate, bool scale_by_distance,
                            float duration, float target);

// The frame's input time, 0 when not finite.
double finite_input_time(const gui::Context& ctx);

}  // namespace orrin::ulvar::kit
