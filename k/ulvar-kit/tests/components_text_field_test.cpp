/*
 * Drives a text field through whole frames and reads the result from three places: its response,
 * the accessibility nodes and the painted shapes. The fixture owns the text and the settings, so a
 * test changes them between frames and runs again. Setting the focus needs the field's id, which
 * is known only after a first frame has run. Helpers find nodes by name and pick the border out of
 * the painted frame.
 */
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/kit/components/text_field.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::compact;
using testing::shapes_of;
using testing::WidgetFrames;

struct FieldFrames : WidgetFrames {
    std::string text = "hunter2";
    FieldState state{};
    bool secret = false;
    bool monospace = false;
    gui::Response last;

    const gui::FullOutput& run(std::vector<gui::Event> events = {}) {
        return frame(std::move(events), [&](gui::Ui& ui) {
            // The response is kept because tests need its id to set the focus and its rectangle to
            // check the reserved space.
            last = text_field(ui, {.state = state,
                                   .width = 200,
                                   .id_salt = 3,
                                   .text = text,
                                   .placeholder = "Token",
                                   .reveal_label = "Show token",
                                   .conceal_label = "Hide token",
                                   .secret = secret,
                                   .monospace = monospace});
        });
    }
};

// Returns the first node with that name, or null. The pointer goes into out's own list, so it is
// valid only while that output lives unchanged.
const gui::AccessNode* node(const gui::FullOutput& out, std::string_view name) {
    for (const auto& n : out.platform.accessibility) {
        if (n.name == name) return &n;
    }
    return nullptr;
}

// The frame's border stroke and its halo's colour, when there is a halo.
std::tuple<gui::Stroke, std::optional<gui::Color32>> frame_border(const gui::FullOutput& out) {
    for (const auto& s : out.shapes) {
        // The first grouped shape is taken as the field's frame, with the border painted last in
        // it. Its first rectangle is a halo only when its stroke is exactly 3 wide.
        if (const auto* l = std::get_if<gui::ShapeList>(&s.shape.kind)) {
            const auto& border = std::get<gui::RectShape>(l->back().kind);
            const auto& first = std::get<gui::RectShape>(l->front().kind);
            std::optional<gui::Color32> halo;
            if (first.stroke.width == 3.0f) halo = first.stroke.color;
            return {border.stroke, halo};
        }
    }
    ADD_FAILURE() << "no frame";
    return {};
}

TEST(KitTextField, EyeRevealsTheSecretAndTheChoiceLasts) {
    FieldFrames f;
    f.secret = true;
    const auto& hidden = f.run();
    ASSERT_NE(node(hidden, "Token"), nullptr);
    EXPECT_EQ(node(hidden, "Token")->role, gui::Role::PasswordInput);
    ASSERT_NE(node(hidden, "Show token"), nullptr);
    const gui::Pos2 eye{200 - 14, 12};
    f.run({Harness::move(eye), Harness::press(eye)});
    const auto& shown = f.run({Harness::release(eye)});
    ASSERT_NE(node(shown, "Hide token"), nullptr);
    EXPECT_EQ(node(shown, "Show token"), nullptr);
    // secret stays true on the caller's side, so the reveal must be remembered between frames;
    // several frames show that it does not fall back.
    for (int i = 0; i < 3; ++i) {
        const auto& later = f.run();
        ASSERT_NE(node(later, "Token"), nullptr);
        EXPECT_EQ(node(later, "Token")->role, gui::Role::TextInput);
        EXPECT_EQ(node(later, "Token")->value, "hunter2");
        EXPECT_NE(node(later, "Hide token"), nullptr);
    }
}

TEST(KitTextField, ReservesOnTheRightForSuffixCheckAndEye) {
    // clang-format off
    const struct { const char* what; FieldState state; bool secret; float right; } cases[] = {
        {"plain", FieldState::plain(), false, 190}, {"valid: check", FieldState::valid(), false, 180},
        {"secret", FieldState::plain(), true, 174}, {"secret never shows the check", FieldState::valid(), true, 174},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A fresh fixture keeps state from leaking between cases. The text area starts 10 in and
        // normally ends 10 short of 200; the check takes 10 more, and the eye leaves 26 on the
        // right.
        FieldFrames f;
        f.state = c.state;
        f.secret = c.secret;
        f.run();
        EXPECT_EQ(f.last.rect.min.x, 10.0f) << c.what;
        EXPECT_EQ(f.last.rect.max.x, c.right) << c.what;
    }
}

TEST(KitTextField, BorderByStateAndFocus) {
    for (const bool dark : {true, false}) {
        const Theme theme = compact(dark ? Theme::dark_palette() : Theme::light_palette(), true);
        const auto border_of = [&](FieldState state, bool focused) {
            FieldFrames f;
            f.theme = theme;
            f.state = state;
            f.run();
            // The first frame supplies the id, the next one runs with the focus set, and the last
            // one is measured.
            if (focused) f.focus = f.last.id;
            f.run();
            return frame_border(f.run());
        };
        const auto [plain, plain_halo] = border_of(FieldState::plain(), false);
        const auto [valid, valid_halo] = border_of(FieldState::valid(), false);
        EXPECT_EQ(plain, valid);
        EXPECT_EQ(plain.width, 1.0f);
        EXPECT_FALSE(plain_halo);
        EXPECT_FALSE(valid_halo);
        const auto [caution, caution_halo] = border_of(FieldState::caution("Check the name"), false);
        EXPECT_EQ(caution, (gui::Stroke{1.5f, theme.warning}));
        ASSERT_TRUE(caution_halo);
        EXPECT_EQ(caution_halo->a, 17);
        const auto [focused, focused_halo] = border_of(FieldState::caution("Check the name"), true);
        // The warning colour outranks the accent under focus, and focus shows in the stronger
        // halo: 38 instead of 17.
        EXPECT_EQ(focused, (gui::Stroke{1.5f, theme.warning}));
        ASSERT_TRUE(focused_halo);
        EXPECT_EQ(focused_halo->a, 38);
        const auto [plain_focused, _] = border_of(FieldState::plain(), true);
        EXPECT_EQ(plain_focused, (gui::Stroke{1.5f, theme.accent}));
    }
}

TEST(KitTextField, MessageRowOnlyWithAMessage) {
    // clang-format off
    const struct { FieldState state; bool row; } cases[] = {
        {FieldState::caution(""), false}, {FieldState::invalid(""), false},
        {FieldState::caution("Slow"), true}, {FieldState::invalid("Bad"), true}, {FieldState::plain(), false},
    };
    // clang-format on
    for (const auto& c : cases) {
        FieldFrames f;
        f.state = c.state;
        const auto& out = f.run();
        const gui::AccessNode* input = node(out, "Token");
        ASSERT_NE(input, nullptr);
        // The invalid flag follows the kind, not the message, so an empty message still marks the
        // field as invalid while no row is shown.
        EXPECT_EQ(input->invalid, c.state.kind == FieldState::Kind::Invalid);
        EXPECT_EQ(input->description, c.state.message);
        bool label = false;
        for (const auto& n : out.platform.accessibility) label |= n.role == gui::Role::Label;
        EXPECT_EQ(label, c.row) << c.state.message;
    }
}

TEST(KitTextField, MonospaceIsHalfAPointSmaller) {
    FieldFrames f;  // comfortable: 13 points, so 12.5
    f.text = "abcd";
    f.monospace = true;
    const auto texts = shapes_of<gui::TextShape>(f.run());
    ASSERT_EQ(texts.size(), 1u);
    const auto want = f.h.ctx().fonts().layout_no_wrap("abcd", {12.5f, gui::FontFamily::monospace()});
    EXPECT_EQ(texts[0].galley->width(), want->width());
}

TEST(KitTextField, TypedPastedAndComposedTextIsCleanedByTheInput) {
    FieldFrames f;
    f.text.clear();
    f.run();
    f.focus = f.last.id;
    f.run();
    f.run({Harness::text("a\tb")});
    // The literal is split because \x7fd would be read as one hex escape. The line break becomes a
    // single space and the 0x7f byte is dropped, so this paste adds " cd".
    f.run(
        {gui::event::Paste{"\r\nc\x7f"
                           "d"}});
    // 0xC3 must be followed by a continuation byte and 0x28 is not one, so the whole paste is
    // invalid UTF-8 and adds nothing.
    f.run({gui::event::Paste{"\xc3\x28"}});
    f.run({gui::event::Ime{gui::ImeKind::Preedit, "ni"}});
    // Preedit text stays out of the stored string; the commit then adds its own three bytes.
    EXPECT_EQ(f.text, "a b cd");
    f.run({gui::event::Ime{gui::ImeKind::Commit, "\xe4\xbd\xa0"}});
    EXPECT_EQ(f.text, "a b cd\xe4\xbd\xa0");
}

}  // namespace
}  // namespace orrin::ulvar::kit
