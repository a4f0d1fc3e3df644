/*
 * Draws computing icons: hardware, code symbols, networking and version control. The switch picks
 * the drawing calls for one icon, and two local helpers hold the parts that pairs of icons have in
 * common, the wireless arcs and the two rings of a branch graph. Connecting lines are made to stop
 * on the rim of a ring or the edge of a box, so a radius, a centre and the line ends that touch it
 * have to change together. No state outlives a call, apart from what was drawn on the pen.
 */
#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

namespace {

// Three arcs share the centre (10, 15.5), where the dot is drawn too. They open 0.75 radians to
// either side of -π/2, which is straight up, so the largest one peaks at 15.5 - 11 = y 4.5 and
// spans about x 2.5 to 17.5.
void wifi_arcs(IconPen& pen) {
    for (const float r : {11.0f, 7.5f, 4.0f}) {
        pen.circle(12, 10, 15.5f, r, -kPi / 2.0f - 0.75f, -kPi / 2.0f + 0.75f);
    }
    pen.dot(10, 15.5f, 1.1f);
}

// The line runs from rim to rim, 4.8 + 1.9 = 6.7 down to 15.2 - 1.9 = 13.3, which keeps the rings
// open inside. GitBranch and GitMerge start or end their curves on these same rim points.
void branch_rings(IconPen& pen) {
    pen.ring(6, 4.8f, 1.9f);
    pen.ring(6, 15.2f, 1.9f);
    pen.line(6, 6.7f, 6, 13.3f, kLine);
}

}  // namespace

bool development(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::CommandSymbol:
            lines(pen, {{7.5f, 5.5f, 7.5f, 14.5f},
                        {12.5f, 5.5f, 12.5f, 14.5f},
                        {5.5f, 7.5f, 14.5f, 7.5f},
                        {5.5f, 12.5f, 14.5f, 12.5f}});
            // Each corner loop is a three-quarter turn that leaves out the quarter facing the
            // middle. The sign of the sweep decides which quarter that is: here 0 to -1.5π starts
            // at (7.5, 5.5), passes over the top and the left, and ends at (5.5, 7.5), both of
            // them ends of the straight lines. Sweeping to +π/2 would reach the same end point
            // through the missing quarter instead.
            pen.circle(10, 5.5f, 5.5f, 2, 0, -1.5f * kPi);
            pen.circle(10, 14.5f, 5.5f, 2, kPi, 2.5f * kPi);
            pen.circle(10, 5.5f, 14.5f, 2, 0, 1.5f * kPi);
            pen.circle(10, 14.5f, 14.5f, 2, kPi, -kPi / 2.0f);
            return true;
        case KitIcon::Terminal:
            pen.round_rect(2.8f, 3.5f, 17.2f, 16.5f, 1.6f);
            path(pen, {{6, 7.5f}, {8.8f, 10}, {6, 12.5f}});
            pen.line(10.5f, 12.5f, 14, 12.5f, kLine);
            return true;
        case KitIcon::Code:
            path(pen, {{7, 5.5f}, {2.8f, 10}, {7, 14.5f}});
            path(pen, {{13, 5.5f}, {17.2f, 10}, {13, 14.5f}});
            return true;
        case KitIcon::Braces:
            path(pen,
                 {{8, 3.5f},
                  {6.5f, 3.5f},
                  {5.8f, 4.2f},
                  {5.8f, 8.8f},
                  {4, 10},
                  {5.8f, 11.2f},
                  {5.8f, 15.8f},
                  {6.5f, 16.5f},
                  {8, 16.5f}},
                 0.6f);
            // Mirror image of the left brace, with x replaced by 20 - x, so 5.8 becomes 14.2 and
            // the point at x 4 becomes 16.
            path(pen,
                 {{12, 3.5f},
                  {13.5f, 3.5f},
                  {14.2f, 4.2f},
                  {14.2f, 8.8f},
                  {16, 10},
                  {14.2f, 11.2f},
                  {14.2f, 15.8f},
                  {13.5f, 16.5f},
                  {12, 16.5f}},
                 0.6f);
            return true;
        case KitIcon::Brackets:
            path(pen, {{7.5f, 3.5f}, {4.5f, 3.5f}, {4.5f, 16.5f}, {7.5f, 16.5f}});
            path(pen, {{12.5f, 3.5f}, {15.5f, 3.5f}, {15.5f, 16.5f}, {12.5f, 16.5f}});
            return true;
        case KitIcon::Beetle:
            pen.ellipse(16, 10, 11.5f, 4.2f, 5.2f);
            pen.line(10, 7, 10, 16.5f, kLine);
            // The head is an upper half circle centred on the top of the body ellipse, 11.5 - 5.2
            // = 6.3.
            pen.circle(8, 10, 6.3f, 2.4f, kPi, 2.0f * kPi);
            lines(pen, {{5.9f, 9, 3, 8},
                        {5.8f, 12, 3, 12},
                        {5.9f, 15, 3.2f, 16.5f},
                        {14.1f, 9, 17, 8},
                        {14.2f, 12, 17, 12},
                        {14.1f, 15, 16.8f, 16.5f}});
            return true;
        case KitIcon::Cpu:
            pen.round_rect(5, 5, 15, 15, kFrame);
            pen.round_rect(8, 8, 12, 12, 0.6f);
            lines(pen, {{8, 2.8f, 8, 5},
                        {12, 2.8f, 12, 5},
                        {8, 15, 8, 17.2f},
                        {12, 15, 12, 17.2f},
                        {2.8f, 8, 5, 8},
                        {2.8f, 12, 5, 12},
                        {15, 8, 17.2f, 8},
                        {15, 12, 17.2f, 12}});
            return true;
        case KitIcon::Memory:
            pen.round_rect(2.8f, 6, 17.2f, 13.5f, 1.2f);
            pen.round_rect(5.2f, 8.2f, 8.5f, 11.3f, 0.4f);
            pen.round_rect(11.5f, 8.2f, 14.8f, 11.3f, 0.4f);
            lines(pen, {{5, 13.5f, 5, 16}, {8.3f, 13.5f, 8.3f, 16}, {11.7f, 13.5f, 11.7f, 16}, {15, 13.5f, 15, 16}});
            return true;
        case KitIcon::HardDrive:
            pen.round_rect(2.8f, 11, 17.2f, 16.5f, kFrame);
            path(pen, {{2.8f, 11}, {5.5f, 4.5f}, {14.5f, 4.5f}, {17.2f, 11}}, 1.2f);
            pen.dot(13.6f, 13.75f, 0.9f);
            pen.line(5.5f, 13.75f, 9, 13.75f, kLine);
            return true;
        case KitIcon::Database:
            pen.ellipse(16, 10, 5, 6.5f, 2.2f);
            // The sides stand at 10 ± 6.5, the half width of the ellipse, so they run into the
            // ends of the lid and of the bottom arc. The arcs below the lid take only 0 to π, the
            // front half of each ring.
            lines(pen, {{3.5f, 5, 3.5f, 15}, {16.5f, 5, 16.5f, 15}});
            pen.arc(10, 10, 10, 6.5f, 2.2f, 0, kPi);
            pen.arc(10, 10, 15, 6.5f, 2.2f, 0, kPi);
            return true;
        case KitIcon::Server:
            pen.round_rect(3, 3, 17, 9.2f, kFrame);
            pen.round_rect(3, 10.8f, 17, 17, kFrame);
            // The row heights are the midlines of the two boxes: (3 + 9.2) / 2 = 6.1 and (10.8 +
            // 17) / 2 = 13.9.
            dots(pen, {{6, 6.1f}, {6, 13.9f}}, 0.8f);
            lines(pen, {{9.5f, 6.1f, 14, 6.1f}, {9.5f, 13.9f, 14, 13.9f}});
            return true;
        case KitIcon::Usb:
            pen.line(10, 5, 10, 15, kLine);
            fill(pen, {{10, 2.5f}, {11.8f, 5.2f}, {8.2f, 5.2f}}, 0.2f);
            pen.dot(10, 15.8f, 1.4f);
            path(pen, {{10, 12}, {6, 9.5f}, {6, 7.8f}});
            pen.ring(6, 6.6f, 1.1f);
            path(pen, {{10, 10.5f}, {14, 8}, {14, 6.5f}});
            pen.fill_round_rect(13, 4.5f, 15, 6.5f, 0);
            return true;
        case KitIcon::Plug:
            lines(pen, {{7.5f, 3, 7.5f, 6.5f}, {12.5f, 3, 12.5f, 6.5f}, {10, 13.5f, 10, 17}});
            outline(pen, {{5, 6.5f}, {15, 6.5f}, {15, 10}, {12.5f, 13.5f}, {7.5f, 13.5f}, {5, 10}}, 1.2f);
            return true;
        case KitIcon::CableRoute:
            pen.ring(5, 5, 1.8f);
            pen.ring(15, 15, 1.8f);
            // The route leaves the first ring at 5 + 1.8 = 6.8 and reaches the second at 15 - 1.8
            // = 13.2.
            path(pen, {{5, 6.8f}, {5, 10}, {15, 10}, {15, 13.2f}}, 1.6f);
            return true;
        case KitIcon::Wifi: wifi_arcs(pen); return true;
        case KitIcon::WifiOff:
            wifi_arcs(pen);
            strike(pen);
            return true;
        case KitIcon::Broadcast:
            pen.dot(10, 10, 1.5f);
            pen.circle(8, 10, 10, 3.8f, -0.8f, 0.8f);
            // The same arc turned by π, so the waves open to the left as well as to the right.
            pen.circle(8, 10, 10, 3.8f, kPi - 0.8f, kPi + 0.8f);
            pen.circle(10, 10, 10, 6.8f, -0.8f, 0.8f);
            pen.circle(10, 10, 10, 6.8f, kPi - 0.8f, kPi + 0.8f);
            return true;
        case KitIcon::Hierarchy:
            pen.round_rect(7.5f, 2.8f, 12.5f, 6.8f, 1);
            pen.round_rect(2.8f, 13.2f, 7.8f, 17.2f, 1);
            pen.round_rect(12.2f, 13.2f, 17.2f, 17.2f, 1);
            path(pen, {{5.3f, 13.2f}, {5.3f, 10}, {14.7f, 10}, {14.7f, 13.2f}}, 1.2f);
            pen.line(10, 6.8f, 10, 10, kLine);
            return true;
        case KitIcon::GitBranch:
            branch_rings(pen);
            pen.ring(14, 6.2f, 1.9f);
            // The curve starts at the bottom of the side ring, 6.2 + 1.9 = 8.1, and ends on top of
            // the lower ring at (6, 13.3).
            pen.cubic(12, {14, 8.1f}, {14, 11.8f}, {7, 11}, {6, 13.3f});
            return true;
        case KitIcon::GitCommit:
            pen.ring(10, 10, 3.2f);
            lines(pen, {{2.8f, 10, 6.8f, 10}, {13.2f, 10, 17.2f, 10}});
            return true;
        case KitIcon::GitMerge:
            branch_rings(pen);
            pen.ring(14, 12, 1.9f);
            // Runs the other way round from GitBranch: it leaves the bottom of the upper ring at
            // (6, 6.7) and meets the left rim of the side ring, 14 - 1.9 = 12.1.
            pen.cubic(12, {6, 6.7f}, {6, 11}, {9, 12}, {12.1f, 12});
            return true;
        case KitIcon::Binary:
            pen.round_rect(3.5f, 3.5f, 7.5f, 9, 1.6f);
            // One call draws both ones, the upper right and the lower left, so that with the two
            // rounded boxes the icon reads 0 1 above 1 0.
            lines(pen, {{12, 3.5f, 12, 9}, {5.5f, 11, 5.5f, 16.5f}});
            pen.round_rect(11, 11, 15, 16.5f, 1.6f);
            return true;
        case KitIcon::QrCode:
            pen.round_rect(3, 3, 8.5f, 8.5f, 1);
            pen.round_rect(11.5f, 3, 17, 8.5f, 1);
            pen.round_rect(3, 11.5f, 8.5f, 17, 1);
            dots(pen, {{5.75f, 5.75f}, {14.25f, 5.75f}, {5.75f, 14.25f}}, 0.9f);
            dots(pen, {{12.5f, 12.5f}, {15.8f, 12.5f}, {14.2f, 14.2f}, {12.5f, 16}, {15.8f, 16}}, 0.8f);
            return true;
        case KitIcon::Webhook:
            pen.ring(6, 14, 2.2f);
            pen.ring(14, 14, 2.2f);
            pen.ring(10, 5.5f, 2.2f);
            // The slanted links end on the rims as well: (7.1, 12.1) is 1.1 across and 1.9 up from
            // the centre (6, 14), a distance of about 2.2, which is the ring radius.
            lines(pen, {{8.2f, 14, 11.8f, 14}, {7.1f, 12.1f, 8.9f, 7.4f}, {12.9f, 12.1f, 11.1f, 7.4f}});
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
