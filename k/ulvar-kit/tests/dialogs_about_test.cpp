/*
 * Tests the about dialog in two ways: its text and size functions are called directly, and whole
 * frames of it run in a harness window. AboutFrames holds the spec, the texts and the last
 * decision, so a test edits those fields, runs frames and reads back the decision, the platform
 * commands and the accessibility nodes. A click takes three steps: settle so that rect_of can find
 * the widget, a frame that moves the pointer there, then a frame with press and release. The copy
 * button is also run alone, with a time step chosen to land inside its feedback.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_fixture.hpp"
#include "orrin/ulvar/kit/dialogs/about.hpp"
#include "orrin/ulvar/kit/dialogs/texts.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::DialogFrames;
using testing::shapes_of;

const std::array<AboutFact, 2> kFacts{{{"Engine", "4.2", 1}, {"Renderer", "Vulkan", 0}}};
// The key equals the product_id in spec(), which is why the footer's Website link is expected to
// open this page and not the home address in kSettings.
constexpr std::array<ProductPage, 1> kPages{{{"vale", "https://pages.test/vale"}}};
const ReleaseSettings kSettings{"https://home.test/", "https://home.test/privacy", kPages};

// Takes a copy of the English record, so replacing the maker line here leaves the shared record
// that dialog_texts_for returns by reference unchanged.
DialogTexts test_texts() {
    DialogTexts texts = dialog_texts_for(0);
    texts.rows[dialog_text::kMakerLine] = "Made by Test";
    return texts;
}

// Leaves edition, folder and both footer buttons unset. Each test switches on what it needs, and
// line counts such as the five lines of the copied summary rest on that.
AboutSpec spec() {
    return {.product_id = "vale",
            .product_name = "Orrin Vale",
            .version = "1.4.0",
            .description = "A modular synthesizer.",
            .facts = kFacts,
            .id = gui::id_of("about"),
            .width = 520.0f};
}

// Splits at newlines without copying: the views point into the caller's string, which must outlive
// them. What follows the last newline is pushed too, so "a\nb" gives two lines, "a\n" gives "a"
// and an empty line, and an empty text gives one empty line. A stray final newline therefore shows
// up as an extra line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', at)) {
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    lines.push_back(text.substr(at));
    return lines;
}

// In the path table, the home part becomes "~" only when a slash follows the user name:
// "/home/ann/" is shortened but "/home/ann" stays whole. The name itself may be empty, so
// "/home//x" gives "~/x".
TEST(KitAbout, SubtitleWidthSummaryAndDisplayPath) {
    const DialogTexts& en = dialog_texts_for(0);
    AboutSpec s = spec();
    EXPECT_EQ(about_dialog::subtitle(s, en), "Official Direct Release · Linux · x86_64");
    s.edition = "Studio";
    EXPECT_EQ(about_dialog::subtitle(s, en), "Studio · Linux · x86_64");
    EXPECT_EQ(about_dialog::subtitle(s, dialog_texts_for(5)), "Studio · Linux · x86_64");

    // A width that is not finite falls back to 520, a small one is raised to 240, and 600 passes
    // through unchanged.
    EXPECT_EQ(about_dialog::sheet_width(std::numeric_limits<float>::quiet_NaN()), 520.0f);
    EXPECT_EQ(about_dialog::sheet_width(std::numeric_limits<float>::infinity()), 520.0f);
    EXPECT_EQ(about_dialog::sheet_width(100.0f), 240.0f);
    EXPECT_EQ(about_dialog::sheet_width(600.0f), 600.0f);

    s.edition.reset();
    // Kept in a named string because lines_of returns views into it; a temporary would be gone
    // before the comparison ends its use in later statements.
    const std::string five = copy_info_text(s, en);
    EXPECT_EQ(lines_of(five),
              (std::vector<std::string_view>{"Orrin Vale v1.4.0", "Build: Official Direct Release",
                                             "Platform: Linux · x86_64", "Engine: 4.2", "Renderer: Vulkan"}));
    // The folder adds a line at the end and the edition one after the name, so the five lines
    // above become seven: name, edition, build, platform, two facts, folder.
    s.folder = AboutFolder{"Data", "/home/ann/vale"};
    s.edition = "Studio";
    const std::string six_text = copy_info_text(s, en);
    const auto six = lines_of(six_text);
    ASSERT_EQ(six.size(), 7u);  // the edition line as well
    EXPECT_EQ(six[1], "Edition: Studio");
    EXPECT_EQ(six[6], "Data: /home/ann/vale");
    s.edition.reset();
    EXPECT_EQ(lines_of(copy_info_text(s, en)).size(), 6u);
    EXPECT_NE(copy_info_text(s, en).back(), '\n');

    // clang-format off
    const struct { std::string_view path, shown; } paths[] = {
        {"/home/ann/x", "~/x"}, {"/home/ann/", "~/"}, {"/home/ann", "/home/ann"}, {"/Users/ann", "/Users/ann"},
        {"/Users/bob/Music", "~/Music"}, {"/opt/x", "/opt/x"}, {"", ""}, {"/home//x", "~/x"},
    };
    // clang-format on
    for (const auto& c : paths) EXPECT_EQ(about_dialog::display_path(c.path), c.shown) << c.path;
}

// Frames of the about dialog with the test's texts and settings.
struct AboutFrames {
    DialogFrames f;
    AboutSpec s = spec();
    DialogTexts texts = test_texts();
    DialogDecision decision = DialogDecision::None;
    // Null until the first frame has run, so nodes_named may be called only after frame() or
    // settle().
    const gui::FullOutput* out = nullptr;

    // The decision is overwritten by each pass of the frame, so what a test reads afterwards is
    // the decision of the last pass.
    const gui::FullOutput& frame(std::vector<gui::Event> events = {}) {
        out = &f.frame(std::move(events),
                       [&](gui::Context& ctx) { decision = about_dialog::show(s, ctx, nullptr, texts, kSettings); });
        return *out;
    }
    // Positions lag by a frame: they were collected at the start of the latest frame, for the
    // nodes reported by the one before. An unknown name gives a default rectangle, hence the width
    // checks before clicks.
    gui::Rect rect_of(std::string_view name) { return f.rect_of(name); }
    // After the first frame no rectangles are known yet, because there were no earlier nodes to
    // look up. The further frames fill them in and give the layout time to use sizes it measured
    // before.
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    int nodes_named(std::string_view name) const {
        return static_cast<int>(
            std::ranges::count_if(out->platform.accessibility, [&](const auto& n) { return n.name == name; }));
    }
};

// The click on the button and Escape arrive in the same frame, and the click's decision must win.
// The quiet frame after it reads None, so the Escape is dropped and not held back; a later Escape
// on its own does close the dialog.
TEST(KitAbout, CopyInfoCopiesOnceAndOutranksEscape) {
    AboutFrames a;
    a.settle();
    const gui::Rect copy = a.rect_of("Copy Info");
    ASSERT_GT(copy.width(), 0.0f);
    a.frame({Harness::move(copy.center())});
    const auto& out =
        a.frame({Harness::press(copy.center()), Harness::release(copy.center()), Harness::key(gui::Key::Escape)});
    EXPECT_EQ(a.decision, DialogDecision::BodyFirst);
    ASSERT_EQ(out.platform.commands.size(), 1u);
    EXPECT_EQ(std::get<gui::command::CopyText>(out.platform.commands[0]).text, copy_info_text(a.s, a.texts));
    a.frame();
    EXPECT_EQ(a.decision, DialogDecision::None);
    EXPECT_EQ(a.nodes_named("Copied"), 1);
    a.frame({Harness::key(gui::Key::Escape)});
    EXPECT_EQ(a.decision, DialogDecision::Closed);
}

// Runs once with motion and once with reduced motion. The changed label must show in both cases,
// while the ring may be drawn only in the first.
TEST(KitAbout, CopiedFeedbackAndItsRing) {
    for (const bool reduced : {false, true}) {
        Harness h({400, 200}, 0.23);
        Theme theme = testing::compact(Theme::dark_palette(), reduced);
        const gui::Id id = gui::id_of("copy");
        const DialogTexts& en = dialog_texts_for(0);
        bool copied = false;
        gui::Rect button;
        const auto frame = [&](std::vector<gui::Event> events = {}) -> const gui::FullOutput& {
            return h.run_frame(std::move(events), [&](gui::Context& ctx) {
                set_theme(theme, ctx);
                gui::Ui ui(ctx, gui::id_of("root"), gui::LayerId::background(), {{100, 80}, {400, 200}});
                // Read before the button takes its space, so this is the button's top left corner.
                // The rectangle stored from it is a mere 1 × 1 marker; only its min is used.
                const gui::Pos2 at = ui.available_rect().min;
                copied = copy_button(ui, id, en, "Copy Info", "summary");
                button = {at, {at.x + 1, at.y + 1}};
            });
        };
        // This frame exists to learn the button's position, from which the click point 10 right
        // and 10 down is worked out.
        frame();
        const gui::Pos2 p{button.min.x + 10.0f, button.min.y + 10.0f};
        frame({Harness::move(p)});
        frame({Harness::press(p), Harness::release(p)});
        EXPECT_TRUE(copied);
        // 0.23 s later: half way through the ring's 0.46 s; h = 0.75.
        const auto& half = frame();
        EXPECT_FALSE(copied);
        const auto& node = half.platform.accessibility.back();
        EXPECT_EQ(node.name, "Copied");
        EXPECT_TRUE(node.selected);
        int rings = 0;
        for (const auto& r : shapes_of<gui::RectShape>(half)) {
            // The ring is recognised by its stroke of 1.5 together with a radius of 8; other
            // rectangles in the frame are passed over.
            if (r.stroke.width != 1.5f || r.corner_radius != gui::CornerRadius::same(8)) continue;
            ++rings;
            EXPECT_EQ(r.stroke.color.a, 35);  // round(0.25 × 140)
            EXPECT_EQ(r.rect.min.x, button.min.x - 7.5f);
        }
        EXPECT_EQ(rings, reduced ? 0 : 1);
        // Still "Copied" at 1.61 s, back at 1.84 s.
        for (int i = 0; i < 5; ++i) frame();
        // Counted in steps of 0.23 s after the click: one for the half-way frame, five in the
        // loop, so this frame is the seventh (1.61 s) and the next is the eighth (1.84 s).
        // Changing the harness step moves all of these points.
        EXPECT_EQ(frame().platform.accessibility.back().name, "Copied");
        const auto& late = frame();
        EXPECT_EQ(late.platform.accessibility.back().name, "Copy Info");
    }
}

// Covers the three footer layouts and what its links and buttons report. Links leave a platform
// command, while a button comes back as the dialog's decision.
TEST(KitAbout, FooterLinksButtonsAndTheirLayout) {
    AboutFrames a;
    a.s.show_notices = true;
    a.s.show_shortcuts = true;
    a.settle();
    // Wide: one row, "Shortcuts" left of "Notices", both level with the links.
    gui::Rect notices = a.rect_of("Notices");
    gui::Rect shortcuts = a.rect_of("Shortcuts");
    gui::Rect privacy = a.rect_of("Privacy Policy");
    EXPECT_LT(shortcuts.max.x, notices.min.x);
    EXPECT_LT(privacy.max.x, shortcuts.min.x);
    EXPECT_NEAR(notices.center().y, privacy.center().y, 2.0f);
    // A link opens its address in a new tab.
    a.frame({Harness::move(privacy.center())});
    const auto& out = a.frame({Harness::press(privacy.center()), Harness::release(privacy.center())});
    ASSERT_EQ(out.platform.commands.size(), 1u);
    EXPECT_EQ(std::get<gui::command::OpenUrl>(out.platform.commands[0]),
              (gui::command::OpenUrl{"https://home.test/privacy", true}));
    const gui::Rect web = a.rect_of("Website");
    a.frame({Harness::move(web.center())});
    const auto& web_out = a.frame({Harness::press(web.center()), Harness::release(web.center())});
    ASSERT_EQ(web_out.platform.commands.size(), 1u);
    EXPECT_EQ(std::get<gui::command::OpenUrl>(web_out.platform.commands[0]).url, "https://pages.test/vale");
    // A button's choice.
    a.frame({Harness::move(notices.center())});
    a.frame({Harness::press(notices.center()), Harness::release(notices.center())});
    EXPECT_EQ(a.decision, DialogDecision::FooterFirst);

    // Narrow: the buttons sit on a row above the links.
    AboutFrames narrow;
    // A fresh set of frames, given its narrow screen before the first frame, so nothing measured
    // at the wide size carries over.
    narrow.s.show_notices = true;
    narrow.s.show_shortcuts = true;
    narrow.f.h.set_screen({300, 700});
    narrow.settle();
    notices = narrow.rect_of("Notices");
    shortcuts = narrow.rect_of("Shortcuts");
    privacy = narrow.rect_of("Privacy Policy");
    EXPECT_LT(shortcuts.max.x, notices.min.x);
    EXPECT_LT(notices.max.y, privacy.min.y);
    // Neither button: one row at any width.
    AboutFrames plain;
    plain.f.h.set_screen({300, 700});
    plain.settle();
    EXPECT_EQ(plain.nodes_named("Notices"), 0);
    EXPECT_NEAR(plain.rect_of("Privacy Policy").center().y, plain.rect_of("Made by Test").center().y, 2.0f);
}

// Separators stand between neighbouring texts: maker line, website and privacy link need two, and
// without the website the remaining two texts need one.
TEST(KitAbout, EmptyWebsiteTextLeavesOneSeparator) {
    AboutFrames a;
    a.settle();
    EXPECT_EQ(a.nodes_named("·"), 2);
    EXPECT_EQ(a.nodes_named("Website"), 1);
    a.texts.rows[dialog_text::kWebsite] = "";
    a.settle();
    EXPECT_EQ(a.nodes_named("·"), 1);
    EXPECT_EQ(a.nodes_named("Made by Test"), 1);
    EXPECT_EQ(a.nodes_named("Privacy Policy"), 1);
}

TEST(KitAbout, DetailsCardShortensLongValuesAndReportsTheFolderButton) {
    AboutFrames a;
    const std::string long_value(400, 'x');
    const std::array<AboutFact, 1> facts{{{"Key", long_value, 0}}};
    a.s.facts = facts;
    // Replacing the home part by "~" still leaves 302 of the 310 characters, so the value fits the
    // card only if it is cut as well.
    const std::string long_path = "/home/ann/" + std::string(300, 'd');
    a.s.folder = AboutFolder{"Data", long_path};
    a.s.width = std::numeric_limits<float>::quiet_NaN();
    a.settle();
    EXPECT_TRUE(testing::all_finite(*a.out));
    const gui::Rect open = a.rect_of("Open Folder");
    ASSERT_GT(open.width(), 0.0f);
    a.frame({Harness::move(open.center())});
    a.frame({Harness::press(open.center()), Harness::release(open.center())});
    EXPECT_EQ(a.decision, DialogDecision::BodySecond);
    // Every text stays inside the card.
    gui::Rect card;
    for (const auto& r : shapes_of<gui::RectShape>(*a.out)) {
        // The card is picked out as the opaque rectangle with a radius of 12; if several match,
        // the last one drawn is taken.
        if (r.corner_radius == gui::CornerRadius::same(12) && r.fill.a == 255) card = r.rect;
    }
    for (const auto& t : shapes_of<gui::TextShape>(*a.out)) {
        // Checks the right edge of each text, start plus laid-out width, with half a unit of
        // tolerance for rounding.
        EXPECT_LE(t.pos.x + t.galley->width(), card.max.x + 0.5f);
    }
}

}  // namespace
}  // namespace orrin::ulvar::kit
