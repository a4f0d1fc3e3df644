/*
 * Drives the search field through simulated frames and checks its width, clear button, Escape
 * handling, composition, text cleaning, undo and painted frame. SearchFrames keeps the text and
 * options between frames, and each run() shows the field again under the same salt, so focus,
 * caret and undo history carry over from one run to the next. A test changes the members or passes
 * events, calls run(), then reads text, last and the returned output. The width fitting and the
 * search matching are plain functions, tested from tables without a frame.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_widget_fixture.hpp"
#include "orrin/ulvar/gui/widgets/text_edit.hpp"
#include "orrin/ulvar/kit/components/search_field.hpp"
#include "orrin/ulvar/kit/primitives/ids.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::compact;
using testing::WidgetFrames;

gui::Event ime(gui::ImeKind kind, std::string text = {}) { return gui::event::Ime{kind, std::move(text)}; }

// The field edits text in place, so a test sees typed, pasted and cleared text here and may also
// set it before a run.
struct SearchFrames : WidgetFrames {
    std::string text;
    std::optional<float> width{};
    std::optional<float> available{};  // the region's width
    std::optional<std::string_view> key_hint{};
    SearchFieldResponse last;

    const gui::FullOutput& run(std::vector<gui::Event> events = {}) {
        return frame(std::move(events), [&](gui::Ui& ui) {
            // The limit has to be set before the field is shown, because the field fits itself to
            // the room it finds.
            if (available) ui.set_max_width(*available);
            last = search_field(ui, {.width = width,
                                     .id_salt = 7,
                                     .text = text,
                                     .placeholder = "Search",
                                     .clear_label = "Clear search",
                                     .key_hint = key_hint});
        });
    }
    // Taken from the last response, so it names the field only after the first run().
    gui::Id input() const { return last.response.id; }
    bool focused() { return h.ctx().has_focus(input()); }
    // Reads the composition flag stored in the context under an id derived from the input's own, 1
    // while composing and 0 otherwise.
    std::uint8_t composing() { return ctx_temp_flag_get(h.ctx(), part_id(input(), "ime-composition")); }
    // Two runs are needed: the first yields the id that the focus request names, and the second
    // shows the field with that request in place.
    void focus_input() {
        run();
        focus = input();
        run();
    }
};

bool has_node(const gui::FullOutput& out, std::string_view name) {
    for (const auto& n : out.platform.accessibility) {
        if (n.name == name) return true;
    }
    return false;
}

TEST(KitSearchField, FitControlWidth) {
    // The minimum beats a smaller wish (30 becomes 72), but the available room beats the minimum
    // (50 stays 50), down to a floor of 24 when only 10 is left. An endless wish fills finite
    // room, so 500 gives 500. With both endless the result is 240, or the minimum if that is
    // larger, as with 300.
    constexpr float inf = std::numeric_limits<float>::infinity();
    // clang-format off
    const struct { float avail, desired, minimum, want; } cases[] = {
        {50, 280, 72, 50}, {500, 30, 72, 72}, {inf, inf, 72, 240}, {inf, 100, 72, 100}, {inf, 30, 72, 72},
        {500, inf, 72, 500}, {10, 280, 72, 24}, {inf, inf, 300, 300},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(fit_control_width(c.avail, c.desired, c.minimum), c.want) << c.avail << " " << c.desired;
    }
}

// The button appears from 52 points and the left lead grows from 4 to 28 at 64. The text ends 8
// before the edge without a button (51 gives 43) and 28 before it with one (63 gives 35). At 52
// and 64 that would leave only 20 and 8 points, so the expected ends of 28 and 52 keep the text 24
// wide. A hint beside existing text reserves nothing more: 200 still gives 172.
TEST(KitSearchField, ClearButtonLeadAndReservesByWidth) {
    // clang-format off
    const struct { float width; const char* text; bool hint; bool clear; float left, right; } cases[] = {
        {51, "pad", false, false, 4, 43},  {52, "pad", false, true, 4, 28},   {63, "pad", false, true, 4, 35},
        {64, "pad", false, true, 28, 52},  {200, "", true, false, 28, -1},    {200, "pad", true, true, 28, 172},
    };
    // clang-format on
    for (const auto& c : cases) {
        SearchFrames f;
        f.theme = compact(Theme::dark_palette());
        f.available = c.width;  // narrower than the field's minimum of 72
        f.text = c.text;
        if (c.hint) f.key_hint = "/";
        const auto& out = f.run();
        EXPECT_EQ(has_node(out, "Clear search"), c.clear) << c.width;
        const gui::Rect r = f.last.response.rect;
        EXPECT_EQ(r.min.x, c.left) << c.width;
        // A right end of -1 marks the case whose exact end isn't tabulated; there the text only
        // has to stop short of 172.
        if (c.right >= 0) {
            EXPECT_EQ(r.max.x, c.right) << c.width;
        } else {
            EXPECT_LT(r.max.x, 200.0f - 8.0f - 20.0f) << "the hint's reserve narrows the text";
        }
    }
}

TEST(KitSearchField, EscapeClearsThenReleasesFocus) {
    SearchFrames f;
    f.text = "pad";
    f.focus_input();
    ASSERT_TRUE(f.focused());
    // The first Escape finds text, so it empties the field and keeps the focus. The second finds
    // it empty and gives the focus up.
    const auto& out = f.run({Harness::key(gui::Key::Escape)});
    EXPECT_EQ(f.text, "");
    EXPECT_TRUE(f.last.cleared);
    // One event carries both the old and the new text, so the clearing is announced as a single
    // edit.
    ASSERT_EQ(out.platform.access_events.size(), 1u);
    EXPECT_EQ(out.platform.access_events[0].value, "");
    EXPECT_EQ(out.platform.access_events[0].previous, "pad");
    EXPECT_TRUE(f.last.response.changed);
    f.run();
    EXPECT_TRUE(f.focused());
    EXPECT_FALSE(f.last.cleared);
    f.run({Harness::key(gui::Key::Escape)});
    // The focus is read after one more frame without events, as it is after the first Escape.
    f.run();
    EXPECT_FALSE(f.focused());
}

TEST(KitSearchField, CompositionKeepsEscapeAndAPressOrTabEndsIt) {
    for (const bool tab : {false, true}) {
        SearchFrames f;
        f.text = "pad";
        f.focus_input();
        f.run({ime(gui::ImeKind::Enabled), ime(gui::ImeKind::Preedit, "ni")});
        EXPECT_EQ(f.composing(), 1);
        // During composition Escape belongs to the input method, so neither the text nor the focus
        // may change.
        f.run({Harness::key(gui::Key::Escape)});
        EXPECT_EQ(f.text, "pad");
        EXPECT_FALSE(f.last.cleared);
        f.run();
        EXPECT_TRUE(f.focused());
        const gui::Pos2 outside{300, 250};
        // The preedit comes first in the same frame, so the flag must end at 0 even though
        // composition was renewed just before the press or Tab.
        f.run({ime(gui::ImeKind::Preedit, "nih"), tab ? Harness::key(gui::Key::Tab) : Harness::press(outside)});
        EXPECT_EQ(f.composing(), 0) << tab;
    }
}

TEST(KitSearchField, ClearButtonEmptiesRefocusesAndUndoRestores) {
    SearchFrames f;
    f.width = 200;
    f.text = "warm pad";
    f.run();
    // The button's centre lies 14 points in from the right end of the 200-point field, so this
    // position depends on the width set above.
    const gui::Pos2 clear{200 - 14, 12};
    f.run({Harness::move(clear), Harness::press(clear)});
    f.run({Harness::release(clear)});
    EXPECT_EQ(f.text, "");
    EXPECT_TRUE(f.last.cleared);
    EXPECT_TRUE(f.last.response.changed);
    // The caret is kept in the context, apart from the text. It has to return to 0 with the
    // clearing, or it would point past the end of the empty string.
    const auto state = gui::TextEditState::load(f.h.ctx(), f.input());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->caret, 0u);
    f.run();
    EXPECT_TRUE(f.focused());
    // Clearing is recorded as an edit in the undo history, so one undo brings back the whole text.
    f.run({Harness::key(gui::Key::Z, gui::Modifiers::ctrl_key())});
    EXPECT_EQ(f.text, "warm pad");
}

TEST(KitSearchField, TypedPastedAndComposedTextIsCleanedByTheInput) {
    SearchFrames f;
    f.focus_input();
    f.run({Harness::text("a\tb")});
    EXPECT_EQ(f.composing(), 0);  // no input-method events, as in the plug-in's window
    // The tab typed before and the line break here each become a space, and the control character
    // is dropped, giving "a b" and then " cd". The literal is split because "\x01d" would be read
    // as one hex escape.
    f.run(
        {gui::event::Paste{"\nc\x01"
                           "d"}});
    EXPECT_EQ(f.text, "a b cd");
    f.run({gui::event::Paste{"\xff\xfe"}});  // invalid UTF-8 is refused whole
    // Preedit text is provisional and stays out of the string; only the commit appends to it.
    f.run({ime(gui::ImeKind::Preedit, "ni")});
    EXPECT_EQ(f.text, "a b cd");
    f.run({ime(gui::ImeKind::Commit, "\xe4\xbd\xa0")});
    EXPECT_EQ(f.text, "a b cd\xe4\xbd\xa0");
}

// Returns the first shape list in the output, or null. The pointer refers into the output, so it
// is good only as long as that is.
const gui::ShapeList* frame_list(const gui::FullOutput& out) {
    for (const auto& s : out.shapes) {
        if (const auto* l = std::get_if<gui::ShapeList>(&s.shape.kind)) return l;
    }
    return nullptr;
}

TEST(KitSearchField, FrameFillsOneSlotBeneathTheInput) {
    SearchFrames f;
    f.theme = compact(Theme::dark_palette(), true);
    const auto& rest = f.run();
    ASSERT_NE(frame_list(rest), nullptr);
    EXPECT_EQ(frame_list(rest)->size(), 3u);  // body, bottom line, border
    // Being the first shape puts the frame beneath the text, which is painted after it.
    EXPECT_TRUE(std::holds_alternative<gui::ShapeList>(rest.shapes.front().shape.kind));
    f.focus = f.input();
    f.run();
    const auto& focused = f.run();
    const gui::ShapeList* list = frame_list(focused);
    ASSERT_NE(list, nullptr);
    // Focus adds a halo at the front of the list, which moves the border from index 2 to 3. The
    // size is asserted first because the indexing below relies on it.
    ASSERT_EQ(list->size(), 4u);
    const auto& halo = std::get<gui::RectShape>((*list)[0].kind);
    const auto& border = std::get<gui::RectShape>((*list)[3].kind);
    EXPECT_EQ(halo.stroke.width, 3.0f);
    EXPECT_EQ(halo.stroke.color, gui::from_rgba_unmultiplied(f.theme.accent.r, f.theme.accent.g, f.theme.accent.b, 38));
    EXPECT_EQ(border.stroke.width, 1.5f);
    EXPECT_EQ(border.stroke.color, f.theme.accent);
}

// Only the entry is lowercased, so "Pad" misses "Pads" and callers must pass a lowercase query.
// The two strings of an entry are searched separately: "ab" is not found across "xA" and "B".
// Spaces count exactly, so "d p" misses "Bad  Pad" with its two spaces and matches through "Odd
// Pair".
TEST(KitSearchField, MatchesSearch) {
    // clang-format off
    const struct { const char* query; SearchEntry entry; bool want; } cases[] = {
        {"", {"Anything"}, true}, {"pad", {"Pads"}, true}, {"pad", {"Bass", "Warm pad"}, true},
        {"Pad", {"Pads"}, false}, {"pad", {"Bass"}, false}, {"lead", {"Bass", "Warm pad"}, false},
        {"\xc3\xa9t\xc3\xa9", {"\xc3\x89T\xc3\x89"}, true}, {"pads", {"PAD"}, false}, {"d p", {"Bad  Pad", "Odd Pair"}, true},
        {"\xcf\x83", {"\xce\xa3" "A"}, true}, {"ab", {"xA", "B"}, false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(matches_search(c.query, c.entry), c.want) << c.query << " " << c.entry.label;
}

}  // namespace
}  // namespace orrin::ulvar::kit
