/*
 * Draws icons for people, messages, alerts and marks of favour, one per number, and reports false
 * for a number it has no case for. Simple shapes are literal coordinates given to the helpers.
 * Curved ones collect points in a local vector, through the arc and cubic helpers or a polar loop,
 * and hand them to the pen as one closed outline. Point order matters there, since the outline
 * joins neighbours and then the last point to the first.
 */
#include <cmath>
#include <vector>

#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

bool people(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Bell: bell(pen); return true;
        case KitIcon::BellOff:
            bell(pen);
            strike(pen);
            return true;
        case KitIcon::Tag:
            outline(pen, {{3, 3}, {10, 3}, {17, 10}, {10, 17}, {3, 10}}, 1.2f);
            pen.dot(6.8f, 6.8f, 1.1f);
            return true;
        case KitIcon::Hash:
            lines(pen,
                  {{8, 3.5f, 6.5f, 16.5f}, {13.5f, 3.5f, 12, 16.5f}, {4, 7.5f, 16.5f, 7.5f}, {3.5f, 12.5f, 16, 12.5f}});
            return true;
        case KitIcon::SparklePlus:
            // A four-pointed star around (9, 9), off centre to leave the lower right for the plus
            // sign.
            outline(pen, {{9, 3.2f},
                          {10.5f, 7.5f},
                          {14.8f, 9},
                          {10.5f, 10.5f},
                          {9, 14.8f},
                          {7.5f, 10.5f},
                          {3.2f, 9},
                          {7.5f, 7.5f}});
            lines(pen, {{15, 12.5f, 15, 17}, {12.75f, 14.75f, 17.25f, 14.75f}});
            return true;
        case KitIcon::Star: {
            std::vector<P> points;
            // Ten corners alternate between tips at radius 7.4 and notches at 3.2, which makes
            // five points.
            for (int k = 0; k < 10; ++k) {
                // Angles are in radians and y grows downward, so minus a quarter turn is straight
                // up. For k = 0 the point is (10, 3.2); each step adds 36 degrees.
                const float a = -kPi / 2.0f + static_cast<float>(k) * kPi / 5.0f;
                const float r = k % 2 == 0 ? 7.4f : 3.2f;
                // The centre sits at y 10.6 because a five-pointed star reaches less far down than
                // up: the outline spans about 3.2 to 16.6, close to even around 10.
                points.push_back({10 + r * std::cos(a), 10.6f + r * std::sin(a)});
            }
            pen.outline(points, kSmall);
            return true;
        }
        case KitIcon::Heart: {
            std::vector<P> points;
            arc_points(points, {6.9f, 7.6f}, 3.6f, 2.4f, 5.9f, 10);
            // These are the left lobe's angles mirrored and then moved up a full turn: pi - 5.9 +
            // 2 pi is about 3.52, and pi - 2.4 + 2 pi about 7.02.
            arc_points(points, {13.1f, 7.6f}, 3.6f, 3.52f, 7.02f, 10);
            // The straight sides come from the outline joining this bottom point to the end of the
            // right lobe and the start of the left one.
            points.push_back({10, 16.2f});
            pen.outline(points, kSmall);
            return true;
        }
        case KitIcon::User:
            pen.ring(10, 6.4f, 3.2f);
            // From pi to 2 pi is the upper half of the circle here, which gives the shoulders.
            pen.circle(14, 10, 16.8f, 6.2f, kPi, 2.0f * kPi);
            return true;
        case KitIcon::Users:
            pen.ring(7.5f, 6.8f, 2.9f);
            pen.circle(12, 7.5f, 16.8f, 5.2f, kPi, 2.0f * kPi);
            pen.ring(13.8f, 7.2f, 2.4f);
            // Only the right quarter of the second person's shoulders is drawn; the left one would
            // cross the shoulders in front.
            pen.circle(8, 13.8f, 16.8f, 4, -kPi / 2.0f, 0);
            return true;
        case KitIcon::UserPlus:
            pen.ring(8, 6.4f, 3.2f);
            pen.circle(14, 8, 16.8f, 5.6f, kPi, 2.0f * kPi);
            lines(pen, {{15.2f, 6, 15.2f, 11}, {12.7f, 8.5f, 17.7f, 8.5f}});
            return true;
        case KitIcon::Mail:
            pen.round_rect(2.8f, 4.5f, 17.2f, 15.5f, 1.6f);
            path(pen, {{3.2f, 5.5f}, {10, 10.8f}, {16.8f, 5.5f}});
            return true;
        case KitIcon::Send:
            outline(pen, {{17, 3}, {3, 8.6f}, {9, 11}, {11.4f, 17}});
            pen.line(9, 11, 17, 3, kLine);
            return true;
        case KitIcon::MessageSquare:
            outline(pen, {{3, 4}, {17, 4}, {17, 13.5f}, {8, 13.5f}, {4.5f, 16.8f}, {4.5f, 13.5f}, {3, 13.5f}}, kFrame);
            return true;
        case KitIcon::Flag:
            pen.line(4.5f, 3, 4.5f, 17.2f, kLine);
            outline(pen, {{4.5f, 3.8f}, {15.5f, 3.8f}, {13, 7.4f}, {15.5f, 11}, {4.5f, 11}});
            return true;
        case KitIcon::Award:
            pen.ring(10, 7.8f, 5);
            // The ribbon starts exactly on the ring: (7, 11.8) is 3 across and 4 down from its
            // centre, which is the radius of 5.
            path(pen, {{7, 11.8f}, {5.8f, 17.2f}, {10, 15}, {14.2f, 17.2f}, {13, 11.8f}});
            return true;
        case KitIcon::Flame: {
            std::vector<P> points;
            // Each curve stops one step before t = 1, because the next one starts at that point.
            // The last curve leaves out (10, 17.2), where the first began, so the 26 points hold
            // no duplicates.
            cubic_points(points, {10, 17.2f}, {15.6f, 17.2f}, {16, 9}, {10.5f, 2.8f}, 12, 0, 11);
            cubic_points(points, {10.5f, 2.8f}, {10, 7.5f}, {4, 8.5f}, {4.2f, 12.8f}, 8, 0, 7);
            cubic_points(points, {4.2f, 12.8f}, {4.4f, 15.8f}, {7, 17.2f}, {10, 17.2f}, 6, 0, 5);
            pen.outline(points, kSmall);
            return true;
        }
        case KitIcon::Lightbulb: {
            std::vector<P> points{{7.6f, 13.2f}};
            // The bulb runs from lower left over the top to lower right. The ends match left and
            // right because 2.4 is about pi - 0.74, and the neck points on either side turn the
            // closing edge into a flat base.
            arc_points(points, {10, 8}, 5.2f, 2.4f, 2.0f * kPi + 0.74f, 16);
            points.push_back({12.4f, 13.2f});
            pen.outline(points, kSmall);
            lines(pen, {{7.8f, 15, 12.2f, 15}, {8.6f, 17, 11.4f, 17}});
            return true;
        }
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
