/*
 * Draws icons for files, folders, transfer, the clipboard and links. Many cases begin with a
 * shared base shape, such as file, folder, tray or clipboard, and then add a small mark at
 * coordinates chosen to fall inside or just above it. The base helpers take no position, so moving
 * one shifts it under the marks of the icons that use it, and those marks have to be moved by
 * hand.
 */
#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

namespace {

void tray(IconPen& pen) { path(pen, {{3.5f, 12}, {3.5f, 16.5f}, {16.5f, 16.5f}, {16.5f, 12}}, 1.2f); }

// The board's outline is left open between x 7 and 13 at the top, exactly the width of the clip,
// so no board edge shows through it. ClipboardCheck draws its tick over the same board.
void clipboard(IconPen& pen) {
    path(pen, {{7, 4.5f}, {4.5f, 4.5f}, {4.5f, 17}, {15.5f, 17}, {15.5f, 4.5f}, {13, 4.5f}}, kFrame);
    pen.round_rect(7, 3, 13, 6.2f, 1.0f);
}

// Places two capsules on the diagonal x + y = 20, mirrored through the centre and both turned by
// -π/4 to lie along it. An offset of 2.6 puts them at (7.4, 12.6) and (12.6, 7.4). A larger offset
// moves them apart, while half_length sets how far each one reaches along the diagonal.
void link_ends(IconPen& pen, float half_length, float offset) {
    capsule(pen, {10 - offset, 10 + offset}, -kPi / 4.0f, half_length, 2.1f);
    capsule(pen, {10 + offset, 10 - offset}, -kPi / 4.0f, half_length, 2.1f);
}

}  // namespace

bool files(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::Folder: folder(pen); return true;
        case KitIcon::FolderOpen:
            path(pen, {{2.8f, 16.2f}, {2.8f, 4.2f}, {8, 4.2f}, {9.8f, 6.2f}, {15.2f, 6.2f}, {15.2f, 8.6f}}, 1.4f);
            // The front flap shares the corner (2.8, 16.2) with the back, whose path ends at
            // (15.2, 8.6) on the flap's top edge. Moving the flap's top means moving that end too.
            outline(pen, {{2.8f, 16.2f}, {5.2f, 8.6f}, {17.6f, 8.6f}, {14.8f, 16.2f}}, 1.2f);
            return true;
        case KitIcon::FolderPlus:
            folder(pen);
            lines(pen, {{10, 8.6f, 10, 13.8f}, {7.4f, 11.2f, 12.6f, 11.2f}});
            return true;
        case KitIcon::File: file(pen); return true;
        case KitIcon::FileText:
            file(pen);
            lines(pen, {{7, 9.5f, 13, 9.5f}, {7, 12.2f, 13, 12.2f}, {7, 14.9f, 11, 14.9f}});
            return true;
        case KitIcon::FilePlus:
            file(pen);
            lines(pen, {{10, 9.5f, 10, 15}, {7.25f, 12.25f, 12.75f, 12.25f}});
            return true;
        case KitIcon::FileCode:
            file(pen);
            path(pen, {{8.6f, 9.6f}, {6.8f, 11.8f}, {8.6f, 14}});
            path(pen, {{11.4f, 9.6f}, {13.2f, 11.8f}, {11.4f, 14}});
            return true;
        case KitIcon::FileAudio:
            file(pen);
            pen.dot(8.4f, 14.2f, 1.3f);
            lines(pen, {{9.6f, 14.2f, 9.6f, 9}, {9.6f, 9, 12.6f, 10}});
            return true;
        case KitIcon::FileImage:
            file(pen);
            pen.dot(8.3f, 9.8f, 1.1f);
            path(pen, {{6.5f, 15.5f}, {9.5f, 12.5f}, {11, 14}, {12.5f, 12.5f}, {13.5f, 13.5f}});
            return true;
        case KitIcon::FileArchive:
            file(pen);
            dots(pen, {{10, 5}, {10, 7.2f}, {10, 9.4f}}, 0.75f);
            pen.round_rect(8.3f, 11, 11.7f, 15.2f, 0.8f);
            return true;
        case KitIcon::FileCheck:
            file(pen);
            path(pen, {{7, 12.3f}, {9, 14.3f}, {13, 10.2f}});
            return true;
        case KitIcon::DownloadTray:
            tray(pen);
            pen.line(10, 3.5f, 10, 12.5f, kLine);
            // The arrow's tip lies slightly beyond the end of the shaft, 12.7 against 12.5, so the
            // shaft does not poke through the point.
            path(pen, {{6.2f, 8.9f}, {10, 12.7f}, {13.8f, 8.9f}});
            return true;
        case KitIcon::UploadTray:
            tray(pen);
            pen.line(10, 13, 10, 3.8f, kLine);
            path(pen, {{6.2f, 7.6f}, {10, 3.8f}, {13.8f, 7.6f}});
            return true;
        case KitIcon::FileArrowIn:
            file(pen);
            pen.line(6.8f, 12.5f, 12.5f, 12.5f, kLine);
            path(pen, {{10.2f, 10.2f}, {12.5f, 12.5f}, {10.2f, 14.8f}});
            return true;
        case KitIcon::FileArrowOut:
            file(pen);
            pen.line(10, 9, 10, 14.8f, kLine);
            path(pen, {{7.7f, 12.5f}, {10, 14.8f}, {12.3f, 12.5f}});
            return true;
        case KitIcon::Save:
            outline(pen, {{3.5f, 3.5f}, {13.5f, 3.5f}, {16.5f, 6.5f}, {16.5f, 16.5f}, {3.5f, 16.5f}}, kFrame);
            path(pen, {{6.5f, 3.5f}, {6.5f, 7.2f}, {12.5f, 7.2f}, {12.5f, 3.5f}});
            path(pen, {{6.3f, 16.5f}, {6.3f, 11.2f}, {13.7f, 11.2f}, {13.7f, 16.5f}});
            return true;
        case KitIcon::Archive:
            pen.round_rect(3, 3.5f, 17, 7.5f, 1.2f);
            path(pen, {{4.3f, 7.5f}, {4.3f, 16.5f}, {15.7f, 16.5f}, {15.7f, 7.5f}}, 1.2f);
            pen.line(8, 10.8f, 12, 10.8f, kLine);
            return true;
        case KitIcon::Inbox:
            outline(pen, {{3, 10.5f}, {5.8f, 4}, {14.2f, 4}, {17, 10.5f}, {17, 16}, {3, 16}}, 1.2f);
            // The tray's lip starts and ends on the two outline corners at y 10.5, with a dip in
            // between.
            path(pen, {{3, 10.5f}, {7, 10.5f}, {8.2f, 12.6f}, {11.8f, 12.6f}, {13, 10.5f}, {17, 10.5f}});
            return true;
        case KitIcon::Clipboard: clipboard(pen); return true;
        case KitIcon::ClipboardCheck:
            clipboard(pen);
            path(pen, {{7, 11.3f}, {9, 13.3f}, {13, 9.3f}});
            return true;
        case KitIcon::Paperclip:
            pen.line(6.5f, 5.8f, 6.5f, 13.5f, kLine);
            // Sweeping down from π to 0 passes through π/2, the lowest point, so this is the
            // bottom bend from (6.5, 13.5) to (13.5, 13.5). Going up from π to 2π would link the
            // same points over the top.
            pen.circle(10, 10, 13.5f, 3.5f, kPi, 0);
            pen.line(13.5f, 13.5f, 13.5f, 5.5f, kLine);
            // The top bend goes the other way, from 0 through -π/2 to -π. It takes the wire from x
            // 13.5 to 11.25 - 2.25 = 9, where the inner stroke begins.
            pen.circle(8, 11.25f, 5.5f, 2.25f, 0, -kPi);
            pen.line(9, 5.5f, 9, 13, kLine);
            return true;
        case KitIcon::Link:
            link_ends(pen, 3.3f, 2.6f);
            pen.line(8.3f, 11.7f, 11.7f, 8.3f, kLine);
            return true;
        case KitIcon::Unlink:
            // Shorter capsules set farther apart than in Link, and no bar between them, give the
            // broken look. The four ticks that follow are mirrored through (10, 10), in the two
            // corners the diagonal leaves empty.
            link_ends(pen, 2.6f, 3.4f);
            lines(pen, {{8.5f, 3.5f, 8.5f, 5.5f},
                        {3.5f, 8.5f, 5.5f, 8.5f},
                        {11.5f, 14.5f, 11.5f, 16.5f},
                        {14.5f, 11.5f, 16.5f, 11.5f}});
            return true;
        case KitIcon::Bookmark:
            outline(pen, {{5, 3.2f}, {15, 3.2f}, {15, 17}, {10, 13.4f}, {5, 17}}, 1.2f);
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
