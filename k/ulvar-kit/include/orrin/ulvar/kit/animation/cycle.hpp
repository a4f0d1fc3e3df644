// The phase of a repeating animation (spinners, pulsing placeholders).
#pragma once

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::kit {

// Phase in [0, 1) of a cycle of `period` seconds started at the first active
// call. Inactive, reduced motion or a bad period forget the start and give 0.
// While running it asks for a frame every 16 ms.
float cycle_animation(gui::Context& ctx, gui::Id id, bool reduced_motion, bool active, float period);

}  // namespace orrin::ulvar::kit
