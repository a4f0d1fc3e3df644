// Points, vectors, rectangles and colours of the GUI, in points (logical pixels).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orrin::ulvar::gui {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    friend constexpr bool operator==(Vec2, Vec2) = default;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    float length() const { return std::hypot(x, y); }
    bool finite() const { return std::isfinite(x) && std::isfinite(y); }
};

using Pos2 = Vec2;

struct Rect {
    Pos2 min;
    Pos2 max;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Pos2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    constexpr bool contains(Pos2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    // Grown by `by` on every side (shrunk for a negative `by`).
    constexpr Rect expanded(float by) const { return {{min.x - by, min.y - by}, {max.x + by, max.y + by}}; }
    bool finite() const { return min.finite() && max.finite(); }
};

// An sRGB colour with 8-bit channels, alpha premultiplied. Aligned as the
// 32-bit word it is, so that a pixel is read and written as one.
struct alignas(4) Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    static constexpr Color32 grey(std::uint8_t v) { return {v, v, v, 255}; }
    friend constexpr bool operator==(Color32, Color32) = default;
};

struct Stroke {
    float width = 0.0f;
    Color32 color;
    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

// Corner radii in whole points: north-west, north-east, south-west, south-east.
struct CornerRadius {
    std::uint8_t nw = 0, ne = 0, sw = 0, se = 0;
    static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
    friend constexpr bool operator==(CornerRadius, CornerRadius) = default;
};

struct Shadow {
    Vec2 offset;
    float blur = 0.0f;
    float spread = 0.0f;
    Color32 color;
    friend constexpr bool operator==(const Shadow&, const Shadow&) = default;
};

}  // namespace orrin::ulvar::gui
