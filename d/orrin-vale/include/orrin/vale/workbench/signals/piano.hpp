// The note picker's keyboard: where each of its 61 keys lies for an
// available size, and which key a point falls on. Computed anew each frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace orrin::vale::workbench {

inline constexpr std::size_t kPianoKeys = 61;
inline constexpr float kMinWhiteKeyWidth = 20.0f;
inline constexpr float kMinKeyboardHeight = 96.0f;
inline constexpr float kBlackKeyRatio = 0.62f;

struct PianoKeyRect {
    float x = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::uint8_t note = 0;
    bool black = false;
    friend bool operator==(const PianoKeyRect&, const PianoKeyRect&) = default;
};

struct PianoKeyLayout {
    std::array<PianoKeyRect, kPianoKeys> keys{};
    std::uint8_t count = 0;  // the first `count` keys are laid out
    float total_width = 0.0f;
    float height = 0.0f;
    float white_width = 0.0f;
    float black_width = 0.0f;
    float black_height = 0.0f;
};

// Black for pitch classes 1, 3, 6, 8 and 10.
constexpr bool is_black_note(std::uint8_t note) noexcept {
    switch (note % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}

// White keys at least 20 wide, stretched to a finite wider width; a height
// of at least 96; black keys 0.62 as wide and as high, centred on the edge
// between their white neighbours.
PianoKeyLayout piano_key_layout(const std::array<std::uint8_t, kPianoKeys>& notes, float available_width,
                                float available_height) noexcept;
// The note under a point relative to the keyboard's top left: black keys
// first, edges inclusive; none outside the keyboard.
std::optional<std::uint8_t> piano_key_at(const PianoKeyLayout& layout, float x, float y) noexcept;

}  // namespace orrin::vale::workbench
