// The dialog's views: one headless frame per phase.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/update/ui/dialog.hpp"

namespace orrin::update {
namespace {

namespace gui = ulvar::gui;
namespace fs = std::filesystem;
using gui::testing::Harness;

const gui::Id kDialog = gui::id_of("brenik.website.update");

// The default size reads as "1.2 MB" in the dialog. The 64 letters match the length of a SHA-256
// in hex; the tests here neither fetch nor hash a file.
Download release(std::uint64_t size = 1'234'567) {
    return {"0.2.0",
            "orrin-vale-0.2.0-linux-x64.AppImage",
            size,
            std::string(64, 'a'),
            "https://downloads.example/orrin-vale-0.2.0-linux-x64.AppImage",
            "linux-x64",
            "x86_64",
            "appimage"};
}

// What one frame showed. names follows the order of nodes and keeps repeats, so a comparison
// covers order and count as well as text.
struct Shown {
    std::vector<std::string> names;
    std::vector<gui::AccessNode> nodes;
    int hairlines = 0;  // filled rectangles one point high: the modal's dividers and the body's separator
};

// A rectangle counts when it is exactly 1 high and more than 300 wide: 400 by 1 counts, 200 by 1
// does not. Other shape kinds give null from get_if and are passed over.
int hairlines_in(const std::vector<gui::ClippedShape>& shapes) {
    int n = 0;
    for (const gui::ClippedShape& s : shapes) {
        const auto* r = std::get_if<gui::RectShape>(&s.shape.kind);
        if (r != nullptr && r->rect.height() == 1.0f && r->rect.width() > 300.0f) ++n;
    }
    return n;
}

// Draws the dialog in one phase for the life of the object. Actions are returned and not carried
// out, so pressing a button leaves the phase as it was. The harness lasts across frames, which
// keyboard focus needs.
class DialogView {
public:
    explicit DialogView(UpdatePhase phase, bool automatic = true) : phase_(std::move(phase)), automatic_(automatic) {}

    // The callback sets the outcome while run_frame runs; nodes and hairlines are then taken from
    // that frame's output. The returned reference is to outcome_, which the next frame overwrites,
    // so a caller keeping a result must copy it.
    const DialogOutcome& frame(std::vector<gui::Event> events = {}) {
        const gui::FullOutput& out = h_.run_frame(std::move(events), [&](gui::Context& ctx) {
            outcome_ = show_update_dialog(ctx, kDialog, "0.1.7", automatic_, phase_, update_texts(ctx));
        });
        shown_.nodes = out.platform.accessibility;
        shown_.hairlines = hairlines_in(out.shapes);
        shown_.names.clear();
        for (const gui::AccessNode& n : shown_.nodes) shown_.names.push_back(n.name);
        return outcome_;
    }
    // Shown from the second frame on (the kit measures a modal first).
    const Shown& shown() {
        frame();
        frame();
        return shown_;
    }
    // Moves keyboard focus to the control of that name and activates it.
    DialogOutcome press(std::string_view name, std::vector<gui::Event> more = {}) {
        shown();
        for (int i = 0; i < 16; ++i) {
            frame({Harness::key(gui::Key::Tab)});
            const auto focused = h_.ctx().focused();
            const auto node = std::ranges::find_if(shown_.nodes, [&](const gui::AccessNode& n) {
                return focused && n.id == *focused && n.role != gui::Role::Label;
            });
            if (node != shown_.nodes.end() && node->name == name) {
                std::vector<gui::Event> events{Harness::key(gui::Key::Space)};
                // Joined to the same frame as Space, so a test can make two inputs arrive
                // together.
                events.insert(events.end(), more.begin(), more.end());
                return frame(std::move(events));
            }
        }
        // ADD_FAILURE does not return, and the empty outcome then fails the caller's own checks
        // too.
        ADD_FAILURE() << "no control named " << name;
        return {};
    }
    Harness& harness() { return h_; }

private:
    Harness h_;
    UpdatePhase phase_;
    bool automatic_;
    DialogOutcome outcome_;
    Shown shown_;
};

using Names = std::vector<std::string>;

TEST(UpdateDialogView, EachPhaseShowsItsSectionAndButtons) {
    const Names header{"Software Update", "v0.1.7", "Close"};
    // The switch row yields two accessibility nodes with the same text, so the name is expected
    // twice.
    const Names automatic{"Automatically check for updates", "Automatically check for updates"};
    // Joins the names in the order expected: header, phase section, switch row, footer. Checking
    // gives 3 + 1 + 2 + 1 = 7 names, with "Close" both third and last.
    const auto with = [&](Names section, Names footer) {
        Names all = header;
        all.insert(all.end(), section.begin(), section.end());
        all.insert(all.end(), automatic.begin(), automatic.end());
        all.insert(all.end(), footer.begin(), footer.end());
        return all;
    };
    const Names check{"Check for updates", "Close"};
    const Names close{"Close"};
    const fs::path file = "/cache/orrin-vale-0.2.0-linux-x64.AppImage";
    const struct {
        UpdatePhase phase;
        Names names;
    } cases[] = {
        {phase::Idle{}, with({}, check)},
        {phase::Checking{}, with({"Checking…"}, close)},
        {phase::UpToDate{}, with({"You are up to date", "v0.1.7"}, check)},
        {phase::NewVersion{release()},
         with({"New version", "1.2 MB", "v0.1.7", "v0.2.0"}, {"Download update", "Close"})},
        {phase::Downloading{0, 1'234'567}, with({"Downloading"}, close)},
        {phase::Downloaded{release(0), file, std::nullopt},
         with({"New version", "v0.2.0", "0.0 MB", "Show downloaded installer"}, {"Install update", "Close"})},
        {phase::Downloaded{release(), file, "The saved installer failed verification."},
         with({"Update did not complete", "The saved installer failed verification.", "New version", "v0.2.0", "1.2 MB",
               "Show downloaded installer"},
              {"Install update", "Close"})},
        {phase::Installing{}, with({"Preparing installation…"}, close)},
        {phase::Ready{}, with({"Update ready. Save your work, quit the app normally, then reopen it."}, close)},
        {phase::Failure{"offline"}, with({"Update did not complete", "offline"}, check)},
        {phase::Incomplete{}, with({"Update did not complete"}, check)},
    };
    // Idle has no section separator, so its count is the baseline for the other phases. The int is
    // copied before the temporary view is destroyed.
    const int idle_lines = DialogView(phase::Idle{}).shown().hairlines;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase.index());
        DialogView view(c.phase);
        const Shown& shown = view.shown();
        EXPECT_EQ(shown.names, c.names);
        // The separator between the phase section and the switch row, outside Idle only.
        if (c.phase.index() != 0) {
            EXPECT_EQ(shown.hairlines, idle_lines + 1);
        }
    }
}

TEST(UpdateDialogView, SizesAndBars) {
    EXPECT_EQ(megabytes_text(1'234'567), "1.2 MB");
    EXPECT_EQ(megabytes_text(0), "0.0 MB");
    // Shows that a megabyte is 1,000,000 bytes: with 1,048,576 this would read 238.4.
    EXPECT_EQ(megabytes_text(250'000'000), "250.0 MB");
    EXPECT_EQ(progress_text(600'000, 1'234'567), "0.6 / 1.2 MB");
    // With 0 expected the bar stays at 0% even after 10 bytes, since no fraction can be formed;
    // 1500 of 1000 is held at 100%.
    const struct {
        std::uint64_t received, expected;
        const char* percent;
    } bars[] = {{0, 0, "0%"}, {10, 0, "0%"}, {500, 1000, "50%"}, {1500, 1000, "100%"}};
    for (const auto& b : bars) {
        DialogView view(phase::Downloading{b.received, b.expected});
        const Shown& shown = view.shown();
        const auto bar = std::ranges::find_if(
            shown.nodes, [](const gui::AccessNode& n) { return n.role == gui::Role::ProgressIndicator; });
        ASSERT_NE(bar, shown.nodes.end());
        EXPECT_EQ(bar->name, "Downloading");
        EXPECT_EQ(bar->value, b.percent) << b.received << "/" << b.expected;
    }
}

TEST(UpdateDialogView, ButtonsRecordTheirActions) {
    const fs::path file = "/cache/orrin-vale-0.2.0-linux-x64.AppImage";
    {
        DialogView view(phase::Idle{});
        const DialogOutcome r = view.press("Check for updates");
        ASSERT_EQ(r.actions.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<action::Check>(r.actions[0]));
        EXPECT_FALSE(r.closed);
    }
    {
        DialogView view(phase::Idle{}, true);
        const DialogOutcome r = view.press("Automatically check for updates");
        ASSERT_EQ(r.actions.size(), 1u);
        const auto* set = std::get_if<action::SetAutomatic>(&r.actions[0]);
        ASSERT_NE(set, nullptr);
        // The switch starts on, so the press asks for off: the action carries the wanted state,
        // not a bare toggle.
        EXPECT_FALSE(set->on);
    }
    {
        DialogView view(phase::NewVersion{release()});
        const DialogOutcome r = view.press("Download update");
        ASSERT_EQ(r.actions.size(), 1u);
        const auto* start = std::get_if<action::StartDownload>(&r.actions[0]);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->release, release());
    }
    {
        // The failure text must not take away either button, so both are pressed with it set.
        DialogView view(phase::Downloaded{release(), file, "boom"});
        const DialogOutcome shown = view.press("Show downloaded installer");
        ASSERT_EQ(shown.actions.size(), 1u);
        EXPECT_EQ(std::get<action::ShowInstaller>(shown.actions[0]).path, file);
        // A fresh view, so that focus for the second press does not start from where the first one
        // left it.
        DialogView again(phase::Downloaded{release(), file, "boom"});
        const DialogOutcome install = again.press("Install update");
        ASSERT_EQ(install.actions.size(), 1u);
        const auto& start = std::get<action::StartInstall>(install.actions[0]);
        EXPECT_EQ(start.path, file);
        EXPECT_EQ(start.release, release());
    }
}

TEST(UpdateDialogView, CloseAndEscapeInOneFrameCloseOnce) {
    DialogView view(phase::Ready{});
    // Space on "Close" and Escape arrive in one frame. closed is a single flag and closing records
    // no action, so the two together look like one close.
    const DialogOutcome r = view.press("Close", {Harness::key(gui::Key::Escape)});
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.actions.empty());
    DialogView plain(phase::Ready{});
    plain.shown();
    EXPECT_TRUE(plain.frame({Harness::key(gui::Key::Escape)}).closed);
}

TEST(UpdateDialogView, FollowsTheKitLanguage) {
    DialogView view(phase::UpToDate{});
    // Sets the language in a frame that draws no dialog. The harness's context keeps it, so the
    // frames that shown() runs afterwards are in Chinese.
    view.harness().run_frame(
        [](gui::Context& ctx) { ulvar::kit::set_kit_language(ctx, ulvar::kit::Language::ChineseSimplified); });
    const Shown& shown = view.shown();
    ASSERT_FALSE(shown.names.empty());
    EXPECT_EQ(shown.names[0], "软件更新");
    EXPECT_NE(std::ranges::find(shown.names, "已是最新版本"), shown.names.end());
    EXPECT_NE(std::ranges::find(shown.names, "检查更新"), shown.names.end());
}

}  // namespace
}  // namespace orrin::update
