// The grip of a horizontal slider: a small raised block with a groove, two grip
// lines and a centre line that turn to the accent under the pointer. The
// slider's owner lays out the track and handles the drag; this only paints.
#pragma once

#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

inline constexpr float kSliderThumbWidth = 18.0f;
inline constexpr float kSliderThumbHeight = 17.0f;

// Draws the thumb centred on (x, cy), x kept inside the track so the thumb
// never leaves it; a track narrower than the thumb centres it on the track.
// The response's hovered and dragged flags pick the colours.
void paint_slider_thumb(gui::Painter& painter, const Theme& theme, gui::Rect track, const gui::Response& response,
                        float cy, float x);

}  // namespace orrin::ulvar::kit
