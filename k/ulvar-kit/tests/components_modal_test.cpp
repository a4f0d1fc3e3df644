/*
 * Checks the modal dialog from its pure geometry and painters up to whole frames with input. Most
 * tests show the same dialog id through DialogFrames with a Body that records where it was laid
 * out, then read the ModalResponse. Closing is only reported, so the caller decides whether to
 * show the dialog again. Some results depend on earlier frames: the entrance start time and the
 * footer height are remembered in the context, which is why several tests run a few frames before
 * asserting.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_fixture.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/components/modal/chrome.hpp"
#include "orrin/ulvar/kit/components/modal/paint.hpp"
#include "orrin/ulvar/kit/components/modal/widget.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::click_at;
using testing::DialogFrames;
using testing::shapes_of;

// The footer height is stored under a key derived from this id, so tests that read it must derive
// the key from the same one. Each test builds its own context, which keeps remembered values from
// leaking between them.
const gui::Id kModal = gui::id_of("test-modal");

// Unset options keep their defaults, and the tests rely on them: the backdrop and Escape both
// close the dialog, and it is not a startup dialog.
ModalOptions options(float width = 420.0f) {
    return {.id = kModal, .title = "Unsaved changes", .close_label = "Close", .width = width};
}

// Body of a fixed height; records the body region's clip (the scroll area's viewport).
struct Body {
    float height = 60.0f;
    gui::Rect viewport{};
    gui::Rect block{};
    // Tests read the recorded rectangles after modal::show returns, so this very object has to be
    // called, not a copy. The block may be taller than the viewport, which is how a test forces
    // scrolling.
    void operator()(gui::Ui& ui) {
        viewport = ui.clip_rect();
        block = ui.allocate_exact_size({100.0f, height}, gui::Sense::hover()).rect;
    }
};

TEST(KitModal, RegionCardWidthAndHeightLimit) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // clang-format off
    const struct { gui::Vec2 screen; float width; std::optional<float> max_height; gui::Rect region; float w, h; } cases[] = {
        {{1000, 700}, 420, std::nullopt, {{12, 8}, {988, 692}}, 420, 684},
        {{1000, 700}, 420, 50.0f, {{12, 8}, {988, 692}}, 420, 120},
        {{1000, 700}, 100, 900.0f, {{12, 8}, {988, 692}}, 180, 684},
        {{1000, 700}, nan, nan, {{12, 8}, {988, 692}}, 976, 684},
        // Narrower than 180 plus margins: the card takes the region's width.
        {{150, 400}, 420, std::nullopt, {{12, 8}, {138, 392}}, 126, 384},
        {{190, 400}, 420, std::nullopt, {{12, 8}, {178, 392}}, 166, 384},
        // 30 high: the region starts 3 below the top and is 32 high, past the bottom edge.
        {{400, 30}, 420, std::nullopt, {{12, 3}, {388, 35}}, 376, 32},
    };
    // clang-format on
    for (const auto& c : cases) {
        const gui::Rect region = modal::content_rect(gui::Rect{{0, 0}, {c.screen.x, c.screen.y}});
        EXPECT_EQ(region, c.region) << c.screen.x << "x" << c.screen.y;
        // Width is held between 180 and the region's width, height between 120 and the region's
        // height, and the region wins when it is smaller than the minimum. So 100 becomes 180, a
        // limit of 50 becomes 120, but a region 126 wide gives 126. NaN counts as no limit: 1000 -
        // 24 = 976 wide and 700 - 16 = 684 high.
        const auto g = modal::geometry(region, c.width, c.max_height);
        EXPECT_EQ(g.width, c.w) << c.screen.x << "x" << c.screen.y;
        EXPECT_EQ(g.height_limit, c.h) << c.screen.x << "x" << c.screen.y;
    }
    // The shown card has the width it was given.
    DialogFrames f({190, 400});
    ModalResponse r;
    Body body;
    // The second frame's response is the one checked: 190 - 24 = 166 wide, starting at the left
    // margin of 12.
    for (int i = 0; i < 2; ++i) f.frame([&](gui::Context& ctx) { r = modal::show(ctx, options(), body); });
    EXPECT_EQ(r.rect.width(), 166.0f);
    EXPECT_EQ(r.rect.min.x, 12.0f);
}

TEST(KitModal, BackdropClosesOnlyForAPressAndReleaseOutsideAfterTheFirstFrame) {
    DialogFrames f;
    ModalResponse r;
    Body body;
    const auto show = [&](std::vector<gui::Event> events) {
        // Returns whether this one frame asked to close. The dialog is shown again on the next
        // call regardless, which lets a test check that a close is reported once and not repeated.
        f.frame(std::move(events), [&](gui::Context& ctx) { r = modal::show(ctx, options(), body); });
        return r.closed;
    };
    // The click that opened it, in its first frame, does not close it.
    EXPECT_FALSE(show(click_at({20, 20})));
    EXPECT_FALSE(show({}));
    const gui::Pos2 inside = r.rect.center();
    ASSERT_TRUE(r.rect.width() > 0.0f);
    // Press inside, drag out, release outside: stays.
    EXPECT_FALSE(show({Harness::move(inside), Harness::press(inside)}));
    EXPECT_FALSE(show({Harness::move({20, 20})}));
    EXPECT_FALSE(show({Harness::release({20, 20})}));
    // Press and release outside: closes, once.
    EXPECT_FALSE(show({Harness::move({30, 30}), Harness::press({30, 30})}));
    EXPECT_TRUE(show({Harness::release({30, 30})}));
    EXPECT_FALSE(show({}));
    // This point is within the region's margins but outside the card, so the card's own rectangle
    // is what counts as inside. Press and release in a single frame are enough once the first
    // frame is past.
    EXPECT_TRUE(show(click_at({980, 690})));
    // Without dismiss_on_scrim the backdrop never closes it.
    f.frame(click_at({20, 20}), [&](gui::Context& ctx) {
        auto o = options();
        o.dismiss_on_scrim = false;
        r = modal::show(ctx, o, body);
    });
    EXPECT_FALSE(r.closed);
}

TEST(KitModal, EscapeAndBackdropAreLeftAloneWhileAPopupIsOpen) {
    DialogFrames f;
    ModalResponse r;
    Body body;
    bool escape_left = false;
    const gui::Id popup = gui::id_of("select-list");
    const auto show = [&](std::vector<gui::Event> events, bool popup_open) {
        f.frame(std::move(events), [&](gui::Context& ctx) {
            // The popup state is set before the modal runs, so the modal sees it in the same
            // frame. Escape is looked up afterwards, which shows whether the modal consumed the
            // key or left it for the popup.
            if (popup_open) {
                gui::popup::open(ctx, popup);
            } else {
                gui::popup::close(ctx, popup);
            }
            r = modal::show(ctx, options(), body);
            escape_left = ctx_escape_pressed(ctx);
        });
        return r.closed;
    };
    // Two plain frames come first so that the refusals below are due to the popup and not to the
    // rule that ignores clicks in the first frame.
    show({}, false);
    show({}, false);
    EXPECT_FALSE(show({Harness::key(gui::Key::Escape)}, true));
    EXPECT_TRUE(escape_left);
    EXPECT_FALSE(show(click_at({20, 20}), true));
    // With the popup gone Escape closes it and is taken from the input.
    EXPECT_TRUE(show({Harness::key(gui::Key::Escape)}, false));
    EXPECT_FALSE(escape_left);
    // close_on_escape off: nothing happens and the key stays.
    f.frame({Harness::key(gui::Key::Escape)}, [&](gui::Context& ctx) {
        auto o = options();
        o.close_on_escape = false;
        r = modal::show(ctx, o, body);
        escape_left = ctx_escape_pressed(ctx);
    });
    EXPECT_FALSE(r.closed);
    EXPECT_TRUE(escape_left);
}

TEST(KitModal, CloseButtonInTheHeaderCloses) {
    DialogFrames f;
    ModalResponse r;
    Body body;
    gui::Rect button;
    // The button is located again in every frame because the card can still move while it settles;
    // only the last position is used for the click.
    for (int i = 0; i < 6; ++i) {
        f.frame([&](gui::Context& ctx) { r = modal::show(ctx, options(), body); });
        button = f.rect_of("Close");
    }
    // In the header band, right of the title, inside the card.
    EXPECT_EQ(button.width(), 28.0f);
    EXPECT_LT(button.max.x, r.rect.max.x - 16.0f + 0.5f);
    EXPECT_LT(button.max.y, r.rect.min.y + 70.0f);
    const gui::Pos2 close = button.center();
    // The pointer reaches the button in a frame of its own, before the press and release arrive
    // together.
    f.frame({Harness::move(close)}, [&](gui::Context& ctx) { r = modal::show(ctx, options(), body); });
    f.frame({Harness::press(close), Harness::release(close)},
            [&](gui::Context& ctx) { r = modal::show(ctx, options(), body); });
    EXPECT_TRUE(r.closed);
}

TEST(KitModal, EntranceSpringsOverAFifthOfASecondAndThenStopsRepainting) {
    Harness h({1000, 700});
    // Runs one frame at an absolute time and returns the motion with the repaint request. The
    // context is shared between calls, so the entrance that begins at 1.0 continues in later ones.
    // The theme is set first because the animation takes reduced motion from it.
    const auto at = [&](double t, bool startup = false, bool reduced = false) {
        gui::RawInput raw;
        raw.time = t;
        raw.screen_rect = gui::Rect{{0, 0}, {1000, 700}};
        ModalMotion m;
        auto out = gui::testing::run_frame(h.ctx(), std::move(raw), [&](gui::Context& ctx) {
            set_theme(testing::compact(Theme::dark_palette(), reduced), ctx);
            m = modal::enter_animation(ctx, kModal, startup);
        });
        return std::pair{m, out.repaint_delay};
    };
    auto [first, first_repaint] = at(1.0);
    EXPECT_EQ(first.spring, 0.0f);
    EXPECT_EQ(first.offset, 12.0f);
    EXPECT_EQ(first.backdrop, 0.0f);
    EXPECT_TRUE(first_repaint.has_value());
    auto [mid, mid_repaint] = at(1.11);
    // 0.11 s after the start the backdrop is an ease-out cubic over 0.17 s, about 0.956, and the
    // outline one over 0.13 s, about 0.996.
    EXPECT_NEAR(mid.backdrop, 1.0f - std::pow(1.0f - 0.11f / 0.17f, 3.0f), 1e-4f);
    EXPECT_NEAR(mid.outline, 1.0f - std::pow(1.0f - 0.11f / 0.13f, 3.0f), 1e-4f);
    const float u = 4.0f;
    // The spring is about 0.911 here, so the card is still 12 * 0.089, or about 1.07, away from
    // its resting place.
    const float spring = (1.0f - std::exp(-u) * (1.0f + u)) / 0.99698085f;
    EXPECT_NEAR(mid.spring, spring, 1e-5f);
    EXPECT_NEAR(mid.offset, 12.0f * (1.0f - spring), 1e-4f);
    EXPECT_TRUE(mid_repaint.has_value());
    EXPECT_TRUE(at(1.21).second.has_value());
    auto [end, end_repaint] = at(1.25);
    // At 0.25 s all three progress values are exactly 1 and the offset exactly 0. Exact equality
    // matters, since an animation that only came close would have to keep asking for repaints.
    EXPECT_EQ(end, (ModalMotion{1, 1, 1, 0}));
    EXPECT_FALSE(end_repaint.has_value());
    // A frame without the modal: the next showing starts again.
    gui::RawInput gap;
    gap.time = 1.3;
    // Leaving the modal out of one frame ends its showing. Without this gap the frame at 1.4 would
    // continue the finished entrance and report no offset.
    gui::testing::run_frame(h.ctx(), std::move(gap), [](gui::Context&) {});
    EXPECT_EQ(at(1.4).first.offset, 12.0f);
    // Startup and reduced motion show it at once, asking for nothing.
    EXPECT_EQ(at(5.0, true), (std::pair{ModalMotion{}, std::optional<double>{}}));
    EXPECT_EQ(at(6.0, false, true), (std::pair{ModalMotion{}, std::optional<double>{}}));
}

TEST(KitModal, WholeModalRepaintsOnlyDuringItsEntrance) {
    DialogFrames f({1000, 700}, 0.05);
    // The entrance is skipped under reduced motion, so it has to be off for any repaint to be
    // requested. Frames are 0.05 s apart.
    f.theme.reduced_motion = false;
    Body body;
    std::vector<bool> repaints;
    for (int i = 0; i < 10; ++i) {
        const auto& out = f.frame([&](gui::Context& ctx) { modal::show(ctx, options(), body); });
        repaints.push_back(out.repaint_delay.has_value());
    }
    // Entrance from the first frame: 0, 0.05, ... 0.20 s ask; 0.25 s and later do not.
    EXPECT_EQ(repaints, (std::vector<bool>{true, true, true, true, true, false, false, false, false, false}));
}

TEST(KitModal, StartupDialogIsMeasuredInADiscardedPassAndShownInTheFirstFrame) {
    DialogFrames f;
    ModalResponse r;
    Body body;
    auto o = options();
    o.startup = true;
    // The callback runs twice within this frame: the first pass measures and is discarded, the
    // second is presented. Anything done in the callback must therefore tolerate being repeated,
    // and r holds the result of the last pass.
    const auto& out = f.frame([&](gui::Context& ctx) { r = modal::show(ctx, o, body); });
    ASSERT_EQ(out.discards.size(), 1u);
    EXPECT_EQ(out.discards[0].reason, "measure startup dialog before presenting the workspace");
    EXPECT_EQ(out.passes, 2u);
    EXPECT_GT(r.rect.width(), 0.0f);
    // The full backdrop is painted at once: dark (8, 10, 14) at alpha 128, radius 10.
    int backdrops = 0;
    for (const auto& rect : shapes_of<gui::RectShape>(out)) {
        // Only shapes covering the whole screen are backdrops. Finding exactly one shows that the
        // discarded pass left nothing in the output.
        if (rect.rect != gui::Rect{{0, 0}, {1000, 700}}) continue;
        ++backdrops;
        EXPECT_EQ(rect.fill, gui::from_rgba_unmultiplied(8, 10, 14, 128));
        EXPECT_EQ(rect.corner_radius, gui::CornerRadius::same(10));
    }
    EXPECT_EQ(backdrops, 1);
}

TEST(KitModal, FooterHeightIsRememberedAndShortensTheBodyNextFrame) {
    DialogFrames f;
    Body body;
    // A body far taller than the card makes the scroll area fill its whole budget, so a change in
    // footer height shows up directly in the viewport height.
    body.height = 2000.0f;
    int rows = 1;
    ModalResponse r;
    const auto footer = [&](gui::Ui& ui) {
        for (int i = 0; i < rows; ++i) ui.allocate_exact_size({80.0f, 28.0f}, gui::Sense::hover());
    };
    const gui::Id key = state_id(kModal, "footer-height");
    std::optional<double> repaint;
    const auto show = [&] {
        repaint = f.frame([&](gui::Context& ctx) { r = modal::show(ctx, options(), body, footer); }).repaint_delay;
    };
    // The card settles as the scroll area and the layer learn their sizes.
    for (int i = 0; i < 6; ++i) show();
    const float one_row = *ctx_get_temp<float>(f.h.ctx(), key);
    EXPECT_EQ(one_row, 54.0f);  // margins 12 + 12, the row 28 and its separator: 53, at least 54
    const float body_one = body.viewport.height();
    EXPECT_FALSE(repaint.has_value());
    rows = 2;
    // The second row raises the stored height from 54 to 81 plus the item spacing. The footer is
    // measured after the body has its budget, so this frame still uses 54 and asks for a repaint;
    // the next frame shortens the body by the difference.
    show();
    const float two_rows = *ctx_get_temp<float>(f.h.ctx(), key);
    const float sy = f.h.ctx().style()->spacing.item_spacing.y;
    EXPECT_EQ(two_rows, 12.0f + 28.0f + sy + 28.0f + 12.0f + 1.0f);
    EXPECT_TRUE(repaint.has_value());
    EXPECT_EQ(body.viewport.height(), body_one);  // budgeted with the old height in this frame
    show();
    EXPECT_EQ(body.viewport.height(), body_one - (two_rows - one_row));
    // The card stays inside its height limit: the window's region less nothing.
    EXPECT_LE(r.rect.height(), 684.0f);
}

TEST(KitModal, AFooterBandStoresAHeightThatMovedMoreThanHalfAPointAndRepaintsOnce) {
    DialogFrames f;
    const gui::Id key = state_id(kModal, "footer-height");
    const struct {
        float content;  // the band is the content and its 12 + 12 margins, plus the 1-point strip
        float stored;
        bool repaint;
    } steps[] = {{36.0f, 61.0f, true}, {36.0f, 61.0f, false}, {36.4f, 61.0f, false},
                 {36.6f, 61.6f, true}, {36.6f, 61.6f, false}, {10.0f, 54.0f, true}};
    // Each step compares with the stored height, not the last measured one. 36.4 gives 61.4, only
    // 0.4 from 61, and is ignored. 36.6 gives 61.6, which is 0.6 from 61, and is stored, although
    // it is just 0.2 from the step before. Small jitter thus causes no repaints, while slow growth
    // is still picked up. The last step measures 35 and is raised to the minimum of 54.
    for (const auto& step : steps) {
        const gui::FullOutput& out = f.frame([&](gui::Context& ctx) {
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                dialog_chrome::footer_band(ui,
                                           {.height_key = key,
                                            .margin = {20.0f, 20.0f, 12.0f, 12.0f},
                                            .fill = gui::Color32::grey(40),
                                            .divider = gui::Color32::grey(90),
                                            .card_width = 300.0f,
                                            .row_width = 260.0f,
                                            .min_height = 54.0f,
                                            .item_spacing = {8.0f, 4.0f}},
                                           [&](gui::Ui& row) {
                                               row.allocate_exact_size({80.0f, step.content}, gui::Sense::hover());
                                           });
            });
        });
        EXPECT_NEAR(*ctx_get_temp<float>(f.h.ctx(), key), step.stored, 1e-4f) << step.content;
        EXPECT_EQ(out.repaint_delay.has_value(), step.repaint) << step.content;
    }
}

TEST(KitModal, WithoutAFooterTheBodyEndsTwentyAboveTheCardsEdge) {
    DialogFrames f;
    Body body;
    ModalResponse r;
    const auto frame = [&](bool with_footer) {
        // The lambda returns by value, so each result is its own copy and stays valid while later
        // frames run.
        return f.frame([&](gui::Context& ctx) {
            if (with_footer) {
                r = modal::show(ctx, options(), body, [](gui::Ui& ui) { gui::label(ui, "OK"); });
            } else {
                r = modal::show(ctx, options(), body);
            }
        });
    };
    frame(false);
    const auto& plain = frame(false);
    EXPECT_EQ(r.rect.max.y - body.block.max.y, 20.0f);
    // One separator (under the header) and no footer band.
    const auto count_lines = [](const gui::FullOutput& out) {
        int n = 0;
        // Counts horizontal lines one point thick. Comparing the two counts, rather than expecting
        // a fixed number, cancels out any other such lines in the frame.
        for (const auto& l : shapes_of<gui::LineSegmentShape>(out)) n += l.a.y == l.b.y && l.stroke.width == 1.0f;
        return n;
    };
    const int lines_plain = count_lines(plain);
    frame(true);
    const auto& footed = frame(true);
    EXPECT_EQ(count_lines(footed), lines_plain + 1);
    // The body's bottom margin, the band's separator and its frame (12 + 28 + 12);
    // the remembered 54 only budgets the body.
    EXPECT_EQ(r.rect.max.y - body.block.max.y, 14.0f + 1.0f + 52.0f);
}

TEST(KitModal, PaintersFollowProgressAndTheme) {
    const Theme dark = Theme::dark_palette();
    const Theme light = Theme::light_palette();
    const gui::Rect card{{100, 100}, {500, 400}};
    // Near zero progress the result is the variant's first alternative. The std::get calls below
    // throw unless a RectShape was built, so they check the kind as well.
    EXPECT_EQ(modal::shadow(card, 12, true, 0.01f).kind.index(), 0u);
    const auto shadow = std::get<gui::RectShape>(modal::shadow(card, 12, true, 1.0f).kind);
    EXPECT_EQ(shadow.fill, (gui::Color32{0, 0, 0, 96}));
    EXPECT_EQ(shadow.rect.min.y, 110.0f);
    EXPECT_EQ(shadow.blur, 28.0f);
    const auto half = std::get<gui::RectShape>(modal::shadow(card, 12, false, 0.5f).kind);
    EXPECT_EQ(half.fill, (gui::Color32{0, 0, 0, 12}));
    EXPECT_EQ(half.rect.min.y, 106.0f);  // round(8 * 0.75)

    Harness h({800, 600});
    gui::FullOutput out = h.run_frame([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("p"), gui::LayerId::background(), {{0, 0}, {800, 600}});
        // Of the six calls three leave a rectangle: the first two surfaces and the first backdrop.
        // Progress of 0.005 and 0.002 is too small to paint, and a backdrop 2 wide is skipped even
        // at full progress. The indices below follow this paint order.
        modal::paint_surface(ui.painter(), card, 12, dark, 1.0f);
        modal::paint_surface(ui.painter(), card, 12, light, 0.5f);
        modal::paint_surface(ui.painter(), card, 12, light, 0.005f);
        paint_backdrop(ui.painter(), {{0, 0}, {800, 600}}, 10, false, 0.5f);
        paint_backdrop(ui.painter(), {{0, 0}, {800, 600}}, 10, true, 0.002f);
        paint_backdrop(ui.painter(), {{0, 0}, {2, 600}}, 10, true, 1.0f);
    });
    const auto rects = testing::shapes_of<gui::RectShape>(out);
    const auto lines = testing::shapes_of<gui::LineSegmentShape>(out);
    ASSERT_EQ(rects.size(), 3u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(rects[0].stroke.color.a, 255);
    EXPECT_EQ(rects[1].stroke.color, gui::from_rgba_unmultiplied(15, 23, 42, 12));
    // The line starts at the card's left edge plus the corner radius, 100 + 12, and one point
    // below the top, so it stays clear of the rounded corner.
    EXPECT_EQ(lines[0].a, (gui::Pos2{112, 101}));
    EXPECT_EQ(lines[0].stroke.color, (gui::Color32{16, 16, 16, 16}));
    EXPECT_EQ(rects[2].fill, gui::from_rgba_unmultiplied(15, 20, 30, 26));
}

}  // namespace
}  // namespace orrin::ulvar::kit
