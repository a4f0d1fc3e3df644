/*
 * Checks multi-line text editing at two levels. The first tests feed key, paste and input-method
 * events straight to apply_multiline_event, with a fixed-width measure in place of a font, and
 * give clean_multi_line raw bytes. The later ones run the whole widget through MultiFixture, which
 * draws one frame per call and keeps the text, the last output and a one-shot focus request
 * between calls. Because of that shared state the order of frames matters: focus is given in a
 * frame of its own before any keys are sent.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"

namespace orrin::ulvar::gui {
namespace {

using testing::Harness;

constexpr Modifiers kCtrl = Modifiers::ctrl_key();
constexpr Modifiers kShift = Modifiers::shift_key();

Event press(Key k, Modifiers m = {}) { return event::KeyEvent{k, true, false, m}; }

// Every character 10 points wide, so that x positions are easy to reason about.
void fixed_pitch(std::string_view line, std::vector<float>& xs) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so skipping them counts characters rather
    // than bytes: "日本語" is nine bytes but gives n = 3.
    for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    // A line of n characters has n + 1 caret positions, the last one after its final character,
    // hence <=. An empty line still yields the single position 0.
    for (std::size_t i = 0; i <= n; ++i) xs.push_back(10.0f * static_cast<float>(i));
}

TEST(MultilineEdit, EventsMoveAcrossLinesAndInsertBreaks) {
    // Carets and anchors count characters, not bytes: in the 日本語 row, caret 5 is after the a of
    // the second line (3 characters, the break, 1 more), and up takes it to 1. Where no selection
    // is left, want_anchor equals want_caret.
    const struct {
        const char* what;
        std::string text;
        std::size_t caret;
        std::vector<Event> events;
        bool code;
        std::string want_text;
        std::size_t want_caret;
        std::size_t want_anchor;
    } cases[] = {
        // "long line" / "ab" / "longer line": from column 7 down to the end of
        // the short line, then on to column 7 again (the x is kept).
        {"down keeps the x",
         "long line\nab\nlonger line",
         7,
         {press(Key::ArrowDown), press(Key::ArrowDown)},
         false,
         "long line\nab\nlonger line",
         20,
         20},
        {"down onto a short line",
         "long line\nab\nlonger line",
         7,
         {press(Key::ArrowDown)},
         false,
         "long line\nab\nlonger line",
         12,
         12},
        {"up from the last line", "ab\nabcdef", 8, {press(Key::ArrowUp)}, false, "ab\nabcdef", 2, 2},
        {"up on the first line goes to the start", "abc\nd", 2, {press(Key::ArrowUp)}, false, "abc\nd", 0, 0},
        {"down on the last line goes to the end", "abc\nd", 1, {press(Key::ArrowDown, kShift)}, false, "abc\nd", 5, 1},
        {"up past an empty line", "abc\n\nabc", 7, {press(Key::ArrowUp)}, false, "abc\n\nabc", 4, 4},
        {"home and end stay on the line",
         "abc\ndefg\nh",
         6,
         {press(Key::End), press(Key::Home, kShift)},
         false,
         "abc\ndefg\nh",
         4,
         8},
        {"ctrl end reaches the text's end", "abc\ndefg\nh", 1, {press(Key::End, kCtrl)}, false, "abc\ndefg\nh", 10, 10},
        {"enter breaks the line", "abcd", 2, {press(Key::Enter)}, false, "ab\ncd", 3, 3},
        {"enter replaces the selection",
         "abcd",
         1,
         {press(Key::ArrowRight, kShift), press(Key::Enter)},
         false,
         "a\ncd",
         2,
         2},
        {"tab inserts only in code mode", "ab", 1, {press(Key::Tab)}, true, "a\tb", 2, 2},
        {"tab is left alone otherwise", "ab", 1, {press(Key::Tab)}, false, "ab", 1, 1},
        {"left at a line start joins the previous line's end",
         "ab\ncd",
         3,
         {press(Key::ArrowLeft)},
         false,
         "ab\ncd",
         2,
         2},
        {"backspace removes a break", "ab\ncd", 3, {press(Key::Backspace)}, false, "abcd", 2, 2},
        {"paste keeps breaks and tabs, drops other controls",
         "",
         0,
         {event::Paste{"a\r\nb\rc\u2028d\te\x01\x7f"}},
         false,
         "a\nb\nc\nd\te",
         9,
         9},
        {"invalid UTF-8 is refused whole", "keep", 4, {event::Paste{"ok\n\xff"}}, false, "keep", 4, 4},
        {"an input method's commit",
         "ab",
         1,
         {event::Ime{ImeKind::Preedit, "n"}, event::Ime{ImeKind::Commit, "你\n"}},
         false,
         "a你\nb",
         3,
         3},
        {"multi-byte lines", "日本語\nab", 5, {press(Key::ArrowUp)}, false, "日本語\nab", 1, 1},
        {"undo after a break",
         "ab",
         2,
         {press(Key::Enter), Harness::text("c"), press(Key::Z, kCtrl), press(Key::Z, kCtrl)},
         false,
         "ab",
         2,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new state for each row. set_caret brings the anchor along, which the shift rows rely
        // on: from 1, shift and down give caret 5 with the anchor still at 1.
        TextEditState s;
        s.set_caret(c.caret);
        std::string text = c.text;
        const auto measure = [](std::string_view line, std::vector<float>& xs) { fixed_pitch(line, xs); };
        // The events of a row share one state, so the x kept by the first down is still there for
        // the second. In the first row the caret goes 7, 12, 20; without the kept x it would land
        // on 15, column 2 of the last line.
        for (const Event& e : c.events) apply_multiline_event(s, text, e, measure, c.code);
        EXPECT_EQ(text, c.want_text);
        EXPECT_EQ(s.caret, c.want_caret);
        EXPECT_EQ(s.anchor, c.want_anchor);
    }
}

TEST(MultilineEdit, CleaningRefusesBadBytesAndKeepsLineBreaks) {
    // A \r\n pair becomes one break, so two pairs give two breaks, not four.
    EXPECT_EQ(clean_multi_line("a\r\n\r\nb"), "a\n\nb");
    // U+2029 becomes a line break, while U+0085, the bytes c2 85, is dropped like other control
    // characters.
    EXPECT_EQ(clean_multi_line("x\u2029y\xc2\x85z"), "x\nyz");
    // The first two bytes of a three-byte sequence: cut-off input gives no value at all, not a
    // shortened string.
    EXPECT_EQ(clean_multi_line("\xe6\x97"), std::nullopt);
    EXPECT_EQ(clean_multi_line("\xed\xa0\x80"), std::nullopt);  // a surrogate
}

// Holds what must outlive a frame for an edit with a button below it. The id is written both here
// and in the options, and the two have to match or the focus request would not reach the edit.
struct MultiFixture {
    Harness h{{600, 800}};
    Id id = Id::from_raw(0x3117);
    std::string text;
    MultilineEditOptions options{.id = Id::from_raw(0x3117), .rows = 28, .code = true};
    TextEditOutput last;
    Response after;
    bool focus = false;

    const FullOutput& frame(std::vector<Event> events = {}) {
        return h.run_frame(std::move(events), [&](Context& ctx) {
            // The request is made once and then cleared, so later frames show whether the edit
            // keeps the focus by itself.
            if (focus) ctx.request_focus(id);
            focus = false;
            CentralPanel().show(ctx, [&](Ui& ui) {
                last = multiline_text_edit(ui, text, options);
                after = button(ui, "After");
            });
        });
    }
};

// Counts top-level text shapes only; text nested in a ShapeList would not be included.
std::size_t text_shapes(const FullOutput& out) {
    std::size_t n = 0;
    for (const auto& s : out.shapes) n += std::holds_alternative<TextShape>(s.shape.kind) ? 1 : 0;
    return n;
}

TEST(MultilineEdit, TypingPastingCopyingAndUndoInTheWidget) {
    MultiFixture f;
    f.frame();
    const float row_h = (f.last.response.rect.height() - 4.0f) / 28.0f;
    // Fixed at 28 rows of the monospace font, whatever the text.
    EXPECT_GT(row_h, 10.0f);
    EXPECT_FLOAT_EQ(f.last.response.rect.height(), 28.0f * row_h + 4.0f);
    // The full available width (the panel's, less its margins).
    EXPECT_GT(f.last.response.rect.width(), 560.0f);

    f.focus = true;
    f.frame();
    // Each event acts on the result of the one before, all within a single frame. The text ends up
    // 19 characters long, with the caret at 19.
    f.frame({Harness::text("{"), press(Key::Enter), press(Key::Tab), event::Paste{"\"a\": 1,\r\n\"b\": 2"},
             press(Key::Enter), Harness::text("}")});
    EXPECT_EQ(f.text, "{\n\t\"a\": 1,\n\"b\": 2\n}");
    // Tab stayed in the edit in code mode.
    EXPECT_TRUE(f.h.ctx().has_focus(f.id));
    EXPECT_TRUE(f.last.response.changed);

    // Select the middle two lines and copy them.
    f.frame({press(Key::ArrowUp), press(Key::Home), press(Key::ArrowUp, kShift), press(Key::Home, kShift)});
    // From 19 the caret goes up to 12, home to 11, then with shift up to 2; the anchor stays at
    // 11, where the selection began.
    EXPECT_EQ(f.last.state.caret, 2u);
    EXPECT_EQ(f.last.state.anchor, 11u);
    // Home without shift drops that selection at 2. Down and end with shift then select from 2 to
    // 17, the end of the "b" line without its break.
    const FullOutput& out =
        f.frame({press(Key::Home), press(Key::ArrowDown, kShift), press(Key::End, kShift), event::Copy{}});
    ASSERT_EQ(out.platform.commands.size(), 1u);
    EXPECT_EQ(std::get<command::CopyText>(out.platform.commands[0]).text, "\t\"a\": 1,\n\"b\": 2");

    // Undo walks back through the edits; the first undo takes the closing brace.
    f.frame({press(Key::Z, kCtrl)});
    // The caret moves and the copy since the last edit took up no undo step.
    EXPECT_EQ(f.text, "{\n\t\"a\": 1,\n\"b\": 2\n");
}

TEST(MultilineEdit, AnInputMethodCompositionShowsAtTheCaretUntilCommitted) {
    MultiFixture f;
    f.text = "ab\ncd";
    f.focus = true;
    f.frame();
    // Focus leaves the caret after the last character, so up brings it to the end of "ab". The
    // preedit is kept in the state, not in the text, until the commit.
    const FullOutput& composing = f.frame({press(Key::ArrowUp), event::Ime{ImeKind::Preedit, "ni"}});
    EXPECT_EQ(f.text, "ab\ncd");
    EXPECT_EQ(f.last.state.preedit, "ni");
    ASSERT_TRUE(composing.platform.ime);
    // The caret rectangle sits on the first row.
    EXPECT_LT(composing.platform.ime->cursor_rect.min.y,
              f.last.response.rect.min.y + (f.last.response.rect.height() - 4.0f) / 28.0f);
    f.frame({event::Ime{ImeKind::Commit, "你"}});
    EXPECT_EQ(f.text, "ab你\ncd");
    EXPECT_TRUE(f.last.state.preedit.empty());
}

TEST(MultilineEdit, AHundredThousandLinesLayOutOnlyTheRowsInView) {
    MultiFixture f;
    f.text.reserve(700000);
    for (int i = 0; i < 100000; ++i) f.text += "line " + std::to_string(i) + "\n";
    const FullOutput& top = f.frame();
    EXPECT_LE(text_shapes(top), 29u + 1u);  // 28 rows (one more partly in view), the button
    f.focus = true;
    f.frame();
    // Focus puts the caret at the end, and the view follows it there.
    const FullOutput& end = f.frame({press(Key::ArrowUp)});
    EXPECT_EQ(f.last.state.caret, f.text.size() - std::string("line 99999\n").size());
    EXPECT_GT(f.last.state.scroll_y, 0.0f);
    EXPECT_LE(text_shapes(end), 29u + 1u);
}

}  // namespace
}  // namespace orrin::ulvar::gui
