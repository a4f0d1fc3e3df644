/*
 * Paints the kit's decorated shapes through a gui::Painter and restyles a gui::Style for menus,
 * keeping no state between calls. The gradient face takes the longest path: it picks row heights,
 * thins them, insets both ends of each row along the corner arcs and hands the painter a triangle
 * mesh. Size checks are written as !(x > limit), so a NaN size is turned away together with one
 * that is too small.
 */
#include "orrin/ulvar/kit/primitives/paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orrin::ulvar::kit {

using gui::Color32;
using gui::CornerRadius;
using gui::Pos2;
using gui::Rect;

namespace {

// Clamps before the cast, since converting an out-of-range float to an integer is undefined. The
// cast drops the fraction: 6 grown by 1.5 gives 7.
std::uint8_t grow_radius(std::uint8_t r, float by) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(r) + by, 0.0f, 255.0f));
}

CornerRadius grow(CornerRadius r, float by) {
    return {grow_radius(r.nw, by), grow_radius(r.ne, by), grow_radius(r.sw, by), grow_radius(r.se, by)};
}

std::uint8_t round_channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

}  // namespace

void paint_shadow(gui::Painter& painter, Rect rect, CornerRadius radius, const gui::Shadow& shadow) {
    if (!(rect.width() > 1.0f) || !(rect.height() > 1.0f) || shadow.color.a == 0) {
        return;
    }
    const float s = shadow.spread;
    const Rect r{{rect.min.x + shadow.offset.x - s, rect.min.y + shadow.offset.y - s},
                 {rect.max.x + shadow.offset.x + s, rect.max.y + shadow.offset.y + s}};
    painter.rect(gui::RectShape{r, grow(radius, s), shadow.color, {}, gui::StrokeKind::Inside, shadow.blur});
}

void paint_focus_ring(gui::Painter& painter, Rect rect, CornerRadius radius, Color32 color) {
    // The halo stroke runs from 1.5 to 4.5 outside the rectangle, which leaves a gap before the
    // inner ring. grow_radius would cut an added 1.5 down to 1, so the radii grow by 2.
    const Rect halo{{rect.min.x - 1.5f, rect.min.y - 1.5f}, {rect.max.x + 1.5f, rect.max.y + 1.5f}};
    painter.rect_stroke(halo, grow(radius, 2.0f), {3.0f, gui::from_rgba_unmultiplied(color.r, color.g, color.b, 44)},
                        gui::StrokeKind::Outside);
    painter.rect_stroke(rect, radius, {1.5f, color}, gui::StrokeKind::Inside);
}

void paint_top_highlight(gui::Painter& painter, Rect rect, CornerRadius radius, Color32 color) {
    if (color.a == 0 || !(rect.width() > 4.0f) || !(rect.height() > 3.0f)) {
        return;
    }
    const float x0 = rect.min.x + std::max(static_cast<float>(radius.nw), 2.0f);
    const float x1 = rect.max.x - std::max(static_cast<float>(radius.ne), 2.0f);
    if (!(x1 - x0 > 2.0f)) {
        return;
    }
    // Color32 holds channels already multiplied by alpha, while from_rgba_unmultiplied takes plain
    // ones, so alpha is divided out here. With c = 64 and a = 128 this gives trunc(127.5 + 0.5) =
    // 128. A channel larger than alpha would pass 255 and is capped; alpha 0 has already returned
    // above.
    const auto unmultiply = [&](std::uint8_t c) {
        if (color.a == 255) {
            return c;
        }
        const float v = std::trunc(static_cast<float>(c) * (255.0f / static_cast<float>(color.a)) + 0.5f);
        return static_cast<std::uint8_t>(std::min(v, 255.0f));
    };
    const auto alpha =
        static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(color.a) * 0.55f), 1.0f, 140.0f));
    const Color32 c = gui::from_rgba_unmultiplied(unmultiply(color.r), unmultiply(color.g), unmultiply(color.b), alpha);
    painter.line_segment({x0, rect.min.y + 1.0f}, {x1, rect.min.y + 1.0f}, {1.0f, c});
}

// How far a rounded side lies in from the straight edge, dt below the top and db above the bottom.
// With r_top = 10 and dt = 2, d is 8 and sqrt(100 - 64) is 6, so the inset is 4. Beyond both arcs
// it is 0; where both reach, the larger wins.
float corner_inset(float dt, float db, float r_top, float r_bottom) {
    float f = 0.0f;
    if (r_top > 0.2f && dt < r_top) {
        const float d = r_top - dt;
        f = std::max(r_top - std::sqrt(std::max(r_top * r_top - d * d, 0.0f)), 0.0f);
    }
    if (r_bottom > 0.2f && db < r_bottom) {
        const float d = r_bottom - db;
        const float g = r_bottom - std::sqrt(std::max(r_bottom * r_bottom - d * d, 0.0f));
        return std::max(g, f);
    }
    return f;
}

// Sorts and thins in place. strong_order stays a valid ordering for std::sort even with NaN, which
// plain < does not. Each row is compared with the last one kept, not with its neighbour: 0, 0.04,
// 0.08 keeps 0 and 0.08.
void gradient_row_dedup(std::vector<float>& rows) {
    std::sort(rows.begin(), rows.end(), [](float a, float b) { return std::strong_order(a, b) < 0; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (kept == 0 || !(std::abs(rows[i] - rows[kept - 1]) <= 0.05f)) {
            rows[kept++] = rows[i];
        }
    }
    rows.resize(kept);
}

void paint_gradient_round_rect(gui::Painter& painter, Rect rect, CornerRadius radius, Color32 top, Color32 bottom) {
    const float w = rect.width();
    const float h = rect.height();
    if (!(w > 0.5f) || !(h > 0.5f)) {
        return;
    }
    if (top == bottom) {
        painter.rect_filled(rect, radius, top);
        return;
    }
    // Radii are held to half the shorter side, so the top and bottom arcs cannot overlap.
    const float m = std::max(std::min(w, h) * 0.5f, 0.0f);
    const float nw = std::min(static_cast<float>(radius.nw), m);
    const float ne = std::min(static_cast<float>(radius.ne), m);
    const float sw = std::min(static_cast<float>(radius.sw), m);
    const float se = std::min(static_cast<float>(radius.se), m);
    const float rt = std::max(nw, ne);
    const float rb = std::max(sw, se);
    const float y0 = rect.min.y;
    const float y1 = rect.max.y;
    constexpr float step = std::numbers::pi_v<float> / 16.0f;

    std::vector<float> rows;
    rows.reserve(49);
    if (rt > 0.5f) {
        // Equal angle steps crowd the rows near the edge, where the arc moves sideways fastest;
        // with rt = 10 the first offsets are 0, 0.19 and 0.76.
        for (int k = 0; k <= 8; ++k) {
            rows.push_back(y0 + (1.0f - std::cos(static_cast<float>(k) * step)) * rt);
        }
    } else {
        rows.push_back(y0);
    }
    const float start = std::min(y0 + rt, (y0 + y1) * 0.5f);
    const float end = std::max(y1 - rb, start);
    if (end - start > 1.0f) {
        // Vertex colours blend linearly between rows, so the eased ramp needs rows of its own
        // between the arcs.
        for (int j = 1; j <= 31; ++j) {
            rows.push_back(start + (end - start) * static_cast<float>(j) / 32.0f);
        }
    }
    if (rb > 0.5f) {
        for (int k = 0; k <= 8; ++k) {
            rows.push_back(y1 - (1.0f - std::sin(static_cast<float>(k) * step)) * rb);
        }
    } else {
        rows.push_back(y1);
    }
    gradient_row_dedup(rows);
    if (rows.size() < 2) {
        painter.rect_filled(rect, radius, top);
        return;
    }

    // The indices below count from 0, so the spare mesh has to arrive without vertices.
    gui::Mesh mesh = painter.spare_mesh();
    mesh.vertices.reserve(rows.size() * 2);
    mesh.indices.reserve((rows.size() - 1) * 6);
    const float mid_x = (rect.min.x + rect.max.x) * 0.5f;
    for (const float y : rows) {
        const float dt = y - y0;
        const float db = y1 - y;
        const float s = std::clamp(dt / std::max(h, 1.0f), 0.0f, 1.0f);
        // Smoothstep: s = 0.25 eases to 2.5 * 0.0625 = 0.156, so a channel going from 0 to 200
        // gets 31 there.
        const float eased = (3.0f - 2.0f * s) * s * s;
        const auto lerp = [eased](std::uint8_t a, std::uint8_t b) {
            return round_channel(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * eased);
        };
        const Color32 c{lerp(top.r, bottom.r), lerp(top.g, bottom.g), lerp(top.b, bottom.b), lerp(top.a, bottom.a)};
        const float lx = std::min(rect.min.x + corner_inset(dt, db, nw, sw), mid_x);
        const float rx = std::max(rect.max.x - corner_inset(dt, db, ne, se), lx);
        mesh.vertices.push_back({{lx, y}, {0, 0}, c});
        mesh.vertices.push_back({{rx, y}, {0, 0}, c});
    }
    // Row k owns vertices 2k (left) and 2k + 1 (right); two triangles join it to row k + 1.
    for (std::uint32_t k = 0; k + 1 < rows.size(); ++k) {
        const std::uint32_t i = 2 * k;
        mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + 3, i, i + 3, i + 2});
    }
    painter.mesh(std::move(mesh));
}

void apply_menu_style(gui::Style& style, const Theme& theme) {
    gui::Spacing& sp = style.spacing;
    sp.item_spacing.y = 2.0f;
    sp.button_padding = {8.0f, 4.0f};
    sp.interact_size.y = 28.0f;
    sp.menu_margin = gui::Margin::same(6.0f);
    sp.menu_width = 232.0f;
    gui::Visuals& v = style.visuals;
    v.menu_corner_radius = CornerRadius::same(10);
    v.window_fill = theme.raised;
    v.window_stroke = {1.0f, theme.border};
    v.popup_shadow = theme.dark ? gui::Shadow{{0.0f, 14.0f}, 34.0f, 0.0f, Color32{0, 0, 0, 145}}
                                : gui::Shadow{{0.0f, 10.0f}, 28.0f, 0.0f, Color32{0, 0, 0, 38}};
    // With no outline in these states and a clear fill at rest, a row is picked out by its tint
    // when hovered or open; active keeps the weak_fill it had.
    for (gui::WidgetVisuals* w : {&v.widgets.inactive, &v.widgets.hovered, &v.widgets.active, &v.widgets.open}) {
        w->bg_stroke = {};
    }
    v.widgets.inactive.weak_fill = Color32{};
    v.widgets.hovered.weak_fill = theme.accent_tint;
    v.widgets.open.weak_fill = theme.accent_tint;
    v.widgets.hovered.corner_radius = CornerRadius::same(6);
}

void paint_bordered_rect(gui::Painter& painter, const gui::Style& style, float pixels_per_point, gui::Rect rect,
                         gui::CornerRadius radius, gui::Color32 color) {
    const float ppp = std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    const float styled = style.visuals.window_stroke.width;
    // Keeps the border at least two physical pixels wide: at a scale of 1.5 that is 1.33, which
    // beats a styled width of 1. The style supplies the width alone; the colour comes from the
    // caller.
    const float width = std::max(std::isfinite(styled) ? styled : 0.0f, 2.0f / ppp);
    painter.rect_stroke(rect, radius, gui::Stroke{width, color}, gui::StrokeKind::Inside);
}

}  // namespace orrin::ulvar::kit
