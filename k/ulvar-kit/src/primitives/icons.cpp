/*
 * Draws the kit's icons as vector shapes on a square of 20 by 20 units, scaled to the rectangle
 * asked for. paint_icon makes a pen for that square and offers the icon's number to one range
 * function after another until one accepts it. The pen's methods take icon units, round corners
 * where asked, move the points to the screen and hand them to the painter. Corner rounding and
 * curves share one scratch list per thread, so its contents must be copied out before the next
 * use.
 */
#include "orrin/ulvar/kit/primitives/icons.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit {

using gui::Pos2;

namespace {

// Rounds every inner corner (every corner of a closed path) with a fillet of
// up to `radius`, each corner replaced by six points; corners too straight,
// too sharp or too small stay as they are. Into a list whose storage is reused.
void round_corners_into(std::span<const Pos2> points, bool closed, float radius, std::vector<Pos2>& out) {
    const std::size_t n = points.size();
    // The list is cleared before points is read, so points must not refer to the same storage.
    out.clear();
    if (n < 3 || radius <= 0.02f) {
        out.assign(points.begin(), points.end());
        return;
    }
    out.reserve(n * 6);
    for (std::size_t i = 0; i < n; ++i) {
        const Pos2 p = points[i];
        if (!closed && (i == 0 || i + 1 == n)) {
            out.push_back(p);
            continue;
        }
        // Both arms are taken from the corner outwards, and the modulo joins the last point of a
        // closed path to the first.
        const Pos2 a = points[(i + n - 1) % n] - p;
        const Pos2 b = points[(i + 1) % n] - p;
        const float la = a.length();
        const float lb = b.length();
        if (la < 0.0001f || lb < 0.0001f) {
            out.push_back(p);
            continue;
        }
        const float c = std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0f, 1.0f);
        // Half the angle between the arms; the fillet's centre lies on the bisector, and the
        // lengths below follow from this angle.
        const float h = std::acos(c) * 0.5f;
        const float tan_h = std::tan(h);
        const float sin_h = std::sin(h);
        const Pos2 ua{a.x / la, a.y / la};
        const Pos2 ub{b.x / lb, b.y / lb};
        const Pos2 bisector = ua + ub;
        const float lbis = bisector.length();
        // The cosine limit of 0.996 leaves alone angles within about 5 degrees of a straight line
        // or of folding back, where the tangent or the bisector gets too small to divide by.
        if (std::abs(c) > 0.996f || std::abs(tan_h) < 0.0001f || std::abs(sin_h) < 0.0001f || lbis < 0.0001f) {
            out.push_back(p);
            continue;
        }
        // t is how far from the corner the arc touches each arm. Holding it to 45% of an arm keeps
        // the fillets at both ends of an edge from meeting. For a right angle with arms of 10 and
        // radius 2, t is 2; with arms of 2 it drops to 0.9, and the radius with it.
        const float t = std::min({0.45f * lb, radius / tan_h, 0.45f * la});
        const float r = tan_h * t;
        if (r < 0.03f) {
            out.push_back(p);
            continue;
        }
        const float d = r / sin_h;
        const Pos2 centre{p.x + bisector.x / lbis * d, p.y + bisector.y / lbis * d};
        const Pos2 ta{p.x + ua.x * t, p.y + ua.y * t};
        const Pos2 tb{p.x + ub.x * t, p.y + ub.y * t};
        const float start = std::atan2(ta.y - centre.y, ta.x - centre.x);
        float sweep = std::atan2(tb.y - centre.y, tb.x - centre.x) - start;
        constexpr float pi = std::numbers::pi_v<float>;
        // Brings the sweep into the half turn either way, so that the arc takes the short side.
        // From 170 to -170 degrees the difference is -340, which becomes 20.
        if (sweep > pi) {
            sweep -= 2.0f * pi;
        } else if (sweep < -pi) {
            sweep += 2.0f * pi;
        }
        for (int k = 0; k <= 5; ++k) {
            const float angle = start + static_cast<float>(k) / 5.0f * sweep;
            out.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
        }
    }
}

// The rounded corners of a path before they are moved onto the screen; kept
// for the thread so that drawing an icon allocates nothing in steady frames.
std::vector<Pos2>& corner_scratch() {
    thread_local std::vector<Pos2> points;
    return points;
}

}  // namespace

std::optional<IconPen> IconPen::create(gui::Painter& painter, gui::Rect rect, gui::Color32 color) {
    const float w = rect.width();
    const float h = rect.height();
    // std::min returns its first argument when a comparison involves NaN, so a NaN width has to be
    // caught here, while a NaN height already falls back to the width.
    const float side = std::isnan(w) ? h : std::min(w, h);
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(side > 0.0f) || !std::isfinite(side)) {
        return std::nullopt;
    }
    const Pos2 c = rect.center();
    // The square is centred in the rectangle. One of 30 by 20 gives a side of 20, starts 5 in from
    // the left and has a scale of 1; a side of 16 gives 0.8.
    return IconPen(painter, {c.x - side / 2.0f, c.y - side / 2.0f}, side / 20.0f, color);
}

std::vector<Pos2> IconPen::transform_points(std::span<const Pos2> points) const {
    std::vector<Pos2> out = painter_->spare_points(points.size());
    for (const Pos2 p : points) {
        out.push_back(transform(p));
    }
    return out;
}

std::vector<Pos2> IconPen::rounded_screen_points(std::span<const Pos2> points, bool closed, float radius) const {
    // This refers to the shared scratch list; transform_points copies it into a list of the
    // painter's before anything else can overwrite it.
    std::vector<Pos2>& rounded = corner_scratch();
    round_corners_into(points, closed, radius, rounded);
    return transform_points(rounded);
}

// Expects points already in screen coordinates, and draws them as an open path with round ends.
void IconPen::stroke_points(std::vector<Pos2> points) {
    if (points.size() < 2) {
        return;
    }
    // Copied now because the vector is moved into the painter before the end caps are drawn.
    const Pos2 first = points.front();
    const Pos2 last = points.back();
    const bool stroked = stroke_.width > 0.0f && stroke_.color.a != 0;
    painter_->path(std::move(points), false, {}, stroked ? stroke_ : gui::Stroke{});
    // The caps overlap the stroke, so with a translucent colour they would show as denser spots;
    // they are drawn only when the fill is opaque.
    if (fill_.a == 255) {
        painter_->circle(first, stroke_.width / 2.0f, fill_, {});
        painter_->circle(last, stroke_.width / 2.0f, fill_, {});
    }
}

void IconPen::path_stroke(std::span<const Pos2> points, float radius) {
    stroke_points(rounded_screen_points(points, false, radius));
}

void IconPen::outline(std::span<const Pos2> points, float radius) {
    if (points.size() >= 3) {
        painter_->path(rounded_screen_points(points, true, radius), true, {}, stroke_);
    }
}

void IconPen::fill(std::span<const Pos2> points, float radius) {
    if (points.size() >= 3) {
        painter_->path(rounded_screen_points(points, true, radius), true, fill_, {});
    }
}

// Builds a filled capsule instead of a stroke: seven points around the far end, then seven around
// the near one, in a single closed outline.
void IconPen::line(float x0, float y0, float x1, float y1, float width) {
    const Pos2 a = transform({x0, y0});
    const Pos2 b = transform({x1, y1});
    // This is the half width, held at 0.45 so that thin lines stay visible. At scale 0.8, width
    // 1.5 gives 0.6, while width 1 would give 0.4 and is raised.
    const float w = std::max(width * 0.5f * scale_, 0.45f);
    // Ends that coincide give no direction for the capsule, so a round dot takes its place.
    if ((b - a).length() < 0.001f) {
        painter_->circle(a, w, fill_, {});
        return;
    }
    constexpr float pi = std::numbers::pi_v<float>;
    const float theta = std::atan2(b.y - a.y, b.x - a.x);
    std::vector<Pos2> points = painter_->spare_points(14);
    for (int m = 0; m <= 6; ++m) {
        const float angle = theta - pi / 2.0f + static_cast<float>(m) * pi / 6.0f;
        points.push_back({b.x + w * std::cos(angle), b.y + w * std::sin(angle)});
    }
    for (int m = 0; m <= 6; ++m) {
        const float angle = theta + pi / 2.0f + static_cast<float>(m) * pi / 6.0f;
        points.push_back({a.x + w * std::cos(angle), a.y + w * std::sin(angle)});
    }
    painter_->path(std::move(points), true, fill_, {});
}

void IconPen::arc(unsigned segments, float cx, float cy, float rx, float ry, float start, float end) {
    const unsigned n = std::max(segments, 6u);
    // One point more than there are segments, since both ends of the arc are included.
    std::vector<Pos2> points = painter_->spare_points(n + 1);
    for (unsigned i = 0; i <= n; ++i) {
        const float theta = start + (end - start) * static_cast<float>(i) / static_cast<float>(n);
        points.push_back(transform({cx + rx * std::cos(theta), cy + ry * std::sin(theta)}));
    }
    stroke_points(std::move(points));
}

void IconPen::circle(unsigned segments, float cx, float cy, float r, float start, float end) {
    const unsigned n = std::max(segments, 4u);
    std::vector<Pos2> points = painter_->spare_points(n + 1);
    for (unsigned i = 0; i <= n; ++i) {
        const float theta = start + (end - start) * static_cast<float>(i) / static_cast<float>(n);
        points.push_back(transform({cx + r * std::cos(theta), cy + r * std::sin(theta)}));
    }
    stroke_points(std::move(points));
}

void IconPen::cubic(unsigned segments, Pos2 p0, Pos2 p1, Pos2 p2, Pos2 p3) {
    const unsigned n = std::max(segments, 8u);
    // Uses the same scratch list as the corner rounding, so the two must not be nested;
    // transform_points copies the curve out before it is stroked.
    std::vector<Pos2>& points = corner_scratch();
    points.clear();
    points.reserve(n + 1);
    icons::cubic_points(points, p0, p1, p2, p3, n, 0, n);
    stroke_points(transform_points(points));
}

void IconPen::ellipse(unsigned segments, float cx, float cy, float rx, float ry) {
    const unsigned n = std::max(segments, 12u);
    std::vector<Pos2> points = painter_->spare_points(n);
    // Stops before n because the path is closed: a point at the full turn would repeat the first
    // one.
    for (unsigned i = 0; i < n; ++i) {
        const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
        points.push_back(transform({cx + rx * std::cos(theta), cy + ry * std::sin(theta)}));
    }
    painter_->path(std::move(points), true, {}, stroke_);
}

gui::Rect IconPen::screen_rect(float x0, float y0, float x1, float y1) const {
    return {transform({x0, y0}), transform({x1, y1})};
}

gui::CornerRadius IconPen::screen_radius(float radius) const {
    // Limited to 127 before the cast so that the value fits the byte. A radius of 3 at scale 0.8
    // is 2.4 and becomes 2.
    return gui::CornerRadius::same(static_cast<std::uint8_t>(std::clamp(std::round(radius * scale_), 0.0f, 127.0f)));
}

void IconPen::round_rect(float x0, float y0, float x1, float y1, float radius) {
    painter_->rect_stroke(screen_rect(x0, y0, x1, y1), screen_radius(radius), stroke_, gui::StrokeKind::Inside);
}

void IconPen::fill_round_rect(float x0, float y0, float x1, float y1, float radius) {
    painter_->rect_filled(screen_rect(x0, y0, x1, y1), screen_radius(radius), fill_);
}

void IconPen::dot(float cx, float cy, float radius) {
    // The floor of 0.75 keeps a dot visible in small icons; ring has no such floor.
    painter_->circle(transform({cx, cy}), std::max(radius * scale_, 0.75f), fill_, {});
}

void IconPen::ring(float cx, float cy, float radius) {
    painter_->circle(transform({cx, cy}), radius * scale_, {}, stroke_);
}

void paint_icon(KitIcon icon, gui::Painter& painter, gui::Rect rect, gui::Color32 color) {
    std::optional<IconPen> pen = IconPen::create(painter, rect, color);
    if (!pen) {
        return;
    }
    const auto n = static_cast<unsigned>(icon);
    using Range = bool (*)(IconPen&, unsigned);
    // The first function to return true ends the search, so order matters if two accept the same
    // number. A new group of icons must be added here to be drawn, and a number that none accepts
    // draws nothing.
    for (const Range range : {icons::navigation, icons::layout, icons::files, icons::editing, icons::media,
                              icons::status, icons::development, icons::charts, icons::system, icons::people}) {
        if (range(*pen, n)) {
            return;
        }
    }
}

}  // namespace orrin::ulvar::kit
