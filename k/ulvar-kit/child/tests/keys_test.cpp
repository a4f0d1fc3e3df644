// Keysyms and modifier masks into the GUI's keys and modifiers.
#include <gtest/gtest.h>

#include "orrin/ulvar/kit/child/keys.hpp"

namespace child = orrin::ulvar::kit::child;
using orrin::ulvar::gui::Key;

TEST(KeysymMap, FixedKeysKeypadFormsAndCharacters) {
    // An empty key means that the keysym has no GUI key. A character of 0 means that it types
    // nothing, so the keysym alone must decide.
    struct Case {
        std::uint32_t keysym;
        char32_t character;
        std::optional<Key> key;
    };
    // Arrows and editing keys come in pairs, the main key and its keypad form. The function keys
    // run without a gap: 0xFFBE is F1 and 0xFFE0, 34 further on, is F35, so 0xFFE1 right after it
    // checks the upper end. Letters give the same key in either case, and é shows that a typed
    // character need not have a key.
    const Case cases[] = {
        {0xFF51, 0, Key::ArrowLeft},   {0xFF96, 0, Key::ArrowLeft},
        {0xFF52, 0, Key::ArrowUp},     {0xFF97, 0, Key::ArrowUp},
        {0xFF53, 0, Key::ArrowRight},  {0xFF98, 0, Key::ArrowRight},
        {0xFF54, 0, Key::ArrowDown},   {0xFF99, 0, Key::ArrowDown},
        {0xFF0D, U'\r', Key::Enter},   {0xFF8D, U'\r', Key::Enter},
        {0xFF1B, 0x1B, Key::Escape},   {0xFF09, U'\t', Key::Tab},
        {0xFE20, 0, Key::Tab},         {0xFF08, 8, Key::Backspace},
        {0xFF63, 0, Key::Insert},      {0xFF9E, 0, Key::Insert},
        {0xFFFF, 0x7F, Key::Delete},   {0xFF9F, 0, Key::Delete},
        {0xFF50, 0, Key::Home},        {0xFF95, 0, Key::Home},
        {0xFF57, 0, Key::End},         {0xFF9C, 0, Key::End},
        {0xFF55, 0, Key::PageUp},      {0xFF9A, 0, Key::PageUp},
        {0xFF56, 0, Key::PageDown},    {0xFF9B, 0, Key::PageDown},
        {0xFFBE, 0, Key::F1},          {0xFFC9, 0, Key::F12},
        {0xFFE0, 0, Key::F35},         {0x61, U'a', Key::A},
        {0x5A, U'Z', Key::Z},          {0x37, U'7', Key::Num7},
        {0x20, U' ', Key::Space},      {0x3F, U'?', Key::QuestionMark},
        {0x27, U'\'', Key::Quote},     {0xE9, U'é', std::nullopt},
        {0xFE51, 0, std::nullopt},     {0xFFE1, 0, std::nullopt},
        {0xFFE1 + 1, 0, std::nullopt},
    };
    // The keysym is printed in hex, so a failure can be found in the table as written there.
    for (const auto& c : cases) EXPECT_EQ(child::key_from_keysym(c.keysym, c.character), c.key) << std::hex << c.keysym;
}

TEST(KeysymMap, ModifierMask) {
    using M = orrin::ulvar::gui::Modifiers;
    EXPECT_EQ(child::modifiers_from_x(0), M::none());
    EXPECT_EQ(child::modifiers_from_x(child::kShiftMask), M::shift_key());
    EXPECT_EQ(child::modifiers_from_x(child::kControlMask), M::ctrl_key());
    EXPECT_EQ(child::modifiers_from_x(child::kMod1Mask), M::alt_key());
    // Lock, Mod4 and the group bits carry no GUI modifier.
    EXPECT_EQ(child::modifiers_from_x(2 | child::kMod4Mask | 0x6000), M::none());
    // With the three masks together, command follows Control while mac_cmd stays false.
    const M all = child::modifiers_from_x(child::kShiftMask | child::kControlMask | child::kMod1Mask);
    EXPECT_TRUE(all.shift && all.ctrl && all.command && all.alt && !all.mac_cmd);
}
