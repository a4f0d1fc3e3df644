// The child window on a private Xvfb, embedded in a parent of the test:
// creation, presentation read back, sizes, pointer, focus, modality and
// destruction by another client.
#include <gtest/gtest.h>

#include <algorithm>

#include "child_fixture.hpp"

namespace child = orrin::ulvar::kit::child;
namespace gui = orrin::ulvar::gui;
using child::ChildWindow;
using child::testing::ChildWindowTest;
using child::testing::events_of;
using child::testing::poll_until;
using Kind = child::ChildWindowError::Kind;

namespace {

// Opaque pixels whose colour depends on the position, so that a shifted or swapped strip shows up
// when read back. The multiplication wraps at 32 bits, the shift leaves 24 bits of colour, and the
// top byte is set to 0xFF. Pixel (0, 0) is 0xFF000000; pixel (1, 0) is 7 * 2654435761, which wraps
// to 0x538453D7 and gives 0xFF538453.
std::vector<std::uint32_t> pattern(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint32_t> p(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            p[std::size_t{y} * width + x] = 0xFF000000u | (x * 7 + y * 13) * 2654435761u >> 8;
    return p;
}

}  // namespace

TEST_F(ChildWindowTest, EmbedsMappedWithItsXembedInfo) {
    auto w = ChildWindow::create(embedder().parent(), 320, 200);
    ASSERT_TRUE(w.has_value()) << w.error().message();
    child::testing::round_trip(*w);
    const auto info_atom = embedder().atom("_XEMBED_INFO");
    const auto info = embedder().property(w->window_id(), info_atom);
    // XEMBED uses the same atom for the property's name and its type.
    EXPECT_EQ(info.type, info_atom);
    EXPECT_EQ(info.format, 32);
    // Two 32-bit words are 8 bytes. The size is asserted because the copy below reads that many.
    ASSERT_EQ(info.value.size(), 8u);
    std::uint32_t words[2];
    std::memcpy(words, info.value.data(), 8);
    // The first word is the protocol version, the second the flags, where bit 0 asks the embedder
    // to keep the window mapped.
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_TRUE(embedder().viewable(w->window_id()));
    EXPECT_EQ(embedder().tree(w->window_id()).parent, embedder().parent());
    const auto g = embedder().geometry(w->window_id());
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 320);
    EXPECT_EQ(g->height, 200);
    EXPECT_GE(w->file_descriptor(), 0);
    // Nothing has been presented yet; a successful present clears this flag, as the read-back test
    // checks.
    EXPECT_TRUE(w->state().repaint_needed);
}

TEST_F(ChildWindowTest, CreationRefusesBadParentsAndSizes) {
    EXPECT_EQ(ChildWindow::create(0, 10, 10).error().kind(), Kind::InvalidParent);
    // X window ids have 32 bits. Cut to that width this value would be 0, so it must be refused
    // before it is narrowed.
    EXPECT_EQ(ChildWindow::create(std::uint64_t{1} << 32, 10, 10).error().kind(), Kind::InvalidParent);
    EXPECT_EQ(ChildWindow::create(embedder().parent(), 8193, 10).error().kind(), Kind::DimensionsTooLarge);
    // Both sides are within 8192 here, yet the 16,785,408 pixels, one row more than 2^24, are
    // refused as well.
    EXPECT_EQ(ChildWindow::create(embedder().parent(), 8192, 2049).error().kind(), Kind::DimensionsTooLarge);
    // A well-formed id that names no window: the refusal comes from the server as an X error, and
    // the message has to carry the error's name.
    const auto missing = ChildWindow::create(0x7fff0001, 10, 10);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), Kind::Protocol);
    EXPECT_NE(missing.error().message().find("BadDrawable"), std::string::npos) << missing.error().message();
    // An InputOnly parent cannot show pixels.
    auto* c = embedder().connection();
    const std::uint32_t input_only = xcb_generate_id(c);
    xcb_create_window(c, 0, input_only, embedder().parent(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // The request goes out on the embedder's connection, so it must have reached the server before
    // create looks the window up as another client.
    embedder().sync();
    EXPECT_EQ(ChildWindow::create(input_only, 10, 10).error().kind(), Kind::UnsupportedVisual);
}

TEST_F(ChildWindowTest, PresentedFrameReadsBackPixelForPixel) {
    // A parent as large as the child, because a smaller one would clip it and the pixels outside
    // could not be read back.
    child::testing::Embedder big(1440, 900);
    ASSERT_TRUE(big.ok());
    auto w = ChildWindow::create(big.parent(), 1440, 900);
    ASSERT_TRUE(w.has_value()) << w.error().message();
    const auto frame = pattern(1440, 900);
    ASSERT_TRUE(w->present(frame).has_value());
    EXPECT_FALSE(w->state().repaint_needed);
    child::testing::round_trip(*w);
    const auto back = big.image(w->window_id(), 1440, 900);
    ASSERT_EQ(back.size(), frame.size());
    std::size_t wrong = 0;
    // The top byte is left out because it carries no colour in a window without alpha. Counting
    // the differences gives one failure instead of up to 1,296,000.
    for (std::size_t i = 0; i < frame.size(); ++i) wrong += (back[i] & 0xFFFFFF) != (frame[i] & 0xFFFFFF);
    EXPECT_EQ(wrong, 0u);
    // The frame is 5,184,000 bytes and has to go out in several requests, straight from the
    // caller's pixels without a copy in between.
    EXPECT_GT(w->state().stats.requests, 1u);
    EXPECT_EQ(w->state().stats.bytes_copied, 0u);

    // One pixel short: the span must match the window's size exactly, and the error reports both
    // counts.
    const auto short_frame = std::span(frame).first(frame.size() - 1);
    const auto mismatch = w->present(short_frame);
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error(), child::ChildWindowError::pixel_count_mismatch(1440 * 900, 1440 * 900 - 1));
    EXPECT_EQ(mismatch.error().message(), "Native child expected 1296000 pixels, received 1295999");
}

TEST_F(ChildWindowTest, ZeroSideKeepsTheLastRealSizeUntilAResize) {
    auto w = ChildWindow::create(embedder().parent(), 0, 100);
    ASSERT_TRUE(w.has_value()) << w.error().message();
    child::testing::round_trip(*w);
    auto g = embedder().geometry(w->window_id());
    ASSERT_TRUE(g.has_value());
    // X has no windows with a zero side, so the server's window is 1 by 1 while the child still
    // reports 0 by 100. The height of 100 does not reach the server either.
    EXPECT_EQ(g->width, 1);
    EXPECT_EQ(g->height, 1);
    // 0 * 100 is 0 pixels, so the empty span has the right count and succeeds without sending a
    // request.
    EXPECT_TRUE(w->present({}).has_value()) << "an empty size presents nothing";
    EXPECT_EQ(w->state().stats.requests, 0u);

    const std::uint32_t size[] = {300, 200};
    xcb_configure_window(embedder().connection(), w->window_id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    embedder().sync();
    auto raw = w->poll_input(1.0f);
    ASSERT_TRUE(raw.has_value());
    // The host's 300 by 200 is not taken over while a side is zero. A call to resize ends that
    // state, and the host's next size, 500 by 350, is then followed.
    EXPECT_EQ(w->width(), 0u);
    EXPECT_EQ(w->height(), 100u);

    ASSERT_TRUE(w->resize(400, 300).has_value());
    g = embedder().geometry(w->window_id());
    EXPECT_EQ(g->width, 400);
    const std::uint32_t host[] = {500, 350};
    xcb_configure_window(embedder().connection(), w->window_id(), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         host);
    embedder().sync();
    raw = w->poll_input(2.0f);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(w->width(), 500u);
    EXPECT_EQ(w->height(), 350u);
    // The rectangle is in points: 500 by 350 pixels at 2 pixels per point are 250 by 175.
    EXPECT_EQ(raw->screen_rect, (gui::Rect{{0, 0}, {250, 175}}));
    EXPECT_EQ(raw->pixels_per_point, 2.0f);
}

TEST_F(ChildWindowTest, ScaleMustBePositiveAndFinite) {
    auto w = ChildWindow::create(embedder().parent(), 100, 100);
    ASSERT_TRUE(w.has_value());
    // The last value is positive and finite itself, but so small that dividing 100 pixels by it
    // overflows a float to infinity.
    for (const float scale :
         {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e-45f})
        EXPECT_EQ(w->poll_input(scale).error().kind(), Kind::InvalidScale) << scale;
    // The refused scales leave the window usable.
    EXPECT_TRUE(w->poll_input(1.5f).has_value());
}

// A click does two things: it sends the embedder an XEMBED focus request, and it leaves a request
// that sync_focus acts on if no other poll comes between. The focus starts in the parent, which is
// where it has to return when keyboard input is switched off.
TEST_F(ChildWindowTest, ClickAsksTheEmbedderForFocusAndSyncFocusTakesAndGivesItBack) {
    auto w = ChildWindow::create(embedder().parent(), 200, 100);
    ASSERT_TRUE(w.has_value());
    child::testing::round_trip(*w);
    embedder().set_focus(embedder().parent());
    const std::uint32_t xembed = embedder().atom("_XEMBED");
    embedder().pointer_to(w->window_id(), 20, 30);
    embedder().button(1, true);
    embedder().button(1, false);
    const auto events =
        poll_until(*w, [](const auto& all) { return events_of<gui::event::PointerButtonEvent>(all).size() == 2; });
    const auto buttons = events_of<gui::event::PointerButtonEvent>(events);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].pos, (gui::Pos2{20, 30}));
    EXPECT_EQ(buttons[0].button, gui::PointerButton::Primary);
    EXPECT_TRUE(buttons[0].pressed);
    EXPECT_FALSE(buttons[1].pressed);
    std::optional<std::uint32_t> request;
    EXPECT_TRUE(embedder().wait_event([&](const xcb_generic_event_t& e) {
        // The top bit marks events sent by a client rather than made by the server, as this
        // message is, so it is masked off before comparing the type.
        if ((e.response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
        const auto& m = reinterpret_cast<const xcb_client_message_event_t&>(e);
        if (m.type != xembed || m.format != 32) return false;
        // In an XEMBED message word 0 is the time and word 1 the message code; 3 is the request
        // for focus.
        request = m.data.data32[1];
        return true;
    }));
    EXPECT_EQ(request, 3u);

    // The poll that saw the click leaves the request for sync_focus.
    ASSERT_TRUE(w->poll_input(1.0f).has_value());
    ASSERT_TRUE(w->sync_focus(true).has_value());
    EXPECT_EQ(embedder().focus(), embedder().parent()) << "a later poll clears the request";

    // The pointer still rests at (20, 30), so this click lands in the window again. This time
    // sync_focus follows the poll that saw it and takes the focus.
    embedder().button(1, true);
    embedder().button(1, false);
    poll_until(*w, [](const auto& all) { return events_of<gui::event::PointerButtonEvent>(all).size() == 2; });
    ASSERT_TRUE(w->sync_focus(true).has_value());
    EXPECT_EQ(embedder().focus(), w->window_id());
    ASSERT_TRUE(w->set_keyboard_input(false).has_value());
    EXPECT_EQ(embedder().focus(), embedder().parent()) << "handed back while the window had it";

    // Taken again, then moved elsewhere by the host: disabling leaves it there.
    ASSERT_TRUE(w->set_keyboard_input(true).has_value());
    embedder().button(1, true);
    embedder().button(1, false);
    poll_until(*w, [](const auto& all) { return events_of<gui::event::PointerButtonEvent>(all).size() == 2; });
    ASSERT_TRUE(w->sync_focus(true).has_value());
    ASSERT_EQ(embedder().focus(), w->window_id());
    const std::uint32_t other = embedder().create_window(embedder().screen()->root, 10, 10);
    // Mapped first, since X gives the focus to viewable windows only.
    xcb_map_window(embedder().connection(), other);
    embedder().set_focus(other);
    ASSERT_TRUE(w->set_keyboard_input(false).has_value());
    EXPECT_EQ(embedder().focus(), other);
}

// The counterpart of the click test: here the focus is in an unrelated top-level window, neither
// the parent nor the child, and the same click followed by sync_focus must not take it away.
TEST_F(ChildWindowTest, FocusElsewhereIsLeftAlone) {
    auto w = ChildWindow::create(embedder().parent(), 200, 100);
    ASSERT_TRUE(w.has_value());
    const std::uint32_t other = embedder().create_window(embedder().screen()->root, 10, 10);
    xcb_map_window(embedder().connection(), other);
    embedder().set_focus(other);
    embedder().pointer_to(w->window_id(), 50, 50);
    embedder().button(1, true);
    embedder().button(1, false);
    const auto events =
        poll_until(*w, [](const auto& all) { return events_of<gui::event::PointerButtonEvent>(all).size() == 2; });
    ASSERT_EQ(events_of<gui::event::PointerButtonEvent>(events).size(), 2u);
    ASSERT_TRUE(w->sync_focus(true).has_value());
    EXPECT_EQ(embedder().focus(), other);
}

TEST_F(ChildWindowTest, WheelAndTheFiveButtons) {
    auto w = ChildWindow::create(embedder().parent(), 200, 100);
    ASSERT_TRUE(w.has_value());
    child::testing::round_trip(*w);
    embedder().pointer_to(w->window_id(), 40, 10);
    // X reports the wheel as buttons 4 to 7. They come last, so when the fourth Wheel event is in,
    // the ten events of the real buttons have been collected before it.
    for (const std::uint8_t b : {1, 2, 3, 8, 9, 4, 5, 6, 7}) {
        embedder().button(b, true);
        embedder().button(b, false);
    }
    const auto events = poll_until(*w, [](const auto& all) { return events_of<gui::event::Wheel>(all).size() == 4; });
    const auto buttons = events_of<gui::event::PointerButtonEvent>(events);
    // Five buttons with a press and a release each. The wheel's clicks add none, and their
    // releases give no second Wheel event.
    ASSERT_EQ(buttons.size(), 10u);
    const gui::PointerButton order[] = {gui::PointerButton::Primary, gui::PointerButton::Middle,
                                        gui::PointerButton::Secondary, gui::PointerButton::Extra1,
                                        gui::PointerButton::Extra2};
    // Presses are at even places and releases at odd ones: for i = 3, entries 6 and 7 are the
    // press and release of Extra1.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(buttons[2 * i].button, order[i]);
        EXPECT_TRUE(buttons[2 * i].pressed);
        EXPECT_EQ(buttons[2 * i + 1].button, order[i]);
        EXPECT_FALSE(buttons[2 * i + 1].pressed);
    }
    const auto wheels = events_of<gui::event::Wheel>(events);
    ASSERT_EQ(wheels.size(), 4u);
    // In the order sent: 4 is up, 5 down, 6 positive x and 7 negative x, one line per click.
    EXPECT_EQ(wheels[0].delta, (gui::Vec2{0, 1}));
    EXPECT_EQ(wheels[1].delta, (gui::Vec2{0, -1}));
    EXPECT_EQ(wheels[2].delta, (gui::Vec2{1, 0}));
    EXPECT_EQ(wheels[3].delta, (gui::Vec2{-1, 0}));
    EXPECT_EQ(wheels[0].unit, gui::MouseWheelUnit::Line);
}

TEST_F(ChildWindowTest, EmbedderFocusAndModality) {
    auto w = ChildWindow::create(embedder().parent(), 200, 100);
    ASSERT_TRUE(w.has_value());
    const std::uint32_t xembed = embedder().atom("_XEMBED");
    // Sends one XEMBED message, polls once, and returns the focus changes seen together with the
    // focus state after them. The calls below build on each other, since the window keeps its
    // state between them.
    const auto focus_changes = [&](std::uint32_t message) {
        embedder().send_message(w->window_id(), xembed, 0, message);
        std::vector<bool> out;
        auto raw = w->poll_input(1.0f);
        EXPECT_TRUE(raw.has_value());
        for (const auto& f : events_of<gui::event::WindowFocused>(raw->events)) out.push_back(f.focused);
        return std::make_pair(out, raw->focused);
    };
    EXPECT_EQ(focus_changes(4), std::make_pair(std::vector<bool>{true}, true));     // FOCUS_IN
    EXPECT_EQ(focus_changes(10), std::make_pair(std::vector<bool>{false}, false));  // MODALITY_ON
    // While modal the pointer is dropped.
    embedder().pointer_to(w->window_id(), 5, 5);
    embedder().button(1, true);
    embedder().button(1, false);
    // Gives the pointer events time to arrive, so that an empty poll means they were dropped and
    // not merely late.
    child::testing::round_trip(*w);
    auto raw = w->poll_input(1.0f);
    ASSERT_TRUE(raw.has_value());
    EXPECT_TRUE(events_of<gui::event::PointerButtonEvent>(raw->events).empty());
    EXPECT_TRUE(events_of<gui::event::PointerMoved>(raw->events).empty());
    // The focus held before the modal phase comes back without a new FOCUS_IN.
    EXPECT_EQ(focus_changes(11), std::make_pair(std::vector<bool>{true}, true));   // MODALITY_OFF
    EXPECT_EQ(focus_changes(1), std::make_pair(std::vector<bool>{}, true));        // EMBEDDED_NOTIFY: ignored
    EXPECT_EQ(focus_changes(5), std::make_pair(std::vector<bool>{false}, false));  // FOCUS_OUT
}

TEST_F(ChildWindowTest, DestroyedByAnotherClientStaysDestroyed) {
    auto w = ChildWindow::create(embedder().parent(), 200, 100);
    ASSERT_TRUE(w.has_value());
    xcb_destroy_window(embedder().connection(), w->window_id());
    // Makes sure the server has destroyed the window before the child polls.
    embedder().sync();
    const auto polled = w->poll_input(1.0f);
    ASSERT_FALSE(polled.has_value());
    EXPECT_EQ(polled.error().kind(), Kind::Destroyed);
    // The second poll must fail too: the loss is remembered and does not depend on a further
    // event.
    EXPECT_EQ(w->poll_input(1.0f).error().kind(), Kind::Destroyed);
    // The frame has the right pixel count, so the error can come only from the destroyed window
    // and not from a mismatch.
    EXPECT_EQ(w->present(std::vector<std::uint32_t>(200 * 100)).error().kind(), Kind::Destroyed);
    EXPECT_EQ(w->resize(10, 10).error().kind(), Kind::Destroyed);
    EXPECT_EQ(w->copy_text("x").error().kind(), Kind::Destroyed);
    EXPECT_EQ(w->sync_focus(true).error().kind(), Kind::Destroyed);
}

TEST_F(ChildWindowTest, ConcurrentCallsFromAnotherThreadAreRefused) {
    auto w = ChildWindow::create(embedder().parent(), 4, 4);
    ASSERT_TRUE(w.has_value());
    std::vector<child::ChildWindowError> errors;
    // Starts as true, so that false at the end proves take_paste ran and returned nothing; it is
    // checked by its empty result and not by an error.
    bool pending = true;
    // The thread is joined at once, so the calls do not overlap with the owner's and the vector
    // needs no lock. What is refused is the calling thread itself.
    std::thread([&] {
        // 16 pixels fit the 4 by 4 window, so present cannot fail on the count instead.
        const std::vector<std::uint32_t> frame(16);
        errors.push_back(w->resize(8, 8).error());
        errors.push_back(w->set_keyboard_input(false).error());
        errors.push_back(w->poll_input(1.0f).error());
        errors.push_back(w->sync_focus(true).error());
        errors.push_back(w->present(frame).error());
        errors.push_back(w->copy_text("a").error());
        errors.push_back(w->request_paste().error());
        errors.push_back(w->cancel_paste().error());
        pending = w->take_paste().has_value();
    }).join();
    ASSERT_EQ(errors.size(), 8u);
    for (const auto& e : errors) EXPECT_EQ(e.message(), "Native child operation requires its UI thread");
    EXPECT_FALSE(pending);
    // The refused calls leave the window working on the thread that created it.
    EXPECT_TRUE(w->poll_input(1.0f).has_value());
}
