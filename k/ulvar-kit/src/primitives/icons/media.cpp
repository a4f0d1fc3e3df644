/*
 * Draws icons for playback, mixing, sound, instruments, connectors and cameras. The switch selects
 * one icon, and its variants are made by adding to a common base: a mark inside the repeat arrows,
 * waves or a cross beside the speaker, a strike over the microphone. Left and right versions are
 * separate coordinate lists that mirror each other about x 10, so a change to one has to be copied
 * to the other by hand.
 */
#include "primitives/icons/ranges.hpp"

namespace orrin::ulvar::kit::icons {

namespace {

// The second arrow is the first turned half way round the centre: each point (x, y) becomes (20 -
// x, 20 - y), so (3.5, 9.5) turns into (16.5, 10.5). The space between them is where RepeatSingle
// puts its stroke.
void repeat_arrows(IconPen& pen) {
    path(pen, {{3.5f, 9.5f}, {3.5f, 6}, {16.5f, 6}}, kFrame);
    path(pen, {{13.8f, 3.3f}, {16.5f, 6}, {13.8f, 8.7f}});
    path(pen, {{16.5f, 10.5f}, {16.5f, 14}, {3.5f, 14}}, kFrame);
    path(pen, {{6.2f, 11.3f}, {3.5f, 14}, {6.2f, 16.7f}});
}

void microphone(IconPen& pen) {
    // The corner radius of 2.5 is half the 5 unit width, which makes both ends full half circles.
    pen.round_rect(7.5f, 2.8f, 12.5f, 12, 2.5f);
    pen.circle(10, 10, 9.5f, 4.8f, 0, kPi);
    // The stem starts at the lowest point of the cradle, 9.5 + 4.8 = 14.3.
    lines(pen, {{10, 14.3f, 10, 17}, {7, 17, 13, 17}});
}

}  // namespace

bool media(IconPen& pen, unsigned n) {
    switch (static_cast<KitIcon>(n)) {
        case KitIcon::SlidersVertical:
            lines(pen, {{5.5f, 3.5f, 5.5f, 16.5f}, {10, 3.5f, 10, 16.5f}, {14.5f, 3.5f, 14.5f, 16.5f}});
            // Each knob is a short bar centred on its track and reaching 1.7 to either side: 5.5 -
            // 1.7 = 3.8 and 5.5 + 1.7 = 7.2. Its y sets the position shown.
            lines(pen, {{3.8f, 12, 7.2f, 12}, {8.3f, 7, 11.7f, 7}, {12.8f, 13.5f, 16.2f, 13.5f}}, 1.8f);
            return true;
        case KitIcon::SlidersHorizontal:
            lines(pen, {{3.5f, 5.5f, 16.5f, 5.5f}, {3.5f, 10, 16.5f, 10}, {3.5f, 14.5f, 16.5f, 14.5f}});
            lines(pen, {{12, 3.8f, 12, 7.2f}, {7, 8.3f, 7, 11.7f}, {13.5f, 12.8f, 13.5f, 16.2f}}, 1.8f);
            return true;
        case KitIcon::Waveform:
            path(pen, {{2.5f, 10},
                       {4.5f, 10},
                       {6, 5},
                       {8, 15},
                       {10, 3.5f},
                       {12, 16.5f},
                       {14, 6.5f},
                       {15.5f, 10},
                       {17.5f, 10}});
            return true;
        case KitIcon::LevelBars:
            lines(pen,
                  {{4.5f, 16.5f, 4.5f, 12},
                   {8.2f, 16.5f, 8.2f, 8},
                   {11.8f, 16.5f, 11.8f, 4.5f},
                   {15.5f, 16.5f, 15.5f, 10}},
                  1.8f);
            return true;
        case KitIcon::Play: fill(pen, {{6, 3.9f}, {16.2f, 10}, {6, 16.1f}}, 1.15f); return true;
        case KitIcon::Pause:
            pen.fill_round_rect(5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
            pen.fill_round_rect(11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
            return true;
        case KitIcon::Stop: pen.fill_round_rect(5, 5, 15, 15, 2.2f); return true;
        case KitIcon::Record:
            pen.dot(10, 10, 4.6f);
            badge(pen);
            return true;
        case KitIcon::SkipBack:
            outline(pen, {{15, 4.5f}, {6.8f, 10}, {15, 15.5f}}, 1.0f);
            pen.line(5, 4.5f, 5, 15.5f, 1.8f);
            return true;
        case KitIcon::SkipForward:
            // SkipBack with x replaced by 20 - x: the tip at 6.8 becomes 13.2 and the bar at 5
            // becomes 15.
            outline(pen, {{5, 4.5f}, {13.2f, 10}, {5, 15.5f}}, 1.0f);
            pen.line(15, 4.5f, 15, 15.5f, 1.8f);
            return true;
        case KitIcon::Rewind:
            outline(pen, {{10, 5}, {3, 10}, {10, 15}}, 0.9f);
            // The tip of this triangle, (10, 10), touches the middle of the other one's back edge
            // at x 10.
            outline(pen, {{17, 5}, {10, 10}, {17, 15}}, 0.9f);
            return true;
        case KitIcon::FastForward:
            outline(pen, {{3, 5}, {10, 10}, {3, 15}}, 0.9f);
            outline(pen, {{10, 5}, {17, 10}, {10, 15}}, 0.9f);
            return true;
        case KitIcon::Repeat: repeat_arrows(pen); return true;
        case KitIcon::RepeatSingle:
            repeat_arrows(pen);
            pen.line(10, 8.4f, 10, 11.6f, kLine);
            return true;
        case KitIcon::Shuffle:
            path(pen, {{3, 6}, {6, 6}, {13, 14}, {16.5f, 14}}, 1.2f);
            path(pen, {{3, 14}, {6, 14}, {13, 6}, {16.5f, 6}}, 1.2f);
            path(pen, {{14.2f, 3.7f}, {16.5f, 6}, {14.2f, 8.3f}});
            path(pen, {{14.2f, 11.7f}, {16.5f, 14}, {14.2f, 16.3f}});
            return true;
        case KitIcon::MusicNote:
            dots(pen, {{6, 14.6f}, {14, 12.8f}}, 2.3f);
            // The stems stand at 8.2 and 16.2, a little inside the right rims of the note heads (6
            // + 2.3 = 8.3 and 14 + 2.3 = 16.3), so that no gap shows. The beam on the next line
            // joins their top ends.
            lines(pen, {{8.2f, 14.6f, 8.2f, 4.8f}, {16.2f, 12.8f, 16.2f, 3}});
            pen.line(8.2f, 4.8f, 16.2f, 3, 1.8f);
            return true;
        case KitIcon::Volume:
            speaker(pen);
            // The waves are arcs around (11.5, 10), opening 0.8 radians above and below the
            // horizontal. VolumeLow repeats only this inner one, so the two cases have to stay in
            // step.
            pen.circle(8, 11.5f, 10, 3, -0.8f, 0.8f);
            pen.circle(10, 11.5f, 10, 5.3f, -0.8f, 0.8f);
            return true;
        case KitIcon::VolumeLow:
            speaker(pen);
            pen.circle(8, 11.5f, 10, 3, -0.8f, 0.8f);
            return true;
        case KitIcon::VolumeMute:
            speaker(pen);
            lines(pen, {{13.2f, 8, 17.2f, 12}, {17.2f, 8, 13.2f, 12}});
            return true;
        case KitIcon::Microphone: microphone(pen); return true;
        case KitIcon::MicrophoneOff:
            microphone(pen);
            strike(pen);
            return true;
        case KitIcon::Headphones:
            // The band is the upper half of a circle whose ends, 10 ± 6.5 at y 11, land on the
            // outer top corners of the ear pieces.
            pen.circle(14, 10, 11, 6.5f, kPi, 2.0f * kPi);
            pen.round_rect(3.5f, 11, 6.5f, 16.5f, 1.2f);
            pen.round_rect(13.5f, 11, 16.5f, 16.5f, 1.2f);
            return true;
        case KitIcon::Speaker:
            pen.round_rect(4.5f, 2.8f, 15.5f, 17.2f, 1.8f);
            pen.ring(10, 12, 2.8f);
            pen.dot(10, 6.2f, 0.9f);
            return true;
        case KitIcon::PianoKeys:
            pen.round_rect(3, 4, 17, 16, kFrame);
            // Two joints split the 14 unit width into three equal keys, 3 + 14 / 3 = 7.67 and
            // 12.33. They begin at y 11 because the black keys, nearly centred on them, fill the
            // space above.
            lines(pen, {{7.67f, 11, 7.67f, 16}, {12.33f, 11, 12.33f, 16}});
            pen.fill_round_rect(6.5f, 4, 8.9f, 11, 0.6f);
            pen.fill_round_rect(11.1f, 4, 13.5f, 11, 0.6f);
            return true;
        case KitIcon::Metronome:
            outline(pen, {{7, 3.2f}, {13, 3.2f}, {16, 16.8f}, {4, 16.8f}}, 1.2f);
            // The arm pivots on the crossbar at (10, 13.5). The bar stops at 4.8 and 15.2, just
            // inside the slanted sides, which are near 4.7 and 15.3 at that height.
            lines(pen, {{10, 13.5f, 14, 5.5f}, {4.8f, 13.5f, 15.2f, 13.5f}});
            return true;
        case KitIcon::SquareArrowPlus:
            pen.round_rect(3, 3, 17, 17, 2.0f);
            lines(pen, {{10, 6.5f, 10, 13.5f}, {6.5f, 10, 13.5f, 10}});
            return true;
        case KitIcon::TuningFork:
            pen.line(7, 3, 7, 9.5f, kLine);
            // Sweeping from π down to 0 passes through the bottom, so this joins the two prongs
            // from below. Its lowest point, 9.5 + 3 = 12.5, is where the handle starts.
            pen.circle(8, 10, 9.5f, 3, kPi, 0);
            lines(pen, {{13, 9.5f, 13, 3}, {10, 12.5f, 10, 17}});
            return true;
        case KitIcon::DinConnector:
            badge(pen);
            dots(pen, {{10, 5.8f}, {6, 8.8f}, {14, 8.8f}, {6.8f, 13.3f}, {13.2f, 13.3f}}, 0.9f);
            pen.line(8.5f, 15.5f, 11.5f, 15.5f, kLine);
            return true;
        case KitIcon::PlugJack:
            pen.line(3, 10, 8, 10, kLine);
            pen.round_rect(8, 7, 13, 13, 1.0f);
            lines(pen, {{13, 8.5f, 16.5f, 8.5f}, {13, 11.5f, 16.5f, 11.5f}});
            return true;
        case KitIcon::Video:
            pen.round_rect(2.8f, 5, 13, 15, 1.6f);
            // The lens part shares the body's right edge at x 13 and is symmetric about y 10, the
            // body's middle height.
            outline(pen, {{13, 8.6f}, {17, 6.3f}, {17, 13.7f}, {13, 11.4f}});
            return true;
        case KitIcon::Camera:
            outline(pen, {{3, 6.5f}, {6.3f, 6.5f}, {7.8f, 4}, {12.2f, 4}, {13.7f, 6.5f}, {17, 6.5f}, {17, 16}, {3, 16}},
                    1.2f);
            pen.ring(10, 11, 3);
            return true;
        default: return false;
    }
}

}  // namespace orrin::ulvar::kit::icons
