/*
 * Cuts a full-width strip off the top of the core's available rectangle and moves that rectangle's
 * top edge down, so later takers get what is left below.
 */
#include "orrin/ulvar/gui/top_panel.hpp"

#include <algorithm>

#include "ui_core.hpp"

namespace orrin::ulvar::gui {

Rect TopPanel::take(Context& ctx, const Frame& frame) const {
    Rect& avail = ctx.ui_core().available;
    const float fallback = ctx.style()->spacing.interact_size.y + frame.inner_margin.top + frame.inner_margin.bottom;
    const float h = std::min(clean_size(height_.value_or(fallback), fallback), avail.height());
    const Rect rect{avail.min, {avail.max.x, avail.min.y + h}};
    avail.min.y = rect.max.y;
    return rect;
}

}  // namespace orrin::ulvar::gui
