/*
 * Builds a layout job with one section over the whole text, measuring the text before it is moved
 * away.
 */
#include "orrin/ulvar/gui/text/galley.hpp"

#include <utility>

namespace orrin::ulvar::gui {

LayoutJob LayoutJob::simple(std::string text, FontId font, std::optional<Color32> color, float wrap_width) {
    LayoutJob job;
    job.sections.push_back({0, text.size(), std::move(font), color});
    job.text = std::move(text);
    job.wrap_width = wrap_width;
    return job;
}

}  // namespace orrin::ulvar::gui
