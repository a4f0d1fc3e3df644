/*
 * Drives the piano widget through a GUI test harness and checks velocities, layout, accessibility
 * nodes, pointer glides and the focus ring. KeysFixture draws one keyboard per frame and feeds it
 * the given input. The pointer hold and the event list live in the fixture, so a press in one
 * frame can be continued or released in a later one. Tests therefore read events as a running
 * history, while the last output describes just the newest frame.
 */
#include "orrin/vale/views/panels/sound/piano_keys.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using Events = std::vector<PianoKeyEvent>;

// The 61 keys 36..96 drawn at the window's top left in a given width.
struct KeysFixture {
    Harness h{{1000, 400}};
    float width = 1000.0f;
    // Passed to piano_keys on each frame and kept between them; a fresh hold per frame would lose
    // track of which key the pointer is holding.
    PianoPointerHold hold;
    Events events;
    PianoKeysOutput last;
    bool focus = false;
    // Points at the output returned by the harness, so it is null until frame() has run once.
    const gui::FullOutput* out = nullptr;

    const gui::FullOutput& frame(std::vector<gui::Event> input = {}) {
        out = &h.run_frame(std::move(input), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            if (focus) ctx.request_focus(gui::id_of("test-piano"));
            gui::Ui root(ctx, gui::id_of("root"), gui::LayerId::background(), {{0, 0}, {width, 400}});
            const auto down = [](std::uint8_t) { return false; };
            // Note 60 alone is reported as held, which is what makes the spoken name of C4 differ
            // from its neighbours in the accessibility test.
            const auto state = [](std::uint8_t note) { return note == 60 ? PianoKeyState::Held : PianoKeyState::Idle; };
            const auto paint = [](gui::Ui&, gui::Rect, std::uint8_t, bool) {};
            PianoKeysInput in{.id_salt = gui::id_of("test-piano"),
                              .is_key_down = down,
                              .key_state = state,
                              .paint_key = paint,
                              .texts = {"Keys", "Key", {"Idle", "Sounding", "Held", "Sustained"}}};
            // Fills the note array by index: i = 0 gives 36 and i = 60 gives 96, the top key.
            for (std::size_t i = 0; i < in.notes.size(); ++i) in.notes[i] = static_cast<std::uint8_t>(36 + i);
            last = piano_keys(root, in, hold);
            events.insert(events.end(), last.events.begin(), last.events.end());
        });
        return *out;
    }
};

TEST(PianoKeys, Velocities) {
    struct Case {
        std::optional<float> y;
        float velocity;
    };
    // With top 10 and height 96 the velocity is 0.35 + 0.65 * (y - 10) / 96, so y = 106 gives 1.
    // Without a position it is 0.72, and positions far outside are clamped to 0.05 or 1.
    for (const Case& c : {Case{10.0f, 0.35f}, Case{106.0f, 1.0f}, Case{std::nullopt, 0.72f}, Case{-500.0f, 0.05f},
                          Case{900.0f, 1.0f}}) {
        EXPECT_FLOAT_EQ(piano_velocity(c.y, 10.0f, 96.0f), c.velocity) << c.y.value_or(-1);
    }
}

TEST(PianoKeys, ANarrowAreaKeepsTwentyPointsPerWhiteKeyAndEveryKeyIsReported) {
    KeysFixture f;
    f.width = 300.0f;
    f.frame();
    f.frame();
    // Notes 36 to 96 hold five octaves of 7 white keys plus the top C, so 36 * 20 = 720 points,
    // wider than the 300 on offer.
    EXPECT_FLOAT_EQ(f.last.layout.total_width, 720.0f);
    EXPECT_FLOAT_EQ(f.last.response.rect.width(), 720.0f);
    const gui::Id semantics = gui::child_id(gui::id_of("test-piano"), "key-semantics");
    for (std::uint8_t note = 36; note <= 96; ++note) {
        const gui::AccessNode* node = gui::testing::access_node(*f.out, gui::child_id(semantics, piano_key_id(note)));
        ASSERT_NE(node, nullptr) << int{note};
        EXPECT_EQ(node->role, gui::Role::Button);
    }
    const auto name_of = [&](std::uint8_t note) {
        // Dereferences the node without a check, relying on the loop above having found one for
        // each note.
        return gui::testing::access_node(*f.out, gui::child_id(semantics, piano_key_id(note)))->name;
    };
    EXPECT_EQ(name_of(36), "Key C2 · Idle");
    EXPECT_EQ(name_of(60), "Key C4 · Held");
    EXPECT_EQ(name_of(61), "Key C#4 · Idle");
    EXPECT_EQ(name_of(96), "Key C7 · Idle");
    const gui::AccessNode* keyboard = gui::testing::access_node(*f.out, gui::id_of("test-piano"));
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->name, "Keys");
}

TEST(PianoKeys, ADragGlidesKeyByKeyAndLeavingOrEscapeReleases) {
    KeysFixture f;
    f.width = 720.0f;  // white keys 20 wide: C 0..20, D 20..40, E 40..60
    f.frame();
    f.frame({Harness::move({10, 90}), Harness::press({10, 90})});
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0].kind, PianoKeyEvent::Press);
    EXPECT_EQ(f.events[0].note, 36);
    // The press is at y = 90 on keys that start at 0 and are 96 high, about 0.959.
    EXPECT_NEAR(f.events[0].velocity, 0.35f + 0.65f * 90.0f / 96.0f, 1e-6f);
    f.frame({Harness::move({12, 90})});  // still on the held key
    f.frame({Harness::move({30, 90})});
    f.frame({Harness::move({50, 90})});
    // The move to x = 12 adds nothing. Each key change releases the old note before pressing the
    // new one, and y stays at 90, so the velocity stays the same.
    const Events glide{{PianoKeyEvent::Press, 36, f.events[0].velocity},
                       {PianoKeyEvent::Release, 36, 0.0f},
                       {PianoKeyEvent::Press, 38, f.events[0].velocity},
                       {PianoKeyEvent::Release, 38, 0.0f},
                       {PianoKeyEvent::Press, 40, f.events[0].velocity}};
    EXPECT_EQ(f.events, glide);
    f.frame({Harness::key(gui::Key::Escape)});
    ASSERT_EQ(f.events.size(), 6u);
    EXPECT_EQ(f.events[5], (PianoKeyEvent{PianoKeyEvent::Release, 40, 0.0f}));
    EXPECT_FALSE(f.hold.held);
    f.frame({Harness::move({70, 90})});  // Escape ended the capture: no new press
    EXPECT_EQ(f.events.size(), 6u);
}

// The focus ring: a 2-point outline 3 points outside the keyboard.
bool draws_focus_ring(const gui::FullOutput& out, gui::Rect keys) {
    const gui::Rect ring{{keys.min.x - 3, keys.min.y - 3}, {keys.max.x + 3, keys.max.y + 3}};
    for (const gui::ClippedShape& shape : out.shapes) {
        const auto* r = std::get_if<gui::RectShape>(&shape.shape.kind);
        // The rectangle is compared exactly, so a ring with another offset or stroke width does
        // not count.
        if (r != nullptr && r->rect == ring && r->stroke.width == 2.0f) return true;
    }
    return false;
}

TEST(PianoKeys, TheFocusRingIsDrawnOnlyWithKeyboardFocus) {
    KeysFixture f;
    f.frame();
    f.frame();
    EXPECT_FALSE(draws_focus_ring(*f.out, f.last.response.rect));
    f.focus = true;
    f.frame();
    f.frame();
    EXPECT_TRUE(f.last.response.has_focus);
    EXPECT_TRUE(draws_focus_ring(*f.out, f.last.response.rect));
}

TEST(PianoKeys, APointerLeavingTheKeyboardReleasesTheHeldKey) {
    KeysFixture f;
    f.width = 720.0f;
    f.frame();
    f.frame({Harness::move({10, 90}), Harness::press({10, 90})});
    // y = 300 is still inside the 400-point window but below the keys, so the release comes from
    // leaving the keyboard, with the button still down.
    f.frame({Harness::move({10, 300})});
    ASSERT_EQ(f.events.size(), 2u);
    EXPECT_EQ(f.events[1], (PianoKeyEvent{PianoKeyEvent::Release, 36, 0.0f}));
    EXPECT_FALSE(f.hold.held);
}

}  // namespace
}  // namespace orrin::vale::app
