/*
 * Draws the icons for direction, layout handles and windows, picking one by number and turning it
 * into a few pen strokes. The number becomes a KitIcon, and its case places paths, lines, dots or
 * frames through the shared helpers or directly on the pen. Coordinates sit on a grid centred on
 * (10, 10) with y growing downward, and nearly all of them lie between 3 and 17. A case returns
 * true after drawing, while an unmatched number draws nothing and returns false.
 */
#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

bool navigation(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Home:
            // The roof is a separate open stroke so that its eaves overhang the walls, which start
            // at x 5 and 15 rather than 3 and 17.
            path(pen, {{3, 9.2f}, {10, 3}, {17, 9.2f}});
            // One stroke runs down the left wall, around the door opening and up the right wall.
            // The walls start at y 8 because the roof's line passes x 5 at about y 7.4, so the two
            // nearly meet.
            path(pen,
                 {{5, 8}, {5, 16.8f}, {8.6f, 16.8f}, {8.6f, 12}, {11.4f, 12}, {11.4f, 16.8f}, {15, 16.8f}, {15, 8}});
            return true;
        case KitIcon::Search:
            pen.ring(8.6f, 8.6f, 5.1f);
            // The handle starts where the ring ends: (12.3, 12.3) is about 5.2 from the ring's
            // centre, against a radius of 5.1.
            pen.line(12.3f, 12.3f, 17, 17, kLine);
            return true;
        case KitIcon::ChevronLeft: chevron_left(pen); return true;
        // Mirror image of chevron_left about x 10: its tip at 7.2 becomes 12.8. Changing one means
        // changing the other to keep the pair matched.
        case KitIcon::ChevronRight: path(pen, {{7.8f, 5}, {12.8f, 10}, {7.8f, 15}}); return true;
        case KitIcon::ChevronUp: path(pen, {{5, 12.2f}, {10, 7.2f}, {15, 12.2f}}); return true;
        case KitIcon::ChevronDown: path(pen, {{5, 7.8f}, {10, 12.8f}, {15, 7.8f}}); return true;
        case KitIcon::ChevronsLeft:
            // The two chevrons are the same shape 5 units apart, so the second tip falls at the x
            // where the first one's arms end.
            path(pen, {{10.2f, 5}, {5.2f, 10}, {10.2f, 15}});
            path(pen, {{15.2f, 5}, {10.2f, 10}, {15.2f, 15}});
            return true;
        case KitIcon::ChevronsRight:
            path(pen, {{4.8f, 5}, {9.8f, 10}, {4.8f, 15}});
            path(pen, {{9.8f, 5}, {14.8f, 10}, {9.8f, 15}});
            return true;
        case KitIcon::ChevronsUpDown:
            // The halves mirror each other about y 10, so 3.8 pairs with 16.2 and 7.6 with 12.4.
            path(pen, {{6, 7.6f}, {10, 3.8f}, {14, 7.6f}});
            path(pen, {{6, 12.4f}, {10, 16.2f}, {14, 12.4f}});
            return true;
        case KitIcon::ArrowLeft:
            // The shaft must end exactly on the middle point of the head, here (3.8, 10); moving
            // one without the other detaches the tip. The other straight arrows follow the same
            // rule.
            pen.line(16.5f, 10, 3.8f, 10, kLine);
            path(pen, {{8.6f, 5.2f}, {3.8f, 10}, {8.6f, 14.8f}});
            return true;
        case KitIcon::ArrowRight:
            pen.line(3.5f, 10, 16.2f, 10, kLine);
            path(pen, {{11.4f, 5.2f}, {16.2f, 10}, {11.4f, 14.8f}});
            return true;
        case KitIcon::ArrowUp:
            pen.line(10, 16.5f, 10, 3.8f, kLine);
            path(pen, {{5.2f, 8.6f}, {10, 3.8f}, {14.8f, 8.6f}});
            return true;
        case KitIcon::ArrowDown:
            pen.line(10, 3.5f, 10, 16.2f, kLine);
            path(pen, {{5.2f, 11.4f}, {10, 16.2f}, {14.8f, 11.4f}});
            return true;
        case KitIcon::ArrowUpRight:
            pen.line(5, 15, 15, 5, kLine);
            // For a diagonal arrow the head's arms run along the axes, and the shaft ends at their
            // shared corner.
            path(pen, {{7.5f, 5}, {15, 5}, {15, 12.5f}});
            return true;
        case KitIcon::ArrowDownLeft:
            pen.line(15, 5, 5, 15, kLine);
            path(pen, {{5, 7.5f}, {5, 15}, {12.5f, 15}});
            return true;
        case KitIcon::CornerDownRight:
            // The larger radius softens the bend of the shaft, while the head below keeps the
            // tighter default.
            path(pen, {{4.5f, 3.5f}, {4.5f, 12.5f}, {16, 12.5f}}, 1.6f);
            path(pen, {{12, 8.5f}, {16, 12.5f}, {12, 16.5f}});
            return true;
        case KitIcon::CornerUpLeft:
            path(pen, {{15.5f, 16.5f}, {15.5f, 7.5f}, {4, 7.5f}}, 1.6f);
            path(pen, {{8, 3.5f}, {4, 7.5f}, {8, 11.5f}});
            return true;
        case KitIcon::ExternalLink:
            // The box is left open at its top right corner, from (9.2, 4.6) round to (15.4, 10.8),
            // to make room for the arrow.
            path(pen, {{9.2f, 4.6f}, {3.6f, 4.6f}, {3.6f, 16.4f}, {15.4f, 16.4f}, {15.4f, 10.8f}}, 1.6f);
            path(pen, {{11.8f, 3.4f}, {16.6f, 3.4f}, {16.6f, 8.2f}});
            // The shaft stops 0.2 short of the head's corner at (16.6, 3.4) on both axes, because
            // that corner is rounded and a full-length line would poke past it.
            pen.line(9.6f, 10.4f, 16.4f, 3.6f, kLine);
            return true;
        case KitIcon::MoreHorizontal: dots(pen, {{5, 10}, {10, 10}, {15, 10}}, 1.25f); return true;
        case KitIcon::MoreVertical: dots(pen, {{10, 5}, {10, 10}, {10, 15}}, 1.25f); return true;
        case KitIcon::Move:
            lines(pen, {{10, 3, 10, 17}, {3, 10, 17, 10}});
            // Each head has its tip on an end of the cross, so the four tips and the two lines
            // have to move together.
            path(pen, {{7.8f, 5.2f}, {10, 3}, {12.2f, 5.2f}});
            path(pen, {{7.8f, 14.8f}, {10, 17}, {12.2f, 14.8f}});
            path(pen, {{5.2f, 7.8f}, {3, 10}, {5.2f, 12.2f}});
            path(pen, {{14.8f, 7.8f}, {17, 10}, {14.8f, 12.2f}});
            return true;
        case KitIcon::GripVertical:
            // Two columns 2.4 either side of the centre line. The dots are smaller than those of
            // the MoreVertical icon because six have to fit.
            dots(pen, {{7.6f, 5}, {7.6f, 10}, {7.6f, 15}, {12.4f, 5}, {12.4f, 10}, {12.4f, 15}}, 1.05f);
            return true;
        case KitIcon::GripHorizontal:
            dots(pen, {{5, 7.6f}, {10, 7.6f}, {15, 7.6f}, {5, 12.4f}, {10, 12.4f}, {15, 12.4f}}, 1.05f);
            return true;
        case KitIcon::Maximize:
            // Four elbows, clockwise from the top left, each with arms 4 units long and its corner
            // pointing outward.
            path(pen, {{3.5f, 7.5f}, {3.5f, 3.5f}, {7.5f, 3.5f}});
            path(pen, {{12.5f, 3.5f}, {16.5f, 3.5f}, {16.5f, 7.5f}});
            path(pen, {{16.5f, 12.5f}, {16.5f, 16.5f}, {12.5f, 16.5f}});
            path(pen, {{7.5f, 16.5f}, {3.5f, 16.5f}, {3.5f, 12.5f}});
            return true;
        case KitIcon::Minimize:
            // Same end points as Maximize; only the middle point of each elbow moves inward, from
            // (3.5, 3.5) to (7.5, 7.5) in this one.
            path(pen, {{3.5f, 7.5f}, {7.5f, 7.5f}, {7.5f, 3.5f}});
            path(pen, {{12.5f, 3.5f}, {12.5f, 7.5f}, {16.5f, 7.5f}});
            path(pen, {{16.5f, 12.5f}, {12.5f, 12.5f}, {12.5f, 16.5f}});
            path(pen, {{7.5f, 16.5f}, {7.5f, 12.5f}, {3.5f, 12.5f}});
            return true;
        case KitIcon::Fullscreen:
            pen.round_rect(3, 4, 17, 16, 1.6f);
            path(pen, {{6, 9.5f}, {6, 7}, {8.5f, 7}});
            path(pen, {{11.5f, 13}, {14, 13}, {14, 10.5f}});
            return true;
        case KitIcon::OverlappingSquares:
            pen.round_rect(3, 7, 13, 17, kFrame);
            // Nothing is filled, so the rear square would show through the front one. Only its
            // visible part is drawn, and both ends stop 0.6 clear of the front square's edges at y
            // 7 and x 13.
            path(pen, {{7, 6.4f}, {7, 3}, {17, 3}, {17, 13}, {13.6f, 13}}, kFrame);
            return true;
        case KitIcon::BracketArrowIn:
            path(pen, {{11, 3.5f}, {16, 3.5f}, {16, 16.5f}, {11, 16.5f}}, kFrame);
            pen.line(3.5f, 10, 11.5f, 10, kLine);
            path(pen, {{8.5f, 6.8f}, {11.7f, 10}, {8.5f, 13.2f}});
            return true;
        case KitIcon::BracketArrowOut:
            path(pen, {{9, 3.5f}, {4, 3.5f}, {4, 16.5f}, {9, 16.5f}}, kFrame);
            pen.line(8, 10, 16.5f, 10, kLine);
            path(pen, {{13.3f, 6.8f}, {16.5f, 10}, {13.3f, 13.2f}});
            return true;
        case KitIcon::Compass:
            badge(pen);
            // The needle is a thin rhombus symmetric about (10, 10), with its long axis running
            // from top right to bottom left.
            outline(pen, {{13.4f, 6.6f}, {11.3f, 11.3f}, {6.6f, 13.4f}, {8.7f, 8.7f}});
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
