// The icon painters, one per range of icon numbers, and the drawing helpers
// they share. Each painter answers whether it knows the number.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <vector>

#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit::icons {

bool navigation(IconPen& pen, unsigned n);   // 0 to 29
bool layout(IconPen& pen, unsigned n);       // 30 to 49
bool files(IconPen& pen, unsigned n);        // 50 to 73
bool editing(IconPen& pen, unsigned n);      // 74 to 99
bool media(IconPen& pen, unsigned n);        // 100 to 130
bool status(IconPen& pen, unsigned n);       // 131 to 152
bool development(IconPen& pen, unsigned n);  // 153 to 176
bool charts(IconPen& pen, unsigned n);       // 177 to 194
bool system(IconPen& pen, unsigned n);       // 195 to 212
bool people(IconPen& pen, unsigned n);       // 213 to 229

using P = gui::Pos2;
using Points = std::initializer_list<P>;

inline constexpr float kLine = 1.42f;
inline constexpr float kOpen = 0.38f;   // chevrons, arrow heads, roofs
inline constexpr float kSmall = 0.45f;  // small closed outlines
inline constexpr float kFrame = 1.4f;   // large frames
inline constexpr float kPi = 3.14159265358979f;

inline std::span<const P> span_of(Points points) { return {points.begin(), points.size()}; }

inline void path(IconPen& pen, Points points, float radius = kOpen) { pen.path_stroke(span_of(points), radius); }
inline void outline(IconPen& pen, Points points, float radius = kSmall) { pen.outline(span_of(points), radius); }
inline void fill(IconPen& pen, Points points, float radius) { pen.fill(span_of(points), radius); }
// Lines given as x0, y0, x1, y1, all of one width.
inline void lines(IconPen& pen, std::initializer_list<std::array<float, 4>> segments, float width = kLine) {
    for (const auto& s : segments) {
        pen.line(s[0], s[1], s[2], s[3], width);
    }
}
inline void dots(IconPen& pen, Points centres, float radius) {
    for (const P c : centres) {
        pen.dot(c.x, c.y, radius);
    }
}

// Appends n + 1 points of a circle arc from angle a0 to a1.
void arc_points(std::vector<P>& out, P centre, float r, float a0, float a1, unsigned n);
// Appends the cubic Bezier's points at t = k / n for k = first..last.
void cubic_points(std::vector<P>& out, P p0, P p1, P p2, P p3, unsigned n, unsigned first, unsigned last);

// Shapes more than one icon draws.
void badge(IconPen& pen);   // the ring of circular badge icons
void strike(IconPen& pen);  // the diagonal of the "off" icons
void frame(IconPen& pen);   // a panel's rounded outline
void file(IconPen& pen);    // a document with a folded corner
void folder(IconPen& pen);
void eye(IconPen& pen);
void pin(IconPen& pen);
void speaker(IconPen& pen);
void bell(IconPen& pen);
void cloud(IconPen& pen);
void chevron_left(IconPen& pen);
// A capsule outline around a centre, turned by an angle.
void capsule(IconPen& pen, P centre, float angle, float half_length, float half_width);

}  // namespace orrin::ulvar::kit::icons
