/*
 * Supplies the geometry that several icon painters have in common. Two functions append sampled
 * curve points to a caller's vector without clearing it, so calls can be chained into one contour.
 * The others draw directly on the pen, some of them by collecting such points first and closing
 * them as one outline. An edit to a shape here changes every icon that draws it.
 */
#include <cmath>

#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

void arc_points(std::vector<P>& out, P centre, float r, float a0, float a1, unsigned n) {
    // Both ends are included, so chained arcs can repeat a shared point. n must be at least 1, as
    // the division below needs it. An a1 below a0 walks the arc backward.
    for (unsigned i = 0; i <= n; ++i) {
        const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
        out.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
    }
}

void cubic_points(std::vector<P>& out, P p0, P p1, P p2, P p3, unsigned n, unsigned first, unsigned last) {
    // The range includes last, so passing last = n - 1 leaves out the end point for a following
    // curve to supply.
    for (unsigned k = first; k <= last; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n);
        const float u = 1.0f - t;
        // The four weights add up to 1 for any t; at t = 0.5 they are 0.125, 0.375, 0.375 and
        // 0.125.
        const float k0 = u * u * u;
        const float k1 = 3.0f * u * u * t;
        const float k2 = 3.0f * u * t * t;
        const float k3 = t * t * t;
        out.push_back({k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x, k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y});
    }
}

void badge(IconPen& pen) { pen.ring(10, 10, 7.2f); }

void strike(IconPen& pen) { pen.line(3.5f, 3.5f, 16.5f, 16.5f, kLine); }

void frame(IconPen& pen) { pen.round_rect(3, 3.5f, 17, 16.5f, 1.6f); }

void file(IconPen& pen) {
    outline(pen, {{4.5f, 2.8f}, {11.5f, 2.8f}, {15.5f, 6.8f}, {15.5f, 17.2f}, {4.5f, 17.2f}}, kFrame);
    // The fold's ends stop 0.4 inside the outline's top and right edges.
    path(pen, {{11.5f, 3.2f}, {11.5f, 6.8f}, {15.1f, 6.8f}});
}

void folder(IconPen& pen) {
    outline(pen, {{2.8f, 4.2f}, {8, 4.2f}, {9.8f, 6.2f}, {17.2f, 6.2f}, {17.2f, 16.2f}, {2.8f, 16.2f}}, 1.4f);
}

void eye(IconPen& pen) {
    std::vector<P> points;
    points.reserve(32);
    // Sixteen points per lid fill the 32 reserved, and each lid leaves its last corner to the
    // other. The curve does not reach its control points: at t = 0.5 the upper lid is at y 5.35,
    // not 3.8.
    cubic_points(points, {2.2f, 10}, {6, 3.8f}, {14, 3.8f}, {17.8f, 10}, 16, 0, 15);
    cubic_points(points, {17.8f, 10}, {14, 16.2f}, {6, 16.2f}, {2.2f, 10}, 16, 0, 15);
    pen.outline(points, 0.45f);
    pen.ring(10, 10, 2.35f);
}

void pin(IconPen& pen) {
    std::vector<P> points;
    // The arc goes 0.55 radians past the half circle on both sides, so the edges to the tip
    // already lean inward.
    arc_points(points, {10, 8}, 5.5f, kPi - 0.55f, 2.0f * kPi + 0.55f, 12);
    points.push_back({10, 17.2f});
    pen.outline(points, kSmall);
    pen.ring(10, 8, 2.0f);
}

void speaker(IconPen& pen) { outline(pen, {{3.5f, 8}, {6.8f, 8}, {11, 4.5f}, {11, 15.5f}, {6.8f, 12}, {3.5f, 12}}); }

void bell(IconPen& pen) {
    // The dome ends at x 5.5 and 14.5 on y 8.5, exactly where the path below begins and ends.
    pen.circle(12, 10, 8.5f, 4.5f, kPi, 2.0f * kPi);
    path(pen, {{5.5f, 8.5f}, {5.5f, 12.5f}, {3.8f, 14.5f}, {16.2f, 14.5f}, {14.5f, 12.5f}, {14.5f, 8.5f}});
    pen.circle(8, 10, 14.6f, 1.8f, 0.15f, kPi - 0.15f);
}

void cloud(IconPen& pen) {
    std::vector<P> points;
    // The three arcs run from the lower left over the top to the lower right. The first starts and
    // the last ends at y 15.6, so the closing edge is a level base.
    arc_points(points, {6.6f, 12.4f}, 3.2f, kPi / 2.0f, 1.5f * kPi - 0.35f, 6);
    arc_points(points, {10.6f, 9.2f}, 4.4f, kPi + 0.35f, 2.0f * kPi - 0.35f, 8);
    arc_points(points, {14.2f, 12.6f}, 3.0f, 1.5f * kPi - 0.2f, 2.5f * kPi, 6);
    pen.outline(points, kSmall);
}

void chevron_left(IconPen& pen) { path(pen, {{12.2f, 5}, {7.2f, 10}, {12.2f, 15}}); }

void capsule(IconPen& pen, P centre, float angle, float half_length, float half_width) {
    // d points along the capsule and n across it. With angle 0, half_length 5 and half_width 2
    // around (10, 10), the corners are (5, 8), (15, 8), (15, 12) and (5, 12).
    const P d{std::cos(angle) * half_length, std::sin(angle) * half_length};
    const P n{-std::sin(angle) * half_width, std::cos(angle) * half_width};
    const std::array<P, 4> corners{
        P{centre.x - d.x - n.x, centre.y - d.y - n.y}, P{centre.x + d.x - n.x, centre.y + d.y - n.y},
        P{centre.x + d.x + n.x, centre.y + d.y + n.y}, P{centre.x - d.x + n.x, centre.y - d.y + n.y}};
    // Rounding by half the width turns the short sides into round caps, which therefore lie within
    // half_length.
    pen.outline(corners, half_width);
}

}  // namespace orrin::ulvar::kit::icons
