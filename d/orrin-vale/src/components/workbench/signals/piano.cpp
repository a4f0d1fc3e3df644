/*
 * Lays out a piano keyboard from a list of notes and finds which key lies under a point. White
 * keys share the width equally, black keys straddle the borders between them, and the hit test
 * reads the same rectangles that the layout produced.
 */
#include "orrin/vale/workbench/signals/piano.hpp"

#include <cmath>

namespace orrin::vale::workbench {

PianoKeyLayout piano_key_layout(const std::array<std::uint8_t, kPianoKeys>& notes, float available_width,
                                float available_height) noexcept {
    std::size_t whites = 0;
    for (std::uint8_t note : notes) whites += is_black_note(note) ? 0 : 1;
    // At least one column, so the division below is defined when no white key is present.
    const float columns = static_cast<float>(whites == 0 ? 1 : whites);

    PianoKeyLayout layout;
    layout.total_width = kMinWhiteKeyWidth * columns;
    // An infinite or NaN width falls back to the minimum, as does one too narrow for the keys.
    if (std::isfinite(available_width) && available_width > layout.total_width) layout.total_width = available_width;
    layout.white_width = layout.total_width / columns;
    layout.black_width = kBlackKeyRatio * layout.white_width;
    layout.height = std::isfinite(available_height) && available_height > kMinKeyboardHeight ? available_height
                                                                                             : kMinKeyboardHeight;
    layout.black_height = kBlackKeyRatio * layout.height;
    // With no white key the result has sizes but count stays 0, even if black notes were given.
    if (whites == 0) return layout;

    float placed = 0.0f;
    for (std::uint8_t note : notes) {
        PianoKeyRect& key = layout.keys[layout.count++];
        key.note = note;
        if (is_black_note(note)) {
            // With white_width 20, a black key after one white key is centred on x = 20, where the
            // next white key starts.
            const float left = placed * layout.white_width;
            key.x = left - layout.black_width / 2.0f;
            key.width = layout.black_width;
            key.height = layout.black_height;
            key.black = true;
        } else {
            key.x = placed * layout.white_width;
            key.width = layout.white_width;
            key.height = layout.height;
            placed += 1.0f;
        }
    }
    return layout;
}

namespace {

// Both side edges count as inside, so on a shared border the key listed first wins. The caller has
// already refused negative y.
bool key_contains(const PianoKeyRect& key, float x, float y) noexcept {
    return key.x <= x && x <= key.x + key.width && y <= key.height;
}

}  // namespace

std::optional<std::uint8_t> piano_key_at(const PianoKeyLayout& layout, float x, float y) noexcept {
    // A negative zero compares equal to 0, so it passes as the top or left edge.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0f || y < 0.0f) return std::nullopt;
    if (x > layout.total_width || y > layout.height) return std::nullopt;
    if (y <= layout.black_height) {
        // Black keys are tried first because they overlap the white ones.
        for (std::uint8_t i = 0; i < layout.count; ++i) {
            const PianoKeyRect& key = layout.keys[i];
            if (key.black && key_contains(key, x, y)) return key.note;
        }
    }
    for (std::uint8_t i = 0; i < layout.count; ++i) {
        const PianoKeyRect& key = layout.keys[i];
        if (!key.black && key_contains(key, x, y)) return key.note;
    }
    return std::nullopt;
}

}  // namespace orrin::vale::workbench
