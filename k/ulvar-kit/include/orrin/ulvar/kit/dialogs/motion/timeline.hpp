// The entrance of a dialog sheet: backdrop, fade and a spring that settles the
// sheet's offset, restarted whenever the sheet reappears.
#pragma once

#include <cstdint>
#include <limits>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::kit {

struct EntranceState {
    double start_time = std::numeric_limits<double>::quiet_NaN();  // NaN: never written
    std::uint64_t pass = 0;                                        // the viewport's pass number at the last call
};

struct Entrance {
    float elapsed = 1.0f;
    float backdrop = 1.0f;
    float fade = 1.0f;
    float spring = 1.0f;
    float offset_y = 0.0f;
    bool still = true;  // skipped: instant or reduced motion
};

namespace motion {

// How long frames are asked for after an entrance began.
inline constexpr double kEntranceSeconds = 0.348;

Entrance entrance(gui::Context& ctx, gui::Id id, bool instant);

// When the opening recorded under `state` began: kept while the dialog was
// shown in the previous pass or this one, else `now`.
double opening_start(gui::Context& ctx, gui::Id state, double now);

// Input time with negative or non-finite values taken as 0.
double motion_time(const gui::Context& ctx);

}  // namespace motion
}  // namespace orrin::ulvar::kit
