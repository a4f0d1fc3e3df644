/*
 * Draws icons for editing actions: clipboard and history commands, tools, panels, sorting and text
 * alignment. Most cases are fixed lists of coordinates, while the alignment icons come from one
 * parameterised helper and two curved shapes are built as point lists before being outlined. Those
 * lists are locals of their case, so a call leaves nothing behind but the drawing.
 */
#include <vector>

#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

namespace {

// The back sheet is an open path that stops at (5, 13) and (13, 5), 2 units short of the front
// sheet's edges at 7, so the front one appears to cover it. CopyPlus centres its plus on (12, 12),
// the middle of the front sheet.
void copy(IconPen& pen) {
    pen.round_rect(7, 7, 17, 17, 1.6f);
    path(pen, {{5, 13}, {3, 13}, {3, 3}, {13, 3}, {13, 5}}, kFrame);
}

// Here align is the share of a row's spare width placed on its left: 0 for left, 0.5 for centre, 1
// for right. Values outside 0 to 1 would push the short rows past the x range 3.5 to 16.5.
void aligned_lines(IconPen& pen, float align) {
    const float lengths[] = {13, 8.5f, 13, 7.5f};
    for (int i = 0; i < 4; ++i) {
        const float y = 5 + 3.33f * static_cast<float>(i);
        // For the 8.5 long row the spare width is 4.5, so x0 is 3.5, 5.75 or 8 for the three
        // alignments. Full rows of 13 have none and stay at 3.5.
        const float x0 = 3.5f + (13 - lengths[i]) * align;
        pen.line(x0, y, x0 + lengths[i], y, kLine);
    }
}

void panel_frame(IconPen& pen) { pen.round_rect(3, 3.5f, 17, 16.5f, 1.6f); }

}  // namespace

bool editing(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Plus: lines(pen, {{10, 4, 10, 16}, {4, 10, 16, 10}}); return true;
        case KitIcon::Minus: pen.line(4, 10, 16, 10, kLine); return true;
        case KitIcon::Close: lines(pen, {{5, 5, 15, 15}, {15, 5, 5, 15}}); return true;
        case KitIcon::Undo:
            path(pen, {{7.5f, 4.5f}, {3.8f, 8.2f}, {7.5f, 11.9f}});
            pen.line(4, 8.2f, 12.3f, 8.2f, kLine);
            // A right-hand half turn joining the two straight strokes: 12.15 - 3.95 = 8.2 above
            // and 12.15 + 3.95 = 16.1 below.
            pen.circle(12, 12.3f, 12.15f, 3.95f, -kPi / 2.0f, kPi / 2.0f);
            pen.line(12.3f, 16.1f, 7, 16.1f, kLine);
            return true;
        case KitIcon::Redo:
            path(pen, {{12.5f, 4.5f}, {16.2f, 8.2f}, {12.5f, 11.9f}});
            pen.line(16, 8.2f, 7.7f, 8.2f, kLine);
            // The end is -1.5π rather than π/2, though both name the same point, because the sweep
            // must go backwards through -π to bulge to the left.
            pen.circle(12, 7.7f, 12.15f, 3.95f, -kPi / 2.0f, -1.5f * kPi);
            pen.line(7.7f, 16.1f, 13, 16.1f, kLine);
            return true;
        case KitIcon::Copy: copy(pen); return true;
        case KitIcon::CopyPlus:
            copy(pen);
            lines(pen, {{12, 9.8f, 12, 14.2f}, {9.8f, 12, 14.2f, 12}});
            return true;
        case KitIcon::Trash:
            pen.line(3.5f, 5.5f, 16.5f, 5.5f, kLine);
            path(pen, {{7.5f, 5.5f}, {7.5f, 3.4f}, {12.5f, 3.4f}, {12.5f, 5.5f}});
            path(pen, {{5.2f, 5.5f}, {6, 16.8f}, {14, 16.8f}, {14.8f, 5.5f}});
            lines(pen, {{8.5f, 8.5f, 8.8f, 14}, {11.5f, 8.5f, 11.2f, 14}});
            return true;
        case KitIcon::Pencil:
            outline(pen, {{13.5f, 3.5f}, {16.5f, 6.5f}, {7, 16}, {3.5f, 16.5f}, {4, 13}});
            // Both ends lie on the long edges of the pencil, where x + y is 17 on one side and 23
            // on the other.
            pen.line(11.5f, 5.5f, 14.5f, 8.5f, kLine);
            return true;
        case KitIcon::Scissors:
            pen.ring(6, 14, 2.3f);
            pen.ring(14, 14, 2.3f);
            lines(pen, {{7.6f, 12.3f, 14.5f, 3.5f}, {12.4f, 12.3f, 5.5f, 3.5f}});
            return true;
        case KitIcon::Eraser:
            outline(pen, {{11.5f, 3.5f}, {17, 9}, {10.5f, 15.5f}, {6.8f, 15.5f}, {3, 11.7f}});
            lines(pen, {{7.2f, 7.8f, 12.7f, 13.3f}, {9, 17, 17, 17}});
            return true;
        case KitIcon::MagicWand:
            lines(pen, {{3.5f, 16.5f, 12.5f, 7.5f}, {14.5f, 3, 14.5f, 6.5f}, {12.75f, 4.75f, 16.25f, 4.75f}});
            dots(pen, {{16.5f, 9.5f}, {9.5f, 3.5f}}, 0.8f);
            return true;
        case KitIcon::Dice:
            pen.round_rect(3, 3, 17, 17, 2.4f);
            dots(pen, {{6.8f, 6.8f}, {13.2f, 6.8f}, {10, 10}, {6.8f, 13.2f}, {13.2f, 13.2f}}, 1.05f);
            return true;
        case KitIcon::SplitDashed:
            // The dashes are four separate 2 unit segments, placed symmetrically about y 10.
            lines(pen, {{10, 2.5f, 10, 4.5f}, {10, 6.8f, 10, 8.8f}, {10, 11.2f, 10, 13.2f}, {10, 15.5f, 10, 17.5f}});
            path(pen, {{6.5f, 7}, {3.5f, 10}, {6.5f, 13}});
            path(pen, {{13.5f, 7}, {16.5f, 10}, {13.5f, 13}});
            return true;
        case KitIcon::MergeChevrons:
            path(pen, {{3.5f, 7}, {6.5f, 10}, {3.5f, 13}});
            path(pen, {{16.5f, 7}, {13.5f, 10}, {16.5f, 13}});
            pen.line(10, 3, 10, 17, kLine);
            return true;
        case KitIcon::PanelPlus:
            panel_frame(pen);
            lines(pen, {{10, 7, 10, 13}, {7, 10, 13, 10}});
            return true;
        case KitIcon::PanelMinus:
            panel_frame(pen);
            pen.line(7, 10, 13, 10, kLine);
            return true;
        case KitIcon::Filter:
            outline(pen, {{3, 4}, {17, 4}, {11.5f, 10.5f}, {11.5f, 16}, {8.5f, 14.5f}, {8.5f, 10.5f}});
            return true;
        case KitIcon::Sort:
            lines(pen, {{6.5f, 3.5f, 6.5f, 16}, {13.5f, 16.5f, 13.5f, 4}});
            path(pen, {{3.5f, 13}, {6.5f, 16.2f}, {9.5f, 13}});
            path(pen, {{10.5f, 7}, {13.5f, 3.8f}, {16.5f, 7}});
            return true;
        case KitIcon::RotateClockwise:
            // Leaves a gap of 0.8 radians at the right. The sweep ends near (16.1, 7.8), beside
            // the corner of the arrowhead.
            pen.circle(16, 10, 10, 6.5f, 0.45f, 2.0f * kPi - 0.35f);
            path(pen, {{16.5f, 3.5f}, {16.5f, 7.8f}, {12.2f, 7.8f}});
            return true;
        case KitIcon::AlignLeft: aligned_lines(pen, 0.0f); return true;
        case KitIcon::AlignCenter: aligned_lines(pen, 0.5f); return true;
        case KitIcon::AlignRight: aligned_lines(pen, 1.0f); return true;
        case KitIcon::Text:
            path(pen, {{4, 6.5f}, {4, 4.5f}, {16, 4.5f}, {16, 6.5f}});
            lines(pen, {{10, 4.5f, 10, 16}, {7.5f, 16, 12.5f, 16}});
            return true;
        // The braces give points its own scope; without them the jump to a later case label would
        // cross its initialisation, which C++ rejects.
        case KitIcon::Palette: {
            std::vector<P> points;
            arc_points(points, {10, 10}, 7.2f, 0.9f, 2.0f * kPi + 0.1f, 18);
            // The arc stops at the right, near (17.2, 10.7), and these two inner points cut a
            // notch before the outline closes back to the arc's start near (14.5, 15.6). Their
            // order matters: swapped, the edges would cross.
            points.push_back({13.8f, 12.2f});
            points.push_back({12.6f, 13.6f});
            pen.outline(points, kSmall);
            dots(pen, {{6.8f, 9}, {9.3f, 6}, {13, 6.8f}, {6.8f, 12.8f}}, 1.0f);
            return true;
        }
        case KitIcon::Droplet: {
            std::vector<P> points{{10, 2.8f}};
            // The tip goes in first, then the arc is appended from the right shoulder near (14.3,
            // 9.1), round the bottom, to the left shoulder at (5.7, 9.1). Closing the outline
            // draws the second side back to the tip.
            arc_points(points, {10, 12}, 5.2f, -0.6f, kPi + 0.6f, 16);
            pen.outline(points, kSmall);
            return true;
        }
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
