/*
 * Draws icons that tell a state: checks, alerts, locks, shields and progress marks. Many cases
 * first lay down a common base, such as the ring from badge, the shield or the lock body, and then
 * add the strokes that tell the variants apart. A few compute their points from angles around the
 * centre (10, 10). Every case returns true once drawn, and a number without a case returns false
 * with nothing drawn.
 */
#include <cmath>
#include <vector>

#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

namespace {

void shield(IconPen& pen) { outline(pen, {{10, 2.8f}, {16, 5}, {15.6f, 11}, {10, 17}, {4.4f, 11}, {4, 5}}, kFrame); }

// Draws everything Lock and Unlock have in common: the body, the shackle's arch and its left leg.
// The right leg is left to the caller, as it is the only difference between the two icons.
void lock_body(IconPen& pen) {
    pen.round_rect(4, 9, 16, 17, 1.6f);
    pen.line(6.8f, 9, 6.8f, 6.2f, kLine);
    // The arch spans x 6.8 to 13.2, so its left end lands on the leg above and its right end is
    // where Lock attaches the other leg.
    pen.circle(10, 10, 6.2f, 3.2f, kPi, 2.0f * kPi);
}

}  // namespace

bool status(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Check: path(pen, {{4, 10.2f}, {8, 14.2f}, {16, 6}}); return true;
        case KitIcon::Info:
            badge(pen);
            pen.dot(10, 6.6f, 0.9f);
            pen.line(10, 9.4f, 10, 14, kLine);
            return true;
        case KitIcon::Warning:
            // The large corner radius gives the triangle blunt corners, so they reach less far
            // than the coordinates suggest.
            outline(pen, {{10, 2.9f}, {17.5f, 16.3f}, {2.5f, 16.3f}}, 1.45f);
            pen.line(10, 8.2f, 10, 12.1f, kLine);
            pen.dot(10, 14.3f, 0.85f);
            return true;
        case KitIcon::AlertCircle:
            badge(pen);
            pen.line(10, 6, 10, 10.8f, kLine);
            pen.dot(10, 13.8f, 0.9f);
            return true;
        case KitIcon::Eye: eye(pen); return true;
        case KitIcon::EyeOff:
            eye(pen);
            strike(pen);
            return true;
        case KitIcon::Lock:
            lock_body(pen);
            // Closes the shackle by joining the arch's free right end to the top of the body at y
            // 9.
            pen.line(13.2f, 6.2f, 13.2f, 9, kLine);
            pen.dot(10, 13, 0.9f);
            return true;
        case KitIcon::Unlock:
            lock_body(pen);
            pen.dot(10, 13, 0.9f);
            return true;
        case KitIcon::CheckCircle:
            badge(pen);
            path(pen, {{6.8f, 10.2f}, {9, 12.4f}, {13.4f, 7.8f}});
            return true;
        case KitIcon::XCircle:
            badge(pen);
            lines(pen, {{7.2f, 7.2f, 12.8f, 12.8f}, {12.8f, 7.2f, 7.2f, 12.8f}});
            return true;
        case KitIcon::HelpCircle:
            badge(pen);
            // The hook goes over the top and 0.6 radians past the right-hand side.
            pen.circle(10, 10, 8, 2.4f, kPi, 2.0f * kPi + 0.6f);
            // Starts at the hook's end: 10 + 2.4 cos 0.6 is about 11.98 and 8 + 2.4 sin 0.6 about
            // 9.36. Changing the arc means recomputing this point.
            pen.line(11.98f, 9.36f, 10, 11.3f, kLine);
            pen.line(10, 11.3f, 10, 11.8f, kLine);
            pen.dot(10, 14.2f, 0.9f);
            return true;
        case KitIcon::MinusCircle:
            badge(pen);
            pen.line(6.5f, 10, 13.5f, 10, kLine);
            return true;
        case KitIcon::PlusCircle:
            badge(pen);
            lines(pen, {{6.5f, 10, 13.5f, 10}, {10, 6.5f, 10, 13.5f}});
            return true;
        case KitIcon::Ban:
            badge(pen);
            // The ends lie on the ring, since 5.1 along both axes is a distance of about 7.2, the
            // ring's radius.
            pen.line(4.9f, 4.9f, 15.1f, 15.1f, kLine);
            return true;
        case KitIcon::Shield: shield(pen); return true;
        case KitIcon::ShieldCheck:
            shield(pen);
            path(pen, {{7.2f, 10}, {9.2f, 12}, {12.8f, 8.2f}});
            return true;
        case KitIcon::ShieldAlert:
            shield(pen);
            pen.line(10, 6.8f, 10, 10.6f, kLine);
            pen.dot(10, 13.2f, 0.85f);
            return true;
        case KitIcon::Key:
            pen.ring(6.8f, 13.2f, 3.2f);
            // The shaft leaves the ring's edge along the line where x + y = 20. Both teeth start
            // on that line, at (13.8, 6.2) and (11.8, 8.2), and stand at right angles to it.
            lines(pen, {{9.1f, 10.9f, 16, 4}, {13.8f, 6.2f, 15.8f, 8.2f}, {11.8f, 8.2f, 13.3f, 9.7f}});
            return true;
        case KitIcon::Fingerprint:
            // Three nested arcs with shrinking radii, each centred 0.5 lower than the one outside
            // it.
            pen.circle(12, 10, 10.5f, 6.8f, kPi + 0.2f, 2.0f * kPi - 0.2f);
            pen.circle(10, 10, 11, 4.5f, kPi, 2.0f * kPi + 0.5f);
            pen.circle(8, 10, 11.5f, 2.2f, kPi, 2.0f * kPi + 0.8f);
            // The first ridge carries on from the left end of the middle arc at (5.5, 11).
            lines(pen, {{5.5f, 11, 5.5f, 15}, {10, 11.5f, 10, 16.5f}, {14.5f, 13, 14, 16.5f}});
            return true;
        case KitIcon::BadgeCheck: {
            std::vector<P> points;
            // Sixteen corners alternate between radius 7.2 and 6, giving eight shallow scallops.
            // For k = 0 the point is (17.2, 10), and for k = 1 about (15.5, 12.3).
            for (int k = 0; k < 16; ++k) {
                const float a = static_cast<float>(k) * kPi / 8.0f;
                const float r = k % 2 == 0 ? 7.2f : 6.0f;
                points.push_back({10 + r * std::cos(a), 10 + r * std::sin(a)});
            }
            pen.outline(points, kSmall);
            path(pen, {{7, 10.2f}, {9, 12.2f}, {13, 8}});
            return true;
        }
        case KitIcon::Loader:
            // Eight equal spokes run from radius 4 to 7.2. No time or phase goes in, so the icon
            // itself stands still; k = 2 draws (10, 14) to (10, 17.2).
            for (int k = 0; k < 8; ++k) {
                const float a = static_cast<float>(k) * kPi / 4.0f;
                pen.line(10 + 4 * std::cos(a), 10 + 4 * std::sin(a), 10 + 7.2f * std::cos(a), 10 + 7.2f * std::sin(a),
                         kLine);
            }
            return true;
        case KitIcon::Hourglass:
            lines(pen, {{4.5f, 3.2f, 15.5f, 3.2f}, {4.5f, 16.8f, 15.5f, 16.8f}});
            // The two bulbs are separate closed outlines that share the corner (10, 10) as the
            // neck, and their outer edges lie on the caps drawn above.
            outline(pen, {{6.2f, 3.2f}, {13.8f, 3.2f}, {13.8f, 5.8f}, {10, 10}, {6.2f, 5.8f}});
            outline(pen, {{10, 10}, {13.8f, 14.2f}, {13.8f, 16.8f}, {6.2f, 16.8f}, {6.2f, 14.2f}});
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
