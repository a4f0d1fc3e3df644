/*
 * Turns graph geometry and a GUI style into painter calls and answers hit tests, keeping no state
 * between calls. The palette is mixed from a few style colours and read by the body and chip
 * painters. Wires are plain point lists: cable_curve or resample_route makes them, the polyline
 * painters draw them, and distance_to_polyline measures a point against them, so using one list
 * for both keeps picking in line with the picture. Labels go through fit_label, which tries
 * layout_label at several sizes until a result fits.
 */
#include "orrin/ulvar/data_kit/components/node_graph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "orrin/base/white_space.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/paint.hpp"
#include "orrin/ulvar/kit/primitives/text.hpp"

namespace orrin::ulvar::data_kit {

using gui::Color32;
using gui::Pos2;
using gui::Rect;

Color32 blend_by_255(Color32 a, Color32 b, std::uint8_t w) {
    const unsigned wb = w;
    const unsigned wa = 255u - wb;
    const auto mix = [&](std::uint8_t x, std::uint8_t y) {
        // The weights sum to 255, so the result stays within a byte; adding 127 rounds the
        // division. For x = 100, y = 200 and w = 64 this is 32027 / 255 = 125.
        return static_cast<std::uint8_t>((wb * y + wa * x + 127u) / 255u);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

namespace node_graph {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Whether the text holds a character other than white space and "…".
bool has_visible(std::string_view text) {
    while (!text.empty()) {
        if (const std::size_t ws = white_space_at(text); ws > 0) {
            text.remove_prefix(ws);
        } else if (text.starts_with(kEllipsis)) {
            text.remove_prefix(kEllipsis.size());
        } else {
            return true;
        }
    }
    return false;
}

bool blank(std::string_view text) { return trim_white_space(text).empty(); }

// Laid-out text shows something besides white space and the overflow "…"
// (white space lays out no glyph).
bool shows_text(const gui::Galley& galley, std::string_view text) {
    // An elided galley carries the "…" as a glyph of its own, so it needs at least two glyphs to
    // show any of the text.
    return has_visible(text) && galley.glyphs.size() > (galley.elided ? 1u : 0u);
}

}  // namespace

NodeGraphStyle style_from_colours(Color32 panel, Color32 text, Color32 weak_text, Color32 border, Color32 selection) {
    NodeGraphStyle s;
    s.canvas = panel;
    s.text_colour = text;
    s.node_fill = blend_by_255(s.canvas, text, 16);
    // Mixed from node_fill, which must therefore be set first.
    s.node_fill_selected = blend_by_255(s.node_fill, selection, 14);
    s.muted_colour = weak_text;
    s.label_colour = blend_by_255(weak_text, text, 160);
    s.border_colour = blend_by_255(border, text, 20);
    s.highlight_colour = blend_by_255(selection, text, 64);
    return s;
}

NodeGraphStyle style_of(const gui::Style& style) {
    const gui::Visuals& v = style.visuals;
    return style_from_colours(v.panel_fill, v.text_color(), v.weak_text_color_or_derived(),
                              v.widgets.noninteractive.bg_stroke.color, v.selection.bg_fill);
}

NodeGraphStyle style(const gui::Context& ctx) { return style_of(*ctx.style()); }

std::array<Pos2, 33> cable_curve(Pos2 from, Pos2 to) {
    // The distance is taken without sign, so a wire running backwards still leaves to the right
    // and arrives from the left. Ends 150 apart give handles of 75; ends 20 apart get the minimum
    // of 45.
    const float handle = std::clamp(std::abs(to.x - from.x) * 0.5f, 45.0f, 180.0f);
    const Pos2 p1{from.x + handle, from.y};
    const Pos2 p2{to.x - handle, to.y};
    std::array<Pos2, 33> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Dividing by 32, one less than the point count, makes t exactly 0 and 1 at the two ends,
        // so the curve meets its ports.
        const float t = static_cast<float>(i) / 32.0f;
        const float u = 1.0f - t;
        const float k0 = u * u * u;
        const float k1 = 3.0f * u * u * t;
        const float k2 = 3.0f * u * t * t;
        const float k3 = t * t * t;
        out[i] = {k0 * from.x + k1 * p1.x + k2 * p2.x + k3 * to.x, k0 * from.y + k1 * p1.y + k2 * p2.y + k3 * to.y};
    }
    return out;
}

std::vector<Pos2> resample_route(std::span<const Pos2> route) {
    std::vector<Pos2> out;
    // Returning here also keeps size() - 1 below from wrapping round.
    if (route.empty()) {
        return out;
    }
    out.reserve(8 * (route.size() - 1) + 1);
    for (std::size_t i = 0; i + 1 < route.size(); ++i) {
        const Pos2 a = route[i];
        const Pos2 d = route[i + 1] - a;
        for (int k = 0; k < 8; ++k) {
            const float f = static_cast<float>(k) / 8.0f;
            out.push_back({a.x + d.x * f, a.y + d.y * f});
        }
    }
    // Each segment emits its start and seven inner points but not its end, so the last corner is
    // added once here. Three corners give 17 points, and a single point comes back as it is.
    out.push_back(route.back());
    return out;
}

std::optional<ViewFit> fit_to_view(Rect view, Rect content) {
    // The comparisons are negated so that a NaN bound fails them and gives no fit.
    if (!(content.min.x < content.max.x) || !(content.min.y < content.max.y) || !view.finite() ||
        !(view.width() > 36.0f) || !(view.height() > 36.0f)) {
        return std::nullopt;
    }
    const float cw = content.width();
    const float ch = content.height();
    const float fit = std::min((view.width() - 36.0f) / cw, (view.height() - 36.0f) / ch);
    const float scale = std::clamp(fit, std::numeric_limits<float>::min(), 2.0f);
    // The offset centres the scaled content and takes out its own origin. A 436 by 236 view with
    // 400 by 100 content starting at (10, 0) gets scale min(1, 2) = 1 and offset (8, 68), so the
    // content's left edge shows at 18.
    return ViewFit{{(view.width() - cw * scale) * 0.5f - content.min.x * scale,
                    (view.height() - ch * scale) * 0.5f - content.min.y * scale},
                   scale};
}

Rect port_rect(const NodeMetrics& m, Rect node, std::uint32_t row, PortSide side, float zoom) {
    const float half_port = 0.5f * m.port_width * zoom;
    const float cx = side == PortSide::Left ? node.min.x + half_port : node.max.x - half_port;
    const float cy = node.min.y + (m.top_offset + (static_cast<float>(row) + 0.5f) * m.row_height) * zoom;
    // The extra reach shrinks with the zoom but never grows past 4: zoom 0.5 gives 2, zoom 2 still
    // 4. It is added sideways only, so the rectangles of neighbouring rows meet without
    // overlapping.
    const float margin = std::min(4.0f * zoom, 4.0f);
    const float half_row = 0.5f * m.row_height * zoom;
    return {{cx - half_port - margin, cy - half_row}, {cx + half_port + margin, cy + half_row}};
}

void paint_node_body(gui::Painter& painter, Rect rect, bool selected, const NodeGraphStyle& style, float emphasis) {
    // A body 30 high gives 2.4, rounded to 2; from 50 up the radius stays at 4. The lower limit of
    // 1.5 rounds up to 2.
    const auto r = static_cast<std::uint8_t>(std::round(std::clamp(0.08f * rect.height(), 1.5f, 4.0f)));
    const gui::CornerRadius radius = gui::CornerRadius::same(r);
    const Color32 fill = selected ? style.node_fill_selected : style.node_fill;
    // The emphasis changes only the border width of a selected body.
    const gui::Stroke border = selected ? gui::Stroke{emphasis < 0.5f ? 1.5f : 1.75f, style.highlight_colour}
                                        : gui::Stroke{1.0f, style.border_colour};
    painter.rect_filled(rect, radius, fill);
    painter.rect_stroke(rect, radius, border, gui::StrokeKind::Inside);
}

void paint_chip(gui::Painter& painter, Rect rect, std::string_view text, bool selected, std::size_t shade,
                const NodeGraphStyle& palette) {
    const std::array<Color32, 8> entries{palette.canvas,        palette.node_fill,       palette.node_fill_selected,
                                         palette.text_colour,   palette.muted_colour,    palette.label_colour,
                                         palette.border_colour, palette.highlight_colour};
    // Limiting the shade before adding 1 keeps a huge value from wrapping. Shade 0 gives
    // node_fill, and 6 or more gives highlight_colour. The entries must stay in the order of
    // NodeGraphStyle's fields.
    const Color32 fill = entries[std::min(shade, entries.size() - 2) + 1];
    const gui::CornerRadius radius = gui::CornerRadius::same(7);
    kit::paint_gradient_round_rect(painter, rect, radius, fill, fill);
    // The fill's red channel alone decides whether it counts as light and gets the stronger sheen.
    const std::uint8_t sheen = fill.r >= 128 ? 90 : 14;
    kit::paint_top_highlight(painter, rect, radius, Color32{sheen, sheen, sheen, sheen});
    const gui::Stroke border = selected ? gui::Stroke{1.75f, palette.muted_colour}
                                        : gui::Stroke{1.0f, kit::mix_color(fill, palette.text_colour, 0.45f)};
    painter.rect_stroke(rect, radius, border, gui::StrokeKind::Inside);
    // Without fonts the chip is still drawn, only without its label.
    if (painter.fonts() == nullptr) {
        return;
    }
    // The label is not shortened here; the inset clip keeps a long one off the border.
    gui::Painter clipped =
        painter.with_clip({{rect.min.x + 5.0f, rect.min.y + 3.0f}, {rect.max.x - 5.0f, rect.max.y - 3.0f}});
    kit::layout_text(clipped, rect.center(), {kit::Align::Center, kit::Align::Center}, text,
                     gui::FontId{13.0f, gui::FontFamily::proportional()}, palette.label_colour);
}

void paint_port(gui::Painter& painter, Color32 fill, Color32 outline, Pos2 centre, float radius) {
    // Fill and outline are separate circles, the outline second so that it lies on top.
    painter.circle(centre, radius, fill, {});
    painter.circle(centre, radius, {}, {1.1f, outline});
}

void stroke_polyline(gui::Painter& painter, std::span<const Pos2> points, gui::Stroke stroke) {
    const bool stroked = stroke.width > 0.0f && stroke.color.a != 0;
    // An earlier frame's path storage: steady frames allocate nothing for it.
    std::vector<Pos2> path = painter.spare_points(points.size());
    // The spare storage is refilled from the caller's points, then moved into the path.
    path.assign(points.begin(), points.end());
    painter.path(std::move(path), false, {}, stroked ? stroke : gui::Stroke{});
}

void paint_drag_wire(gui::Painter& painter, std::span<const Pos2> points, Pos2 end) {
    const Color32 white = Color32::rgb(255, 255, 255);
    // The dark stroke must come first: the white one covers its middle and leaves 1.75 of dark
    // edge on each side, which keeps the wire visible over light content.
    painter.path({points.begin(), points.end()}, false, {}, {6.0f, Color32{0, 0, 0, 170}});
    painter.path({points.begin(), points.end()}, false, {}, {2.5f, white});
    painter.circle(end, 5.0f, {}, {2.0f, white});
}

void dashed_polyline(gui::Painter& painter, std::span<const Pos2> points, gui::Stroke stroke, bool solid) {
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // Gaps follow the point spacing, not a length. The 33 points of a cable have 32 segments,
        // of which 10 are left out; a wire of two or three points has no gap at all, so straight
        // routes need resampling first.
        if (solid || i % 3 != 2) {
            painter.line_segment(points[i], points[i + 1], stroke);
        }
    }
}

void paint_underline(gui::Painter& painter, Rect rect, Color32 colour) {
    if (!(rect.width() >= 48.0f)) {
        return;
    }
    painter.line_segment({rect.min.x + 8.0f, rect.max.y}, {rect.max.x - 8.0f, rect.max.y},
                         {0.75f, kit::scale_color(colour, 0.65f)});
}

std::shared_ptr<const gui::Galley> layout_label(gui::Fonts& fonts, std::string_view text, float size, Color32 colour,
                                                float width, float height) {
    const gui::FontId font{size, gui::FontFamily::proportional()};
    // A sample line in the same font measures one row, which decides below whether two fit: with
    // rows of 15, a height of 30 allows two and 29 only one.
    const float row = fonts.layout_no_wrap("Ag", font)->height();
    gui::LayoutJob job = gui::LayoutJob::simple(std::string(text), font, colour, width);
    job.max_rows = height >= 2.0f * row ? 2 : 1;
    job.break_anywhere = true;
    job.overflow_character = U'\u2026';
    return fonts.layout(job);
}

std::shared_ptr<const gui::Galley> fit_label(gui::Context& ctx, std::string_view long_text, std::string_view short_text,
                                             Rect box, Color32 colour) {
    // The label keeps 4 points free on either side and 1 above and below when centred in the box.
    const float w = box.width() - 8.0f;
    const float h = box.height() - 2.0f;
    if (!(w > 0.0f) || !std::isfinite(w) || !(h > 0.0f) || !std::isfinite(h)) {
        return nullptr;
    }
    gui::Fonts& fonts = ctx.fonts();
    const auto fits = [&](const gui::Galley& g, std::string_view text) {
        return g.width() <= w && g.height() <= h && shows_text(g, text);
    };
    const float first = box.width() >= 112.0f && box.height() >= 70.0f ? 13.0f : 12.0f;
    // Order is preference: the long text is tried at every size before the short one, so a long
    // label at 10.5 wins over a short one at 12.
    const std::pair<std::string_view, float> candidates[] = {
        {long_text, first}, {long_text, 12.0f}, {long_text, 10.5f}, {short_text, 12.0f}, {short_text, 10.5f}};
    for (const auto& [text, size] : candidates) {
        if (blank(text)) {
            continue;
        }
        auto g = layout_label(fonts, text, size, colour, w, h);
        if (!g->elided && fits(*g, text)) {
            return g;
        }
    }
    // Nothing fitted whole, so a shortened label is accepted from here on. Boxes under 72 wide
    // shorten the short text, unless it is blank.
    const std::string_view text = box.width() >= 72.0f || blank(short_text) ? long_text : short_text;
    if (blank(text)) {
        return nullptr;
    }
    for (const float size : {12.0f, 10.5f}) {
        auto g = layout_label(fonts, text, size, colour, w, h);
        // This still turns down a result that is nothing but "…", because fits also asks
        // shows_text.
        if (fits(*g, text)) {
            return g;
        }
    }
    return nullptr;
}

float distance_to_polyline(std::span<const Pos2> points, Pos2 p) {
    // Fewer than two points leave this at infinity, so a comparison with a finite reach misses.
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Pos2 a = points[i];
        const Pos2 ab = points[i + 1] - a;
        const Pos2 ap = p - a;
        // The projection is held to the segment, so points beyond an end measure to that end: from
        // (13, 4) to the segment (0, 0)–(10, 0), t is 1.3, held to 1, and the distance is 5. The
        // small floor avoids dividing by zero when both ends coincide; t is then 0.
        const float t =
            std::clamp((ap.x * ab.x + ap.y * ab.y) / std::max(ab.x * ab.x + ab.y * ab.y, 1e-12f), 0.0f, 1.0f);
        best = std::min(best, (ap - Pos2{ab.x * t, ab.y * t}).length());
    }
    return best;
}

}  // namespace node_graph
}  // namespace orrin::ulvar::data_kit
