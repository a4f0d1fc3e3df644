/*
 * Tests the single-line text edit at two levels. The first tests feed events to apply_text_event
 * with a bare TextEditState and string, so no frame or font is involved; the later ones run whole
 * frames through a Harness that shows the edit with a button after it. The state kept under the
 * edit's id (caret, anchor, scroll, undo, pre-edit) links one frame to the next. A rectangle is
 * known after a frame has run and a focus move shows one frame later, which is why many tests run
 * a frame before they click or check. Word picking and shortcut names are checked directly.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/input/shortcut.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

constexpr Modifiers kEditCtrl = Modifiers::ctrl_key();
constexpr Modifiers kEditShift = Modifiers::shift_key();
// The fields are positional. The cases of the shortcut test show how they read: this value formats
// as "Ctrl+Shift", and setting the first field as well adds "Alt".
constexpr Modifiers kCtrlShift{false, true, true, false, true};

// Builds a key press; no release follows it in these tests, so one call stands for one stroke.
Event key(Key k, Modifiers m = {}) { return event::KeyEvent{k, true, false, m}; }
Event ime(ImeKind kind, std::string text = {}) { return event::Ime{kind, std::move(text)}; }

// Each case starts from a new state and string, so cases cannot affect each other. Word moves to
// the right stop at the end of a word and moves to the left at its start: in "alpha beta"
// Ctrl+Right goes 0, 5, 10 and Ctrl+Left goes 10, 6, 0.
TEST(TextEdit, KeySequencesGiveTextAndCaret) {
    const struct {
        const char* what;
        std::string text;
        // Carets count characters, not bytes: "äö" takes four bytes, yet its end is caret 2.
        std::size_t caret;
        // Applied in order, and each text event is an undo step of its own: "a", "b" and one
        // Ctrl+Z leave "a". Typing after an undo empties the redo list, so a later Ctrl+Y does
        // nothing.
        std::vector<Event> events;
        // For the pasted "a\r\nb\nc\x01\td" this is "a b c d": the CR LF pair gives one space, the
        // lone LF another, and the control byte with the tab a third. A paste that is not valid
        // UTF-8 is refused whole, so its leading "x" does not arrive either.
        std::string want_text;
        std::size_t want_caret;
        // The end of the selection that stays put while Shift moves the caret; equal to the caret
        // when nothing is selected. Ctrl+Shift+Right from 0 gives caret 5 and anchor 0.
        std::size_t want_anchor;
        // One entry for each event that put text out, so an empty list also proves that a copy
        // without a selection yields nothing, not an empty string.
        std::vector<std::string> copied;
    } cases[] = {
        {"word right", "alpha beta", 0, {key(Key::ArrowRight, kEditCtrl)}, "alpha beta", 5, 5, {}},
        {"word right twice",
         "alpha beta",
         0,
         {key(Key::ArrowRight, kEditCtrl), key(Key::ArrowRight, kEditCtrl)},
         "alpha beta",
         10,
         10,
         {}},
        {"word left", "alpha beta", 10, {key(Key::ArrowLeft, kEditCtrl)}, "alpha beta", 6, 6, {}},
        {"word left twice",
         "alpha beta",
         10,
         {key(Key::ArrowLeft, kEditCtrl), key(Key::ArrowLeft, kEditCtrl)},
         "alpha beta",
         0,
         0,
         {}},
        {"shift selects a word", "alpha beta", 0, {key(Key::ArrowRight, kCtrlShift)}, "alpha beta", 5, 0, {}},
        {"left collapses a selection",
         "alpha beta",
         0,
         {key(Key::End, kEditShift), key(Key::ArrowLeft)},
         "alpha beta",
         0,
         0,
         {}},
        {"home and end", "alpha beta", 3, {key(Key::End), key(Key::ArrowLeft), key(Key::Home)}, "alpha beta", 0, 0, {}},
        {"backspace with a selection",
         "alpha beta",
         10,
         {key(Key::ArrowLeft, kEditShift), key(Key::ArrowLeft, kEditShift), key(Key::ArrowLeft, kEditShift),
          key(Key::ArrowLeft, kEditShift), key(Key::Backspace)},
         "alpha ",
         6,
         6,
         {}},
        {"backspace a character", "alpha", 5, {key(Key::Backspace)}, "alph", 4, 4, {}},
        {"ctrl backspace a word", "alpha beta", 10, {key(Key::Backspace, kEditCtrl)}, "alpha ", 6, 6, {}},
        {"delete", "alpha", 0, {key(Key::Delete)}, "lpha", 0, 0, {}},
        {"ctrl delete a word", "alpha beta", 5, {key(Key::Delete, kEditCtrl)}, "alpha", 5, 5, {}},
        {"ctrl a then typing", "alpha beta", 2, {key(Key::A, kEditCtrl), Harness::text("x")}, "x", 1, 1, {}},
        {"undo", "", 0, {Harness::text("a"), Harness::text("b"), key(Key::Z, kEditCtrl)}, "a", 1, 1, {}},
        {"undo then redo",
         "",
         0,
         {Harness::text("a"), Harness::text("b"), key(Key::Z, kEditCtrl), key(Key::Z, kEditCtrl),
          key(Key::Z, kCtrlShift)},
         "a",
         1,
         1,
         {}},
        {"redo with ctrl y",
         "",
         0,
         {Harness::text("ab"), key(Key::Z, kEditCtrl), key(Key::Y, kEditCtrl)},
         "ab",
         2,
         2,
         {}},
        {"typing drops redo",
         "",
         0,
         {Harness::text("a"), key(Key::Z, kEditCtrl), Harness::text("b"), key(Key::Y, kEditCtrl)},
         "b",
         1,
         1,
         {}},
        {"multibyte characters", "äö", 2, {key(Key::ArrowLeft), key(Key::Backspace)}, "ö", 0, 0, {}},
        {"copy", "alpha beta", 0, {key(Key::ArrowRight, kCtrlShift), event::Copy{}}, "alpha beta", 5, 0, {"alpha"}},
        {"cut", "alpha beta", 10, {key(Key::ArrowLeft, kCtrlShift), event::Cut{}}, "alpha ", 6, 6, {"beta"}},
        {"copy without a selection", "alpha", 2, {event::Copy{}}, "alpha", 2, 2, {}},
        {"paste cleans line breaks and controls", "", 0, {event::Paste{"a\r\nb\nc\x01\td"}}, "a b c d", 7, 7, {}},
        {"paste of invalid UTF-8 is refused", "ok", 2, {event::Paste{"x\xff"}}, "ok", 2, 2, {}},
        {"pre-edit is not text", "a", 1, {ime(ImeKind::Enabled), ime(ImeKind::Preedit, "ni")}, "a", 1, 1, {}},
        {"commit inserts", "a", 1, {ime(ImeKind::Preedit, "ni"), ime(ImeKind::Commit, "你")}, "a你", 2, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextEditState s;
        // Sets the anchor too: "copy without a selection" expects anchor 2 though none of its
        // events moves it.
        s.set_caret(c.caret);
        std::string text = c.text;
        std::vector<std::string> copied;
        for (const Event& e : c.events) {
            TextEditEffect fx = apply_text_event(s, text, e, false);
            // The effect holds the copied text of this one event, so it has to be collected before
            // the next event is applied.
            if (fx.copied) copied.push_back(*fx.copied);
        }
        EXPECT_EQ(text, c.want_text);
        EXPECT_EQ(s.caret, c.want_caret);
        EXPECT_EQ(s.anchor, c.want_anchor);
        EXPECT_EQ(copied, c.copied);
    }
}

// 150 edits overflow the limit of 100, so the oldest 50 steps are lost. The 150 undos then take
// back 100 letters and the last 50 of them find nothing to undo, which leaves 50 letters and 100
// steps to redo.
TEST(TextEdit, UndoKeepsAtMostAHundredSteps) {
    TextEditState s;
    std::string text;
    for (int i = 0; i < 150; ++i) apply_text_event(s, text, Harness::text("x"), false);
    EXPECT_EQ(s.undo.size(), kMaxUndoSteps);
    for (int i = 0; i < 150; ++i) apply_text_event(s, text, key(Key::Z, kEditCtrl), false);
    EXPECT_EQ(text, std::string(50, 'x'));
    EXPECT_EQ(s.redo.size(), kMaxUndoSteps);
}

// Moving the caret must work on the text in place, without building a list of characters or a copy
// of the string, even in a line of about a thousand bytes.
TEST(TextEdit, CaretMovesAllocateNothing) {
    std::string text;
    while (text.size() < 1000) text += "alpha beta ";
    TextEditState s;
    s.set_caret(500);
    // Built before the guard starts, so that making the events is not counted. Ctrl+A comes last
    // because it leaves the caret at the end, which the final check relies on.
    const Event moves[] = {key(Key::ArrowLeft),
                           key(Key::ArrowRight, kEditShift),
                           key(Key::ArrowLeft, kEditCtrl),
                           key(Key::ArrowRight, kEditCtrl),
                           key(Key::Home, kEditShift),
                           key(Key::End),
                           key(Key::A, kEditCtrl)};
    orrin::testing::AllocationGuard guard;
    for (const Event& e : moves) apply_text_event(s, text, e, false);
    EXPECT_EQ(guard.counts().allocations, 0u);
    // The text is plain ASCII, so its size in bytes is also the caret index of its end.
    EXPECT_EQ(s.caret, text.size());
}

// Holds what has to outlive a frame: the harness, the edited string and the results of the latest
// frame. Tests change text, options or focus between calls of frame() and read last and after when
// it returns.
struct EditFixture {
    Harness h{{400, 200}};
    // Must equal options.id: the tests use it to request focus, to load and store the edit's state
    // and to find its accessibility node.
    Id id = Id::from_raw(0x7e57);
    std::string text;
    TextEditOptions options{.id = Id::from_raw(0x7e57), .hint = "Search", .name = "Search"};
    TextEditOutput last;
    Response after;
    // Asks for focus in the next frame and no longer. If it stayed set, the edit would take the
    // focus back after a Tab or Escape.
    bool focus = false;
    std::size_t left_presses_after = 0;  // what a widget after the edit still sees

    // Returns the harness's output by reference; the tests finish reading it before they run
    // another frame, and copy out single values they compare later.
    const FullOutput& frame(std::vector<Event> events = {}) {
        return h.run_frame(std::move(events), [&](Context& ctx) {
            // Requested before the edit is shown, so the edit already has the focus for the events
            // of this same frame: a test can set focus and send "a" at once.
            if (focus) ctx.request_focus(id);
            focus = false;
            CentralPanel().show(ctx, [&](Ui& ui) {
                last = text_edit(ui, text, options);
                // Has to run after text_edit, since it counts the presses the edit did not
                // consume.
                left_presses_after = ctx.input([](const InputState& in) { return in.count_presses(Key::ArrowLeft); });
                after = button(ui, "After");
            });
        });
    }
};

// Null when the frame reported no such widget, so callers assert on it first. The pointer leads
// into the given output and lives no longer than that does.
const AccessNode* node(const FullOutput& out, Id id) {
    for (const auto& n : out.platform.accessibility) {
        if (n.id == id) return &n;
    }
    return nullptr;
}

bool has_underline(const FullOutput& out) {
    for (const auto& s : out.shapes) {
        // Accepts a level segment that runs from left to right; a vertical one has equal x values
        // and is passed over. It looks at the whole frame, not just at the edit's area.
        if (const auto* l = std::get_if<LineSegmentShape>(&s.shape.kind); l && l->a.y == l->b.y && l->a.x < l->b.x) {
            return true;
        }
    }
    return false;
}

// Follows one composition: the pre-edit is drawn and moves the caret rectangle, but the string
// stays "a" and reports no change until the commit.
TEST(TextEdit, PreeditShowsUnderlinedAndTheCaretRectIsOutputOnlyWhileFocused) {
    EditFixture f;
    EXPECT_FALSE(f.frame().platform.ime);
    f.focus = true;
    const FullOutput& focused = f.frame({Harness::text("a")});
    EXPECT_EQ(f.text, "a");
    ASSERT_TRUE(focused.platform.ime);
    EXPECT_TRUE(f.last.response.changed);
    EXPECT_TRUE(f.last.response.rect.contains(focused.platform.ime->cursor_rect.center()));
    // Copied as a number, to be compared with the caret rectangle of the next frame.
    const float caret_x = focused.platform.ime->cursor_rect.min.x;

    const FullOutput& pre = f.frame({ime(ImeKind::Enabled), ime(ImeKind::Preedit, "ni")});
    EXPECT_EQ(f.text, "a");
    EXPECT_FALSE(f.last.response.changed);
    EXPECT_TRUE(has_underline(pre));
    ASSERT_TRUE(pre.platform.ime);
    EXPECT_GT(pre.platform.ime->cursor_rect.min.x, caret_x);  // after the pre-edit

    f.frame({ime(ImeKind::Commit, "你")});
    EXPECT_EQ(f.text, "a你");
    // "a你" is four bytes but two characters, so the caret is 2.
    EXPECT_EQ(f.last.state.caret, 2u);
    EXPECT_TRUE(f.last.state.preedit.empty());

    // Focus moves on: no caret rectangle any more.
    f.frame({key(Key::Tab)});  // focus moves at the end of the pass
    const FullOutput& away = f.frame();
    EXPECT_TRUE(f.after.has_focus);
    EXPECT_FALSE(away.platform.ime);
    EXPECT_FALSE(has_underline(away));
}

// Covers both ways a click can reach the edit: from the pointer, which places the caret, and from
// the Space key, which must not.
TEST(TextEdit, AClickPlacesTheCaretAndSpaceTypesWhereItIs) {
    EditFixture f;
    f.text = "abcdef";
    f.frame();
    const Rect r = f.last.response.rect;
    const Pos2 at{r.min.x + 4.0f, r.center().y};  // the inner margin: before the first character
    // Press and release go into separate frames, as they would from a real pointer.
    f.frame({Harness::move(at), Harness::press(at)});
    f.frame({Harness::release(at)});
    EXPECT_TRUE(f.last.response.has_focus);
    EXPECT_EQ(f.last.state.caret, 0u);
    // A shell sends the Space key with its text; the key's click must not move the caret.
    f.frame({Harness::move({300, 150}), key(Key::ArrowRight), key(Key::Space), Harness::text(" ")});
    // The arrow moves the caret from 0 to 1 and the space goes in there. The pointer was first
    // moved to (300, 150), so a caret taken from the pointer would put the space elsewhere.
    EXPECT_EQ(f.text, "a bcdef");
    EXPECT_EQ(f.last.state.caret, 2u);
}

TEST(TextEdit, DragSelectsAndDoubleClickSelectsAWord) {
    EditFixture f;
    f.text = "alpha beta gamma";
    f.frame();
    const Rect r = f.last.response.rect;
    // Lays out the same text in the edit's own font to learn where each character starts. The half
    // point added below keeps the pointer just right of that edge, so the nearest caret position
    // is the index asked for.
    const auto g = f.h.ctx().fonts().layout_text(f.text, font_for(*f.h.ctx().style(), TextStyle::Body));
    // The pointer over a character index, through the inner margin of 4.
    const auto over = [&](std::size_t i) { return Pos2{r.min.x + 4.0f + g->caret_x[i] + 0.5f, r.center().y}; };

    f.frame({Harness::move(over(1)), Harness::press(over(1))});
    // Two moves after the press: the anchor has to stay at 1 while the caret follows to 9.
    f.frame({Harness::move(over(8))});
    f.frame({Harness::move(over(9))});
    EXPECT_TRUE(f.last.response.has_focus);
    EXPECT_EQ(f.last.state.anchor, 1u);
    EXPECT_EQ(f.last.state.caret, 9u);
    f.frame({Harness::release(over(9))});
    EXPECT_EQ(f.last.state.anchor, 1u);
    EXPECT_EQ(f.last.state.caret, 9u);  // the release after a drag is no click

    // Two clicks in a row inside "beta" select it; typing replaces it.
    const Pos2 in_beta = over(7);
    f.frame({Harness::move(in_beta), Harness::press(in_beta)});
    f.frame({Harness::release(in_beta)});
    // The second press comes without a move, so both clicks hit the same spot.
    f.frame({Harness::press(in_beta)});
    f.frame({Harness::release(in_beta)});
    // "beta" covers the indices 6 to 10 and the click was at 7, so the selection must grow both
    // ways from it.
    EXPECT_EQ(f.last.state.anchor, 6u);
    EXPECT_EQ(f.last.state.caret, 10u);
    f.frame({Harness::text("delta")});
    EXPECT_EQ(f.text, "alpha delta gamma");
}

// The result is a half-open range. Where two runs meet, the one that starts at the index wins: 5
// in "alpha beta" gives the space, 5 to 6. At the end of the text no run starts, so the last one
// is taken.
TEST(TextEdit, WordAtPicksTheRunTheIndexTouches) {
    struct Case {
        const char* text;
        // Counted in characters: "你好" in "x 你好 y" is 2 to 4.
        std::size_t at, begin, end;
    };
    // clang-format off
    const Case cases[] = {
        {"alpha beta", 0, 0, 5},
        {"alpha beta", 3, 0, 5},
        {"alpha beta", 5, 5, 6},    // the space after "alpha"
        {"alpha beta", 10, 6, 10},  // the end: the last word
        {"a  b", 1, 1, 3},          // a run of spaces
        {"x 你好 y", 3, 2, 4},       // beyond ASCII counts as a word
        {"", 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.at));
        EXPECT_EQ(word_at(c.text, c.at), std::make_pair(c.begin, c.end));
    }
}

// Checks both directions of scrolling: far enough to show the caret, and never further than the
// text needs.
TEST(TextEdit, ALongLineScrollsToKeepTheCaretInView) {
    EditFixture f;
    f.text = std::string(300, 'w');
    f.focus = true;
    const FullOutput& end = f.frame();  // focus by request: the caret at the end
    const Rect r = f.last.response.rect;
    ASSERT_TRUE(end.platform.ime);
    EXPECT_TRUE(r.contains(end.platform.ime->cursor_rect.center()));
    EXPECT_GT(f.last.state.scroll_x, 1000.0f);
    // The text is clipped to the edit's inner width (the first text drawn is the edit's).
    bool clipped = false;
    for (const auto& s : end.shapes) {
        if (std::holds_alternative<TextShape>(s.shape.kind)) {
            // Only the horizontal clip matters here. The loop stops at the first text because the
            // button's label follows it and would overwrite the result.
            clipped = s.clip.min.x >= r.min.x && s.clip.max.x <= r.max.x;
            break;
        }
    }
    EXPECT_TRUE(clipped);

    const FullOutput& home = f.frame({key(Key::Home)});
    ASSERT_TRUE(home.platform.ime);
    EXPECT_EQ(f.last.state.scroll_x, 0.0f);
    // With no scroll the caret before the first letter sits right at the inner margin of 4.
    EXPECT_NEAR(home.platform.ime->cursor_rect.min.x, r.min.x + 4.0f, 0.01f);

    // Shortening the line scrolls back so that no empty space shows after it.
    f.frame({key(Key::End)});
    // Measured at the end of the full line; each Backspace then makes the line shorter and must
    // lower the scroll with it.
    const float scrolled = f.last.state.scroll_x;
    f.frame({key(Key::Backspace), key(Key::Backspace), key(Key::Backspace)});
    EXPECT_LT(f.last.state.scroll_x, scrolled);
    f.frame({key(Key::A, kEditCtrl), key(Key::Delete)});
    EXPECT_EQ(f.last.state.scroll_x, 0.0f);
}

// A focused edit removes the plain arrow presses from the input, so that widgets shown after it do
// not act on them too.
TEST(TextEdit, ConsumesThePlainKeysItActsOn) {
    EditFixture f;
    f.text = "abc";
    f.frame();
    EXPECT_EQ(f.left_presses_after, 0u);
    f.frame({key(Key::ArrowLeft)});  // not focused: left for others
    EXPECT_EQ(f.left_presses_after, 1u);
    f.focus = true;
    f.frame();
    f.frame({key(Key::ArrowLeft), key(Key::ArrowLeft, kEditShift), key(Key::ArrowLeft, kEditCtrl)});
    // Focus by request starts the caret at 3. Left gives 2, Shift+Left 1 and Ctrl+Left the start
    // of the word, 0: the press with Ctrl acts on the text as well, though it stays in the input.
    EXPECT_EQ(f.last.state.caret, 0u);
    EXPECT_EQ(f.left_presses_after, 1u);  // only the one with Ctrl stays
}

TEST(TextEdit, TextPushedFromOutsideComesBackWithUndo) {
    EditFixture f;
    f.text = "pad";
    // The state has to exist before it can be loaded below, and this first frame creates it.
    f.frame();
    // What a kit's "clear" does: remember the text, empty it, caret 0.
    TextEditState s = TextEditState::load(f.h.ctx(), f.id).value();
    // Has to come before push_undo, as the undo step remembers the caret along with the text; the
    // last check expects this 3 back.
    s.set_caret(3);
    s.push_undo(f.text);
    f.text.clear();
    s.set_caret(0);
    // Until here s is a copy; storing it lets the next frame work with the pushed step.
    s.store(f.h.ctx(), f.id);
    f.frame();
    EXPECT_EQ(f.last.state.caret, 0u);
    f.focus = true;
    f.frame({key(Key::Z, kEditCtrl)});
    EXPECT_EQ(f.text, "pad");
    EXPECT_EQ(f.last.state.caret, 3u);
}

TEST(TextEdit, PasswordIsMaskedNotReportedNotCopiedAndForgotten) {
    EditFixture f;
    f.options.password = true;
    f.text = "secret";
    f.focus = true;
    // Copy and Cut come with everything selected, so an edit that treated them as usual would send
    // "secret" out and empty the string.
    const FullOutput& out = f.frame({key(Key::A, kEditCtrl), event::Copy{}, event::Cut{}});
    EXPECT_EQ(f.text, "secret");
    EXPECT_TRUE(out.platform.commands.empty());
    std::size_t glyphs = 0;
    for (const auto& s : out.shapes) {
        // Six characters have seven caret positions, which singles out the edit's text: "After"
        // has six. The hint has seven as well, but its differing letters would fail the test for
        // equal masks.
        if (const auto* t = std::get_if<TextShape>(&s.shape.kind); t && t->galley->caret_x.size() == 7) {
            glyphs = t->galley->glyphs.size();
            // Six equal masks.
            for (const Glyph& g : t->galley->glyphs) EXPECT_EQ(g.uv, t->galley->glyphs[0].uv);
        }
    }
    EXPECT_EQ(glyphs, 6u);
    const AccessNode* n = node(out, f.id);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, Role::PasswordInput);
    // The value is absent, not an empty string or a row of masks.
    EXPECT_FALSE(n->value);

    // The refused Cut left the selection in place, so "!" replaces the whole password.
    f.frame({Harness::text("!")});
    EXPECT_EQ(f.text, "!");
    EXPECT_FALSE(f.last.state.undo.empty());
    f.frame({key(Key::Tab)});
    // Tab moves the focus at the end of its pass, so the edit first sees the loss in this frame
    // and drops its history here.
    f.frame();
    EXPECT_TRUE(f.last.state.undo.empty());
    EXPECT_TRUE(f.last.state.redo.empty());
}

TEST(TextEdit, LockedEscapeStaysWithTheInputAndTabStillMoves) {
    EditFixture f;
    // Names the keys that the focused edit keeps for itself; Tab is not among them.
    f.options.lock_filter = {.horizontal_arrows = true, .escape = true};
    f.text = "abc";
    f.focus = true;
    f.frame();
    f.frame({key(Key::Escape), key(Key::ArrowLeft)});
    EXPECT_TRUE(f.last.response.has_focus);
    EXPECT_EQ(f.last.state.caret, 2u);  // the arrow moved the caret, not the focus
    f.frame({key(Key::Tab)});
    f.frame();
    EXPECT_FALSE(f.last.response.has_focus);
    EXPECT_TRUE(f.after.has_focus);

    // The default filter lets Escape surrender focus.
    EditFixture g;
    g.focus = true;
    g.frame();
    g.frame({key(Key::Escape)});
    // The surrendered focus is checked a frame after the Escape, like the Tab above.
    g.frame();
    EXPECT_FALSE(g.last.response.has_focus);
}

TEST(TextEdit, ReportsATextInputWithItsValueAndChanges) {
    EditFixture f;
    f.text = "ab";
    f.options.description = "Filter presets";
    f.options.invalid = true;
    // Shows "ab" once without focus, so that the typed "c" is a change from a known value.
    f.frame();
    f.focus = true;
    const FullOutput& out = f.frame({Harness::text("c")});
    const AccessNode* n = node(out, f.id);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, Role::TextInput);
    EXPECT_EQ(n->name, "Search");
    EXPECT_EQ(n->value, "abc");
    EXPECT_EQ(n->description, "Filter presets");
    EXPECT_TRUE(n->invalid);
    // The edit gains the focus in this same frame, yet the one event is the changed value.
    ASSERT_EQ(out.platform.access_events.size(), 1u);
    // The new text comes first, then the old one.
    EXPECT_EQ(out.platform.access_events[0], (AccessEvent{f.id, AccessEventKind::ValueChanged, "abc", "ab"}));
}

TEST(TextEdit, OwnFrameMarginsAndWidth) {
    EditFixture f;
    f.options.desired_width = 120.0f;
    f.options.margin = {4, 4, 2, 2};
    const FullOutput& out = f.frame();
    EXPECT_FLOAT_EQ(f.last.response.rect.width(), 120.0f);
    bool framed = false, hint = false;
    for (const auto& s : out.shapes) {
        if (const auto* r = std::get_if<RectShape>(&s.shape.kind); r && r->rect == f.last.response.rect) framed = true;
        if (const auto* t = std::get_if<TextShape>(&s.shape.kind)) {
            // The string is empty, so the hint is drawn, and it starts at the left margin set
            // above.
            if (t->pos.x == f.last.response.rect.min.x + 4.0f) hint = true;
        }
    }
    EXPECT_TRUE(framed);
    EXPECT_TRUE(hint);
    f.options.frame = false;
    // The frame runs before the loop's first pass, so f.last already holds the rectangle of the
    // edit without a frame.
    for (const auto& s : f.frame().shapes) {
        const auto* r = std::get_if<RectShape>(&s.shape.kind);
        EXPECT_FALSE(r && r->rect == f.last.response.rect);
    }
}

// Modifiers come out in the order Ctrl, Alt, Shift, whatever the order of the fields, and a key
// without modifiers has no plus sign.
TEST(Shortcuts, FormatShortcutNamesModifiersThenKey) {
    const struct {
        KeyboardShortcut shortcut;
        const char* text;
    } cases[] = {
        {{kEditCtrl, Key::S}, "Ctrl+S"},
        {{kCtrlShift, Key::Z}, "Ctrl+Shift+Z"},
        {{Modifiers::alt_key(), Key::ArrowDown}, "Alt+Down"},
        {{{}, Key::Escape}, "Escape"},
        {{{true, true, true, false, true}, Key::F35}, "Ctrl+Alt+Shift+F35"},
        {{{}, Key::Quote}, "'"},
        {{kEditShift, Key::Num9}, "Shift+9"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_shortcut(c.shortcut), c.text);
}

}  // namespace
}  // namespace orrin::ulvar::gui
