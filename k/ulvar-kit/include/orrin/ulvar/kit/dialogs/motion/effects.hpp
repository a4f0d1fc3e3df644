// Small dialog motions: the hover response of elements, the shake of a sheet
// and the "copied" feedback of copy buttons.
#pragma once

#include <limits>
#include <optional>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/id.hpp"

namespace orrin::ulvar::kit {

struct HoverState {
    double last_time = std::numeric_limits<double>::quiet_NaN();  // NaN: never written
    float value = 0.0f;
};

namespace motion {

inline constexpr double kCopyFeedbackSeconds = 1.8;
inline constexpr double kCopyProgressSeconds = 0.46;

// 0 at rest to 1 hovered, following the pointer exponentially.
float hover(gui::Context& ctx, gui::Id id, bool hovered);
// Horizontal offset in points of a sheet whose shake started under "dk-shake".
float shake(gui::Context& ctx, gui::Id id);
void start_copy_feedback(gui::Context& ctx, gui::Id id);
// True for 1.8 s after the last copy.
bool copy_feedback(gui::Context& ctx, gui::Id id);
// Progress 0..1 of the first 0.46 s after the last copy.
std::optional<float> copy_feedback_progress(gui::Context& ctx, gui::Id id);

}  // namespace motion
}  // namespace orrin::ulvar::kit
