/*
 * Draws chart, money and commerce icons as strokes, rings and dots on a pen supplied by the
 * caller. One switch turns the icon number into a KitIcon and runs that icon's drawing calls, some
 * straight on the pen and some through shared helpers such as path, lines and outline. Shapes are
 * laid out around the centre (10, 10) with larger y lower down, and angles grow from +x towards
 * +y. Nothing is kept between calls, so parts join up only because neighbouring calls repeat the
 * same coordinates.
 */
#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

// The result says whether n matched a case: a match draws and gives true, while any other number
// reaches default, leaves the pen untouched and gives false.
bool charts(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Pulse:
            path(pen, {{2.5f, 10}, {6, 10}, {8, 4.5f}, {12, 15.5f}, {14, 10}, {17.5f, 10}});
            return true;
        case KitIcon::TrendingUp:
            path(pen, {{2.8f, 14.5f}, {8, 9.3f}, {11, 12.3f}, {17, 6.3f}});
            path(pen, {{12.8f, 6.3f}, {17, 6.3f}, {17, 10.5f}});
            return true;
        case KitIcon::TrendingDown:
            // Vertical mirror of TrendingUp, with y replaced by 20 - y: 14.5 becomes 5.5 and 6.3
            // becomes 13.7. Change both together to keep them a pair.
            path(pen, {{2.8f, 5.5f}, {8, 10.7f}, {11, 7.7f}, {17, 13.7f}});
            path(pen, {{12.8f, 13.7f}, {17, 13.7f}, {17, 9.5f}});
            return true;
        case KitIcon::BarChart:
            lines(pen, {{5, 15.5f, 5, 10}, {10, 15.5f, 10, 4}, {15, 15.5f, 15, 7.5f}}, 1.8f);
            pen.line(2.8f, 17, 17.2f, 17, kLine);
            return true;
        case KitIcon::LineChart:
            path(pen, {{3, 3}, {3, 17}, {17, 17}}, 1.2f);
            path(pen, {{6, 13}, {9.5f, 8.5f}, {12.5f, 11}, {16.5f, 5.5f}});
            return true;
        case KitIcon::PieChart:
            badge(pen);
            lines(pen, {{10, 10, 10, 2.8f}, {10, 10, 16.2f, 13.6f}});
            return true;
        case KitIcon::Gauge:
            // The end angle is written past 2π so that the sweep runs from π - 0.5 over the top to
            // the right side. It covers π + 1 radians, and both ends sit at about y 15.4, below
            // the needle's pivot at y 12.
            pen.circle(16, 10, 12, 7, kPi - 0.5f, 2.0f * kPi + 0.5f);
            pen.line(10, 12, 13.5f, 7.5f, kLine);
            pen.dot(10, 12, 1.2f);
            return true;
        case KitIcon::Percent:
            pen.line(15, 5, 5, 15, kLine);
            pen.ring(6, 6, 1.9f);
            pen.ring(14, 14, 1.9f);
            return true;
        case KitIcon::Dollar:
            pen.line(10, 2.8f, 10, 17.2f, kLine);
            path(pen,
                 {{14.2f, 5.6f},
                  {7.5f, 5.6f},
                  {5.8f, 7.6f},
                  {7.5f, 9.9f},
                  {12.5f, 10.1f},
                  {14.2f, 12.3f},
                  {12.5f, 14.4f},
                  {5.8f, 14.4f}},
                 1.6f);
            return true;
        case KitIcon::Coins:
            pen.ellipse(14, 8, 5.4f, 5, 2.3f);
            lines(pen, {{3, 5.4f, 3, 13.4f}, {13, 5.4f, 13, 13.4f}});
            pen.arc(10, 8, 9.4f, 5, 2.3f, 0, kPi);
            pen.arc(10, 8, 13.4f, 5, 2.3f, 0, kPi);
            pen.circle(10, 13, 12.5f, 4, -kPi / 2.0f, kPi / 2.0f);
            return true;
        case KitIcon::CreditCard:
            pen.round_rect(2.8f, 4.5f, 17.2f, 15.5f, 1.6f);
            pen.line(2.8f, 8.3f, 17.2f, 8.3f, 1.8f);
            pen.line(5.5f, 12.5f, 8.5f, 12.5f, kLine);
            return true;
        case KitIcon::Receipt:
            outline(pen, {{4.5f, 3},
                          {15.5f, 3},
                          {15.5f, 17},
                          {13.3f, 15.7f},
                          {11.1f, 17},
                          {8.9f, 15.7f},
                          {6.7f, 17},
                          {4.5f, 15.7f}});
            lines(pen, {{7.3f, 6.8f, 12.7f, 6.8f}, {7.3f, 9.6f, 12.7f, 9.6f}, {7.3f, 12.4f, 10.5f, 12.4f}});
            return true;
        case KitIcon::Wallet:
            pen.round_rect(2.8f, 5.5f, 17.2f, 16.5f, 1.6f);
            path(pen, {{4.5f, 5.5f}, {13.5f, 3.2f}, {14.2f, 5.5f}});
            pen.round_rect(12.5f, 9, 17.2f, 13, 1);
            pen.dot(14.5f, 11, 0.75f);
            return true;
        case KitIcon::Calculator:
            pen.round_rect(4, 2.8f, 16, 17.2f, 1.6f);
            pen.round_rect(6.5f, 5, 13.5f, 8.5f, 0.6f);
            dots(pen, {{7.3f, 11.2f}, {10, 11.2f}, {12.7f, 11.2f}, {7.3f, 14.3f}, {10, 14.3f}, {12.7f, 14.3f}}, 0.8f);
            return true;
        case KitIcon::BalanceScale:
            lines(pen, {{10, 3.5f, 10, 16.5f}, {6, 16.5f, 14, 16.5f}, {4, 5.5f, 16, 5.5f}});
            lines(pen, {{4, 5.5f, 2.4f, 11}, {4, 5.5f, 5.6f, 11}, {16, 5.5f, 14.4f, 11}, {16, 5.5f, 17.6f, 11}}, 1.0f);
            // Each pan is the lower half of a circle of radius 1.6, whose ends meet the strings at
            // y 11: 4 - 1.6 = 2.4 and 4 + 1.6 = 5.6.
            pen.circle(8, 4, 11, 1.6f, 0, kPi);
            pen.circle(8, 16, 11, 1.6f, 0, kPi);
            return true;
        case KitIcon::Briefcase:
            pen.round_rect(2.8f, 6, 17.2f, 16.5f, 1.6f);
            path(pen, {{7.5f, 6}, {7.5f, 3.5f}, {12.5f, 3.5f}, {12.5f, 6}});
            pen.line(2.8f, 10.5f, 17.2f, 10.5f, kLine);
            return true;
        case KitIcon::Package:
            outline(pen, {{10, 2.8f}, {16.8f, 6.3f}, {16.8f, 13.7f}, {10, 17.2f}, {3.2f, 13.7f}, {3.2f, 6.3f}});
            path(pen, {{3.2f, 6.3f}, {10, 9.8f}, {16.8f, 6.3f}});
            // The second segment joins the midpoints of two parallel top edges: (3.2, 6.3) to (10,
            // 2.8) gives (6.6, 4.55), and (10, 9.8) to (16.8, 6.3) gives (13.4, 8.05).
            lines(pen, {{10, 9.8f, 10, 17.2f}, {6.6f, 4.55f, 13.4f, 8.05f}});
            return true;
        case KitIcon::ShoppingBag:
            outline(pen, {{4, 6}, {16, 6}, {16.8f, 17}, {3.2f, 17}}, 1.2f);
            pen.circle(8, 10, 9, 2.8f, 0, kPi);
            pen.circle(8, 10, 6, 2.8f, kPi, 2.0f * kPi);
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
