/*
 * Draws icons for devices, time, weather and settings, one per number, and returns false when the
 * number has no case here. Most are frames and strokes at fixed coordinates; the gear, the sun's
 * rays and the moon are worked out from angles. Composite icons start with a shared shape, such as
 * the badge ring or the cloud, and add strokes to it. Nothing is kept between calls, so each one
 * rebuilds its points.
 */
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

namespace {

// Draws eight strokes 45 degrees apart around (10, 10), between the two given radii.
void rays(IconPen& pen, float from, float to) {
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * kPi / 4.0f;
        pen.line(10 + from * std::cos(a), 10 + from * std::sin(a), 10 + to * std::cos(a), 10 + to * std::sin(a), kLine);
    }
}

}  // namespace

bool system(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Settings: {
            // On the stack: toolbars draw this icon many times a frame.
            std::array<P, 32> points{};
            // Counts the slots filled: 8 teeth with 4 corners each use exactly the 32 points. The
            // index is not checked, so the array size has to change along with either count.
            std::size_t at = 0;
            for (int k = 0; k < 8; ++k) {
                const float e = static_cast<float>(k) * kPi / 4.0f;
                // Each tooth goes root, tip, tip, root, with the angle offsets rising so the
                // contour never turns back on itself. Teeth are about 0.785 radians apart, which
                // leaves a valley of about 0.355 between the end of one and the start of the next.
                for (const auto& [da, rho] :
                     {std::pair{-0.215f, 5.45f}, {-0.145f, 7.35f}, {0.145f, 7.35f}, {0.215f, 5.45f}}) {
                    points[at++] = {10 + rho * std::cos(e + da), 10 + rho * std::sin(e + da)};
                }
            }
            pen.outline(points, 0.42f);
            pen.ring(10, 10, 2.4f);
            return true;
        }
        case KitIcon::Globe:
            badge(pen);
            // The ellipse has the ring's radius of 7.2 as its height, so it touches the ring at
            // the top and bottom like a meridian.
            pen.ellipse(16, 10, 10, 3.2f, 7.2f);
            pen.line(2.8f, 10, 17.2f, 10, kLine);
            return true;
        case KitIcon::Clock:
            badge(pen);
            path(pen, {{10, 5.8f}, {10, 10}, {13, 11.8f}});
            return true;
        case KitIcon::Timer:
            pen.ring(10, 11, 6.2f);
            // A button on top, the hand rising from the ring's centre at (10, 11), and a small
            // side knob.
            lines(pen, {{8, 2.8f, 12, 2.8f}, {10, 11, 10, 7.5f}, {14.6f, 5.8f, 15.8f, 4.6f}});
            return true;
        case KitIcon::Calendar:
            pen.round_rect(3, 4.5f, 17, 17, 1.6f);
            // The two binding marks start above the frame's top edge at 4.5 and end below it, so
            // they straddle the edge.
            lines(pen, {{3, 8.5f, 17, 8.5f}, {7, 2.8f, 7, 6}, {13, 2.8f, 13, 6}});
            dots(pen, {{7, 12}, {10, 12}, {13, 12}, {7, 14.5f}, {10, 14.5f}}, 0.75f);
            return true;
        case KitIcon::Sun:
            pen.ring(10, 10, 3.6f);
            // The rays start 1.8 outside the disc's radius of 3.6, which keeps a visible gap.
            rays(pen, 5.4f, 7.4f);
            return true;
        case KitIcon::Moon: {
            // The outer circle's arc the long way round, back along the arc of a
            // circle that meets it at the top and at the right.
            std::vector<P> points;
            // Runs from the right-hand point (17, 10) through the bottom and left to the top point
            // (10, 3).
            arc_points(points, {10, 10}, 7, 0, 1.5f * kPi, 16);
            std::vector<P> inner;
            // The inner circle passes through both those points, as its radius is about the square
            // root of 37: they lie (-6, -1) and (1, 6) from its centre. The added full turn makes
            // the angle fall from about 3.31 to 1.41, along the side facing the moon's body;
            // without it the arc would go round the far side.
            arc_points(inner, {16, 4}, 6.08f, std::atan2(-1.0f, -6.0f) + 2.0f * kPi, std::atan2(6.0f, 1.0f), 8);
            // The inner arc's two ends repeat points already in the outer arc, so they are
            // dropped: 17 outer points plus 7 of the 9 inner ones.
            points.insert(points.end(), inner.begin() + 1, inner.end() - 1);
            pen.outline(points, kSmall);
            return true;
        }
        case KitIcon::Monitor:
            pen.round_rect(2.8f, 3.5f, 17.2f, 13.5f, 1.6f);
            lines(pen, {{10, 13.5f, 10, 16.5f}, {6.5f, 16.8f, 13.5f, 16.8f}});
            return true;
        case KitIcon::Laptop:
            pen.round_rect(4.5f, 4, 15.5f, 12.5f, 1.2f);
            // The base's top edge lies on the screen's lower edge at y 12.5 and widens toward the
            // front.
            outline(pen, {{4.5f, 12.5f}, {15.5f, 12.5f}, {17.2f, 15.8f}, {2.8f, 15.8f}});
            return true;
        case KitIcon::Smartphone:
            pen.round_rect(5.5f, 2.8f, 14.5f, 17.2f, 1.8f);
            pen.line(9, 14.5f, 11, 14.5f, kLine);
            return true;
        case KitIcon::Keyboard:
            pen.round_rect(2.8f, 5, 17.2f, 15, 1.6f);
            dots(pen,
                 {{6, 8.2f},
                  {8.7f, 8.2f},
                  {11.3f, 8.2f},
                  {14, 8.2f},
                  {6, 10.7f},
                  {8.7f, 10.7f},
                  {11.3f, 10.7f},
                  {14, 10.7f}},
                 0.75f);
            pen.line(7, 12.8f, 13, 12.8f, kLine);
            return true;
        case KitIcon::Printer:
            path(pen, {{5.5f, 7.5f}, {5.5f, 3}, {14.5f, 3}, {14.5f, 7.5f}});
            // The body is left open at the bottom between x 5.5 and 14.5, and the printed sheet
            // below fits into that gap.
            path(pen, {{5.5f, 14.5f}, {3, 14.5f}, {3, 7.5f}, {17, 7.5f}, {17, 14.5f}, {14.5f, 14.5f}}, 1.2f);
            pen.round_rect(5.5f, 11.5f, 14.5f, 17, 0.6f);
            return true;
        case KitIcon::Cloud: cloud(pen); return true;
        case KitIcon::CloudUpload:
            cloud(pen);
            // The shaft crosses the cloud's base at y 15.6 from below, so the arrow reads as going
            // in.
            pen.line(10, 16.8f, 10, 10.5f, kLine);
            path(pen, {{7.8f, 12.7f}, {10, 10.5f}, {12.2f, 12.7f}});
            return true;
        case KitIcon::CloudDownload:
            cloud(pen);
            pen.line(10, 9.5f, 10, 15.8f, kLine);
            path(pen, {{7.8f, 13.6f}, {10, 15.8f}, {12.2f, 13.6f}});
            return true;
        case KitIcon::Lightning:
            outline(pen, {{11, 2.8f}, {4.5f, 11}, {9.5f, 11}, {8.5f, 17.2f}, {15.5f, 9}, {10.5f, 9}});
            return true;
        case KitIcon::Power:
            // The arc leaves 0.75 radians open on each side of straight up, where the vertical bar
            // passes through.
            pen.circle(16, 10, 10.8f, 6.2f, -kPi / 2.0f + 0.75f, 1.5f * kPi - 0.75f);
            pen.line(10, 2.8f, 10, 9.5f, kLine);
            return true;
        case KitIcon::Battery:
            pen.round_rect(2.8f, 6, 15.5f, 14, 1.6f);
            pen.line(17, 8.5f, 17, 11.5f, 1.6f);
            // The charge bar has a fixed length, so the icon does not reflect a real battery
            // level.
            pen.fill_round_rect(5, 8.2f, 10.5f, 11.8f, 0.6f);
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
