// Event translation on a recording transport: what a real server cannot be
// made to send on cue (stale and oversize notifications, floods, errors).
#include <gtest/gtest.h>
#include <xcb/xproto.h>

#include <thread>

#include "orrin/ulvar/kit/child/keys.hpp"
#include "recording_transport.hpp"

namespace child = orrin::ulvar::kit::child;
namespace gui = orrin::ulvar::gui;
using child::RawEvent;
using Kind = child::ChildWindowError::Kind;

namespace {

// Builds X events as xcb structs, queues them on a recording transport and lets poll_input
// translate them, then compares the gui events, the error or the requests the window sent.
// recorded() moves the transport into the window and keeps a plain pointer to it, so a test may
// use that pointer only while the window lives. Key codes are plain character values such as 'a'.
// The last test goes the other way and rebuilds a presented frame from the recorded PutImage data.
constexpr std::uint32_t kWindow = 0x200001;

template <class T>
RawEvent raw(const T& e, std::uint32_t sequence = 0) {
    RawEvent r;
    // A struct shorter than the buffer leaves the bytes after it as RawEvent made them. The
    // sequence travels beside the bytes because the event itself holds just 16 bits of it.
    std::memcpy(r.bytes.data(), &e, sizeof e);
    r.full_sequence = sequence;
    return r;
}

RawEvent configure(std::uint16_t width, std::uint16_t height, std::uint32_t sequence) {
    xcb_configure_notify_event_t e{};
    e.response_type = XCB_CONFIGURE_NOTIFY;
    e.event = e.window = kWindow;
    e.width = width;
    e.height = height;
    return raw(e, sequence);
}

RawEvent motion(std::int16_t x, std::int16_t y) {
    xcb_motion_notify_event_t e{};
    e.response_type = XCB_MOTION_NOTIFY;
    e.event = kWindow;
    e.event_x = x;
    e.event_y = y;
    return raw(e);
}

RawEvent key(std::uint8_t code, bool press, std::uint16_t state = 0) {
    xcb_key_press_event_t e{};
    e.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    e.event = kWindow;
    e.detail = code;
    e.state = state;
    return raw(e);
}

RawEvent focus(bool in, std::uint8_t mode = XCB_NOTIFY_MODE_NORMAL) {
    xcb_focus_in_event_t e{};
    e.response_type = in ? XCB_FOCUS_IN : XCB_FOCUS_OUT;
    e.event = kWindow;
    e.mode = mode;
    return raw(e);
}

struct Recorded {
    child::RecordingTransport* transport;
    child::ChildWindow window;
};

Recorded recorded(std::uint32_t width = 100, std::uint32_t height = 100) {
    auto t = std::make_unique<child::RecordingTransport>();
    auto* p = t.get();
    return {p, child::recorded_window(std::move(t), width, height)};
}

}  // namespace

TEST(ChildEvents, ConfigureNotifyOlderThanTheLastResizeIsIgnored) {
    auto [t, w] = recorded();
    ASSERT_TRUE(w.resize(640, 480).has_value());
    // The sequence noted by resize is the border: one below it is stale, while the same number
    // already counts. With N noted, N - 1 leaves the width at 640 and N sets 300 x 200.
    const std::uint64_t resized = w.state().last_configure_sequence;
    t->events.push_back(configure(300, 200, static_cast<std::uint32_t>(resized - 1)));
    ASSERT_TRUE(w.poll_input(1.0f).has_value());
    EXPECT_EQ(w.width(), 640u);
    t->events.push_back(configure(300, 200, static_cast<std::uint32_t>(resized)));
    ASSERT_TRUE(w.poll_input(1.0f).has_value());
    EXPECT_EQ(w.width(), 300u);
    EXPECT_EQ(w.height(), 200u);
    // Sizes past the limits are refused, and the size stays.
    t->events.push_back(configure(8193, 10, static_cast<std::uint32_t>(resized + 1)));
    // The event is newer than the resize, so it is the width, one past 8192, that fails.
    EXPECT_EQ(w.poll_input(1.0f).error().kind(), Kind::DimensionsTooLarge);
    EXPECT_EQ(w.width(), 300u);
    EXPECT_EQ(w.resize(4096, 4097).error().kind(), Kind::DimensionsTooLarge);
}

TEST(ChildEvents, MotionMergesAndOnePollTakesAtMost512Events) {
    auto [t, w] = recorded();
    for (int i = 0; i < 600; ++i) t->events.push_back(motion(static_cast<std::int16_t>(i % 100), 7));
    const auto first = w.poll_input(2.0f);
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->events.size(), 1u);
    // The first poll ends on event 511: x is 511 % 100 = 11, which the scale of 2 makes 5.5, and y
    // is 7 / 2 = 3.5. The 511 moves before it leave no event of their own.
    EXPECT_EQ(std::get<gui::event::PointerMoved>(first->events[0]).pos, (gui::Pos2{511 % 100 / 2.0f, 3.5f}));
    EXPECT_EQ(t->events.size(), 88u);
    ASSERT_TRUE(w.poll_input(1.0f).has_value());
    EXPECT_TRUE(t->events.empty());
}

TEST(ChildEvents, AnXErrorEventFailsThePollWithItsFields) {
    auto [t, w] = recorded();
    xcb_generic_error_t e{};
    e.response_type = 0;
    e.error_code = 3;
    // The message takes its 42 from these bytes; the sequence beside them stays 0.
    e.sequence = 42;
    e.resource_id = 0xabc;
    e.major_code = XCB_CHANGE_PROPERTY;
    t->events.push_back(raw(e));
    const auto polled = w.poll_input(1.0f);
    ASSERT_FALSE(polled.has_value());
    EXPECT_EQ(polled.error().message(),
              "Native child protocol error: X error BadWindow (3), sequence 42, bad value 0xabc, minor opcode 0, "
              "major opcode 18 (core, ChangeProperty)");
    EXPECT_TRUE(w.poll_input(1.0f).has_value()) << "the window stays usable";
}

TEST(ChildEvents, KeysRepeatsReleasesCopyCutAndText) {
    auto [t, w] = recorded();
    t->events.push_back(key('a', true));
    // A second press with no release in between counts as a repeat: the third KeyEvent field is
    // true, and the text comes again.
    t->events.push_back(key('a', true));
    t->events.push_back(key('a', false));
    t->events.push_back(key('a', false));  // holds nothing: no event
    // With Ctrl held, C and X bring Copy and Cut after the key event and no text; with Alt held, B
    // brings the key event alone.
    t->events.push_back(key('c', true, child::kControlMask));
    t->events.push_back(key('x', true, child::kControlMask));
    t->events.push_back(key('b', true, child::kMod1Mask));
    t->events.push_back(key(0x7F, true));  // a character key whose text is a control character
    const auto polled = w.poll_input(1.0f);
    ASSERT_TRUE(polled.has_value());
    using gui::event::KeyEvent;
    const gui::Modifiers none, ctrl = gui::Modifiers::ctrl_key(), alt = gui::Modifiers::alt_key();
    const std::vector<gui::Event> expected = {
        KeyEvent{gui::Key::A, true, false, none},
        gui::event::Text{"a"},
        KeyEvent{gui::Key::A, true, true, none},
        gui::event::Text{"a"},
        KeyEvent{gui::Key::A, false, false, none},
        KeyEvent{gui::Key::C, true, false, ctrl},
        gui::event::Copy{},
        KeyEvent{gui::Key::X, true, false, ctrl},
        gui::event::Cut{},
        KeyEvent{gui::Key::B, true, false, alt},
    };
    EXPECT_EQ(polled->events, expected);
    // One pointer query serves the whole poll, though eight key events were in it.
    EXPECT_EQ(t->count("QueryPointer"), 1u);
}

TEST(ChildEvents, LosingFocusReleasesHeldKeysAndButtons) {
    auto [t, w] = recorded();
    t->events.push_back(focus(true));
    xcb_button_press_event_t b{};
    b.response_type = XCB_BUTTON_PRESS;
    b.event = kWindow;
    b.detail = 3;
    b.event_x = 4;
    b.event_y = 6;
    t->events.push_back(raw(b));
    t->events.push_back(key('q', true));
    t->events.push_back(focus(false, XCB_NOTIFY_MODE_GRAB));  // a grab is no focus change
    // Losing the focus makes up the missing releases after WindowFocused: first the button at its
    // last position, then the key.
    t->events.push_back(focus(false));
    const auto polled = w.poll_input(1.0f);
    ASSERT_TRUE(polled.has_value());
    using namespace gui::event;
    const std::vector<gui::Event> expected = {
        WindowFocused{true},
        PointerMoved{{4, 6}},
        PointerButtonEvent{{4, 6}, gui::PointerButton::Secondary, true, {}},
        KeyEvent{gui::Key::Q, true, false, {}},
        Text{"q"},
        WindowFocused{false},
        PointerButtonEvent{{4, 6}, gui::PointerButton::Secondary, false, {}},
        KeyEvent{gui::Key::Q, false, false, {}},
    };
    EXPECT_EQ(polled->events, expected);
    EXPECT_FALSE(polled->focused);
    // The click asked the embedder for focus: _XEMBED REQUEST_FOCUS to the parent.
    ASSERT_EQ(t->count("SendEvent"), 1u);
    const auto& sent = t->requests[0];
    EXPECT_EQ(sent.window, 0x100001u);
    std::uint32_t data1;
    // In a ClientMessage the data starts at byte 12, after type, format, sequence, window and
    // message type, so byte 16 is data32[1], where XEMBED puts the message code.
    std::memcpy(&data1, sent.data.data() + 16, 4);
    EXPECT_EQ(data1, 3u);
}

TEST(ChildEvents, MissingKeymapIsAProtocolError) {
    auto [t, w] = recorded();
    t->keyboard_available = false;
    t->events.push_back(key('a', true));
    const auto polled = w.poll_input(1.0f);
    ASSERT_FALSE(polled.has_value());
    EXPECT_EQ(polled.error().message(), "Native child protocol error: X11 keyboard keymap is unavailable");
    // Disabled keyboard input takes no key events.
    ASSERT_TRUE(w.set_keyboard_input(false).has_value());
    t->events.push_back(key('a', true));
    ASSERT_TRUE(w.poll_input(1.0f).has_value());
}

TEST(ChildEvents, FocusWalkSendsAtMost64QueryTreeRequests) {
    auto [t, w] = recorded();
    // The recorder's tree never ends: each window's parent is the next id.
    t->focus = 0x100001 + 64;
    xcb_button_press_event_t b{};
    b.response_type = XCB_BUTTON_PRESS;
    b.event = kWindow;
    b.detail = 1;
    t->events.push_back(raw(b));
    ASSERT_TRUE(w.poll_input(1.0f).has_value());
    ASSERT_TRUE(w.sync_focus(true).has_value());
    EXPECT_EQ(t->count("QueryTree"), 64u);
    EXPECT_EQ(t->focus, 0x100001u + 64) << "the 64th answer is not compared";
    // One id nearer, the 63rd answer matches, and the window takes the focus itself.
    t->focus = 0x100001 + 63;
    t->requests.clear();
    t->events.push_back(raw(b));
    ASSERT_TRUE(w.poll_input(1.0f).has_value());
    ASSERT_TRUE(w.sync_focus(true).has_value());
    EXPECT_EQ(t->focus, kWindow) << "the 63rd further ancestor holds the focus";
}

TEST(ChildEvents, ConcurrentDropOnAnotherThreadSendsNoRequest) {
    auto [t, w] = recorded();
    // 99 is a count neither case gives, so a value never written would show.
    std::size_t at_end = 99;
    t->requests_at_end = &at_end;
    // The window moves to the heap so that its destructor can run on the other thread; join()
    // comes before the count is read.
    auto elsewhere = std::make_unique<child::ChildWindow>(std::move(w));
    std::thread([&] { elsewhere.reset(); }).join();
    EXPECT_EQ(at_end, 0u);

    auto [t2, owned] = recorded();
    t2->requests_at_end = &at_end;
    { auto gone = std::move(owned); }
    EXPECT_EQ(at_end, 2u) << "FreeGC and DestroyWindow on the owner thread";
}

TEST(ChildEvents, PastedBytesAreCheckedAndLatin1StaysWithinTheLimit) {
    auto [t, w] = recorded();
    // Answers as the selection owner would: the property named in the notification holds the text,
    // and XCB_NONE there means the target was refused. It reads the transfer in progress, so a
    // request must be pending.
    const auto notify = [&](std::uint32_t target, std::uint32_t property) {
        const auto& cb = *w.state().clipboard;
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.requestor = cb.transfer->requestor;
        n.selection = cb.clipboard;
        n.target = target;
        n.property = property;
        t->events.push_back(raw(n));
    };
    const auto paste = [&](std::uint32_t type, std::vector<std::uint8_t> value, bool refuse_utf8) {
        EXPECT_TRUE(w.request_paste().has_value());
        const auto& cb = *w.state().clipboard;
        // After the refusal of UTF-8 the window falls back to STRING; both answers are queued
        // before one poll, which has to go through the two steps.
        if (refuse_utf8) notify(cb.utf8_string, XCB_NONE);
        notify(refuse_utf8 ? std::uint32_t{XCB_ATOM_STRING} : cb.utf8_string, cb.property);
        t->properties.push_back({type, 8, 0, std::move(value)});
        EXPECT_TRUE(w.poll_input(1.0f).has_value());
        auto result = w.take_paste();
        EXPECT_TRUE(result.has_value());
        return result ? std::move(*result) : orrin::Result<std::string, child::ChildWindowError>("none");
    };
    // One request goes first because paste takes the UTF8_STRING atom as an argument, and that is
    // read from the clipboard state. Its requestor is counted in the last check too.
    ASSERT_TRUE(w.request_paste().has_value());
    const std::uint32_t utf8 = w.state().clipboard->utf8_string;
    // 0xC3 opens a two-byte sequence, and 0x28 is no continuation byte. The next case has valid
    // text, but of a type that was not asked for.
    EXPECT_EQ(paste(utf8, {0xC3, 0x28}, false).error().kind(), Kind::ClipboardUnavailable) << "invalid UTF-8";
    EXPECT_EQ(paste(XCB_ATOM_STRING, {'a'}, false).error().kind(), Kind::ClipboardUnavailable) << "not the target";
    std::string accents;
    for (int i = 0; i < 32768; ++i) accents += "é";
    // Latin-1 0xE9 becomes the two bytes of é, so 32,768 of them make exactly 65,536, which still
    // passes; one more makes 65,538.
    EXPECT_EQ(*paste(XCB_ATOM_STRING, std::vector<std::uint8_t>(32768, 0xE9), true), accents);
    EXPECT_EQ(paste(XCB_ATOM_STRING, std::vector<std::uint8_t>(32769, 0xE9), true).error().kind(),
              Kind::ClipboardTooLarge)
        << "its UTF-8 form would pass 65,536 bytes";
    EXPECT_EQ(t->count("DestroyWindow"), t->count("CreateWindow")) << "every requestor went";
}

TEST(ChildPresent, NarrowAndConvertedStripsCarryTheirPixels) {
    struct Case {
        const char* name;
        std::size_t max_request;
        bool bgr;
    };
    // With a limit of 60 bytes a strip holds 8 pixels, so each row of 11 is cut into 8 and 3, ten
    // strips in all. The large limit fits the 5 rows in one strip.
    for (const Case c : {Case{"narrow native strips", 60, false}, Case{"converted full rows", 262140, true},
                         Case{"narrow converted strips", 60, true}}) {
        auto t = std::make_unique<child::RecordingTransport>();
        auto* rec = t.get();
        auto w = child::recorded_window(std::move(t), 11, 5, c.max_request);
        if (c.bgr) w.state().layout = child::PixelLayout{false, 0, 0, 8, 16, 24, 0};
        std::vector<std::uint32_t> frame(55);
        // The channels of pixel i are i, 2i and 3i, up to 0x366CA2 at i = 54, so a swapped channel
        // or a misplaced pixel shows.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010203);
        ASSERT_TRUE(w.present(frame).has_value()) << c.name;
        // Put the strips back together in the order they were cut.
        const auto plan = *child::plan_strips(c.max_request, 11, 5);
        std::vector<std::uint32_t> back(55);
        std::size_t r = 0;
        child::for_each_strip(plan, 11, 5, [&](const child::Strip& s) {
            // Counts on requests holding only PutImage, in strip order; the check on r after the
            // walk confirms the number.
            const auto& data = rec->requests[r++].data;
            ASSERT_EQ(data.size(), std::size_t{s.width} * s.height * 4);
            for (std::uint32_t y = 0; y < s.height; ++y)
                std::memcpy(&back[(s.y + y) * 11 + s.x], data.data() + y * s.width * 4, s.width * 4);
        });
        EXPECT_EQ(r, rec->count("PutImage")) << c.name;
        // At depth 24 the server ignores the top byte, which native strips pass on.
        for (std::size_t i = 0; i < frame.size(); ++i)
            EXPECT_EQ(back[i] & 0xFFFFFF, child::convert_pixel(w.state().layout, frame[i])) << c.name << " pixel " << i;
        EXPECT_EQ(w.state().stats.bytes_copied, 55u * 4) << c.name;
    }
}
