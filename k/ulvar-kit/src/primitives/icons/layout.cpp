/*
 * Draws icons for window layouts, lists, tables and view controls. Many cases call frame and then
 * lay dividers or chevrons over it, with divider ends written out as x 3 to 17 or y 3.5 to 16.5.
 * Those numbers are tied to the rectangle that frame draws, so a change there has to be carried
 * into each of these cases.
 */
#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

bool layout(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Grid:
            // Four squares of side 5.7, with a gap of 11.3 - 8.7 = 2.6 between them in both
            // directions.
            pen.round_rect(3, 3, 8.7f, 8.7f, 1.2f);
            pen.round_rect(11.3f, 3, 17, 8.7f, 1.2f);
            pen.round_rect(3, 11.3f, 8.7f, 17, 1.2f);
            pen.round_rect(11.3f, 11.3f, 17, 17, 1.2f);
            return true;
        case KitIcon::PanelLeft:
            frame(pen);
            pen.line(8, 3.5f, 8, 16.5f, kLine);
            return true;
        case KitIcon::PanelRight:
            frame(pen);
            // Mirrors PanelLeft: the divider is 5 units in from the right, 17 - 12, as the other
            // is from the left, 8 - 3.
            pen.line(12, 3.5f, 12, 16.5f, kLine);
            return true;
        case KitIcon::PanelTop:
            frame(pen);
            pen.line(3, 8, 17, 8, kLine);
            return true;
        case KitIcon::PanelBottom:
            frame(pen);
            pen.line(3, 12, 17, 12, kLine);
            return true;
        case KitIcon::ColumnsChevrons:
            frame(pen);
            pen.line(10, 3.5f, 10, 16.5f, kLine);
            path(pen, {{7.3f, 8}, {5.5f, 10}, {7.3f, 12}});
            path(pen, {{12.7f, 8}, {14.5f, 10}, {12.7f, 12}});
            return true;
        case KitIcon::RowsChevrons:
            frame(pen);
            pen.line(3, 10, 17, 10, kLine);
            path(pen, {{8, 7.3f}, {10, 5.5f}, {12, 7.3f}});
            path(pen, {{8, 12.7f}, {10, 14.5f}, {12, 12.7f}});
            return true;
        case KitIcon::Columns:
            frame(pen);
            lines(pen, {{7.7f, 3.5f, 7.7f, 16.5f}, {12.3f, 3.5f, 12.3f, 16.5f}});
            return true;
        case KitIcon::Rows:
            frame(pen);
            lines(pen, {{3, 7.8f, 17, 7.8f}, {3, 12.2f, 17, 12.2f}});
            return true;
        case KitIcon::List:
            dots(pen, {{4, 5.5f}, {4, 10}, {4, 14.5f}}, 0.9f);
            lines(pen, {{7.5f, 5.5f, 16.5f, 5.5f}, {7.5f, 10, 16.5f, 10}, {7.5f, 14.5f, 16.5f, 14.5f}});
            return true;
        case KitIcon::ListTree:
            pen.line(4, 4.5f, 16, 4.5f, kLine);
            // The trunk drops from the header line and turns into the last branch. The middle
            // branch is added separately, and the rows start at x 11, 2 units clear of the branch
            // ends.
            path(pen, {{6, 4.5f}, {6, 14.5f}, {9, 14.5f}}, 1.2f);
            lines(pen, {{6, 9.5f, 9, 9.5f}, {11, 9.5f, 16.5f, 9.5f}, {11, 14.5f, 16.5f, 14.5f}});
            return true;
        case KitIcon::Kanban:
            pen.round_rect(3, 3, 17, 17, 1.6f);
            lines(pen, {{7, 6.5f, 7, 13.5f}, {10, 6.5f, 10, 10.5f}, {13, 6.5f, 13, 12}});
            return true;
        case KitIcon::Table:
            frame(pen);
            // The vertical divider begins at y 8 instead of at the top, which leaves the header
            // row undivided.
            lines(pen, {{3, 8, 17, 8}, {3, 12.3f, 17, 12.3f}, {8.5f, 8, 8.5f, 16.5f}});
            return true;
        case KitIcon::Layers:
            outline(pen, {{10, 3.5f}, {17, 7.2f}, {10, 10.9f}, {3, 7.2f}});
            // The lower sheets show only their front edges, as open paths. Each is 3.3 below the
            // one before: the front corner goes from 10.9 to 14.2 to 17.5.
            path(pen, {{3, 10.5f}, {10, 14.2f}, {17, 10.5f}});
            path(pen, {{3, 13.8f}, {10, 17.5f}, {17, 13.8f}});
            return true;
        case KitIcon::ZoomIn:
        case KitIcon::ZoomOut:
            pen.ring(8.6f, 8.6f, 5.1f);
            // The handle starts about 5.2 from the lens centre, just outside the ring's radius of
            // 5.1, so it does not enter the glass.
            pen.line(12.3f, 12.3f, 17, 17, kLine);
            pen.line(6.3f, 8.6f, 10.9f, 8.6f, kLine);
            // Both zoom icons share the lens, the handle and the horizontal bar, which alone makes
            // the minus. The test on n adds the upright that turns it into a plus.
            if (n == static_cast<unsigned>(KitIcon::ZoomIn)) {
                pen.line(8.6f, 6.3f, 8.6f, 10.9f, kLine);
            }
            return true;
        case KitIcon::Crosshair:
            pen.ring(10, 10, 6.2f);
            // The arms cross the ring, whose left edge is at 10 - 6.2 = 3.8, and stop 4 units from
            // the centre to leave room for the dot.
            lines(pen, {{10, 2.5f, 10, 6}, {10, 14, 10, 17.5f}, {2.5f, 10, 6, 10}, {14, 10, 17.5f, 10}});
            pen.dot(10, 10, 0.9f);
            return true;
        case KitIcon::Pin: pin(pen); return true;
        case KitIcon::PinOff:
            pin(pen);
            strike(pen);
            return true;
        case KitIcon::AppWindow:
            pen.round_rect(2.8f, 3.5f, 17.2f, 16.5f, 1.6f);
            pen.line(2.8f, 7.5f, 17.2f, 7.5f, kLine);
            dots(pen, {{5.3f, 5.5f}, {7.6f, 5.5f}}, 0.75f);
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
