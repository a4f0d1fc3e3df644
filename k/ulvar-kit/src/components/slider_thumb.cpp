/*
 * Paints a slider's thumb as a stack of layers around one centre point. The centre is the
 * requested x held within the track, and the colours follow the theme and the hovered and dragged
 * flags of the response. It only paints: the response is read, and moving the value is left to the
 * caller.
 */
#include "orrin/ulvar/kit/components/slider_thumb.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"

namespace orrin::ulvar::kit {

using gui::Color32;

namespace {

// Premultiplied white: the colour channels equal the alpha. Black needs only the alpha.
Color32 white_at(std::uint8_t a) { return {a, a, a, a}; }
Color32 black_at(std::uint8_t a) { return {0, 0, 0, a}; }

}  // namespace

void paint_slider_thumb(gui::Painter& painter, const Theme& theme, gui::Rect track, const gui::Response& response,
                        float cy, float x) {
    const float half = kSliderThumbWidth / 2.0f;
    const float lo = track.min.x + half;
    const float hi = track.max.x - half;
    // A track narrower than the thumb has lo above hi, where std::clamp is undefined. The thumb is
    // then centred on the track and x is ignored.
    float cx = (track.min.x + track.max.x) * 0.5f;
    if (lo <= hi) {
        // std::clamp would let NaN through to every coordinate, so NaN goes to the left end.
        cx = std::isnan(x) ? lo : std::clamp(x, lo, hi);
    }
    const gui::Rect t{{cx - half, cy - kSliderThumbHeight / 2.0f}, {cx + half, cy + kSliderThumbHeight / 2.0f}};
    const gui::CornerRadius radius = gui::CornerRadius::same(3);
    const bool dark = theme.dark;
    const bool hovered = response.hovered;
    const bool dragged = response.dragged;

    const Color32 face =
        dark ? mix_color(theme.raised, theme.secondary, hovered || dragged ? 0.85f : 0.55f) : theme.raised;
    Color32 border = mix_color(face, theme.border, 0.8f);
    Color32 centre = dark ? gui::from_rgba_unmultiplied(245, 248, 252, 235) : theme.text;
    // Dragging is tested first because a dragged thumb is usually hovered as well, and the full
    // accent should win.
    if (dragged) {
        border = theme.accent;
        centre = theme.accent;
    } else if (hovered) {
        border = gui::linear_multiply(theme.accent, 0.82f);
        centre = dark ? mix_color(theme.accent, Color32::rgb(255, 255, 255), 0.35f) : theme.accent;
    }

    paint_shadow(painter, t, radius,
                 dark ? gui::Shadow{{0, 1}, 4, 0, black_at(64)} : gui::Shadow{{0, 1}, 3, 0, black_at(13)});
    // Both gradient ends are the same colour, so the face is flat.
    paint_gradient_round_rect(painter, t, radius, face, face);
    painter.rect_filled({{cx - 3.5f, cy - 7.0f}, {cx + 3.5f, cy + 7.0f}}, gui::CornerRadius::same(2),
                        black_at(dark ? 52 : 18));
    const gui::Stroke grip{1.0f, dark ? white_at(26) : black_at(28)};
    // The grip lines stand 5 from the centre, just outside the 7 wide recess painted above.
    for (const float gx : {cx - 5.0f, cx + 5.0f}) {
        painter.line_segment({gx, t.min.y + 3.0f}, {gx, t.max.y - 3.0f}, grip);
    }
    paint_top_highlight(painter, t, radius, white_at(dark ? 28 : 120));
    painter.rect_stroke(t, radius, {1.0f, border}, gui::StrokeKind::Inside);
    // Painted last, so the centre mark stays on top of the recess, the highlight and the border.
    painter.line_segment({cx, t.min.y + 2.0f}, {cx, t.max.y - 2.0f}, {1.8f, centre});
}

}  // namespace orrin::ulvar::kit
