/*
 * Tests the sheet that dialogs are built on, along with the decision latch, the status tile and
 * the translated texts. Most sheet tests follow one path: options from bare() or titled() and a
 * SheetBody go into sheet::show inside a frame, and the SheetResponse is read once the frame ends.
 * Layout settles over several frames because measured sizes are stored under the sheet's id, so
 * tests of exact positions run a few frames first. The latch and the instant sheet are tested
 * through frames that run a second pass after the first is discarded.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dialog_fixture.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/kit/dialogs/surface/frame.hpp"
#include "orrin/ulvar/kit/dialogs/surface/sheet.hpp"
#include "orrin/ulvar/kit/dialogs/texts.hpp"
#include "orrin/ulvar/kit/i18n/window.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/state.hpp"

namespace orrin::ulvar::kit {
namespace {

using gui::testing::Harness;
using testing::click_at;
using testing::DialogFrames;
using testing::shapes_of;

// Shared by the sheets here. Each test has its own harness and so its own stored state, and the
// geometry test uses this id to look up a stored value.
const gui::Id kSheet = gui::id_of("test-sheet");

SheetOptions bare(float width = 424.0f) {
    return {.header = SheetBare{true}, .id = kSheet, .close_label = "Close", .width = width};
}

SheetOptions titled() {
    return {.header = SheetTitled{.icon = KitIcon::Save, .status = 3, .title = "Save changes?", .subtitle = "Draft"},
            .id = kSheet,
            .close_label = "Close",
            .width = 440.0f};
}

// A sheet body that is also a probe: it takes up a block of known size, records where the block
// landed, and returns flags set by the test. The tests read block after the frame, so the sheet
// has to call this very object and not a copy.
struct SheetBody {
    float height = 60.0f;
    gui::Rect block{};
    SheetFlags flags{};
    SheetFlags operator()(gui::Ui& ui) {
        block = ui.allocate_exact_size({100.0f, height}, gui::Sense::hover()).rect;
        return flags;
    }
};

// Checks the pure size functions with worked numbers first, then a real sheet that has to agree
// with them.
TEST(KitSheet, GeometryOfTheCardAndTheBodyBudget) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // clang-format off
    const struct { gui::Vec2 screen; float width; std::optional<float> max_height; sheet::Geometry want; } cases[] = {
        {{1000, 700}, 424, std::nullopt, {24, 24, 424, 652}},
        {{1000, 700}, 100, 50.0f, {24, 24, 200, 140}},
        {{1000, 700}, nan, nan, {24, 24, 952, 652}},
        {{150, 700}, 424, std::nullopt, {6, 24, 138, 652}},
        {{150, 100}, 424, 900.0f, {6, 4, 138, 92}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // On a 1000 × 700 screen the margins are 24, leaving 952 × 652. A width of 100 is raised
        // to 200 and a height limit of 50 to 140, while NaN counts as no wish. A 150-wide screen
        // gets margins of 6 (138 left), a 100-high one margins of 4 (92 left), which also caps the
        // wish for 900.
        const auto g = sheet::geometry({{0, 0}, {c.screen.x, c.screen.y}}, c.width, c.max_height);
        EXPECT_EQ(g.margin_x, c.want.margin_x);
        EXPECT_EQ(g.margin_y, c.want.margin_y);
        EXPECT_EQ(g.width, c.want.width) << c.screen.x << " " << c.width;
        EXPECT_EQ(g.height_limit, c.want.height_limit) << c.screen.y;
    }
    // With a footer, 652 − 61 − 14 − 58 leaves 519, and a further 20 go to spacing. Without one,
    // 652 − 22 leaves 630 and 24 go. In the third call the same sum would be −13, so the floor of
    // 40 applies.
    EXPECT_EQ(sheet::body_budget(652, 61, 14, true, 58), 499.0f);
    EXPECT_EQ(sheet::body_budget(652, 0, 22, false, 0), 606.0f);
    EXPECT_EQ(sheet::body_budget(140, 61, 14, true, 58), 40.0f);

    // A titled sheet whose tall body fills its budget: the card is the limit less 4.
    DialogFrames f;
    SheetBody body;
    body.height = 3000.0f;
    SheetResponse r;
    // The footer's height is known only once it has been drawn, so the body's budget needs later
    // frames to come right.
    for (int i = 0; i < 6; ++i) {
        f.frame([&](gui::Context& ctx) {
            r = sheet::show(titled(), ctx, body, [](gui::Ui& ui) {
                ui.allocate_exact_size({80.0f, 31.0f}, gui::Sense::hover());  // a 58-high band
            });
        });
    }
    EXPECT_EQ(r.rect.width(), 440.0f);
    EXPECT_EQ(r.rect.height(), 648.0f);
    // Reads the sheet's stored footer height, the 58 used in the sums above. The key must match
    // the one the sheet stores under, since the result is dereferenced without a check.
    EXPECT_EQ(*ctx_get_temp<float>(f.h.ctx(), state_id(kSheet, "dk-footer-h")), 58.0f);
}

TEST(KitSheet, BareClosableSheetFloatsItsCloseButtonInTheCorner) {
    DialogFrames f;
    SheetBody body;
    SheetResponse r;
    gui::Rect button;
    for (int i = 0; i < 6; ++i) {
        f.frame([&](gui::Context& ctx) { r = sheet::show(bare(), ctx, body); });
        button = f.rect_of("Close");
    }
    EXPECT_EQ(r.rect.width(), 424.0f);
    EXPECT_EQ(body.block.min.y - r.rect.min.y, 22.0f);
    EXPECT_EQ(body.block.min.x - r.rect.min.x, 22.0f);
    EXPECT_EQ(r.rect.max.y - body.block.max.y, 20.0f);
    // The button is 28 wide and starts 40 left of the card's right edge, so a gap of 12 remains
    // beside it and 10 above it.
    EXPECT_EQ(button.min, (gui::Pos2{r.rect.max.x - 40.0f, r.rect.min.y + 10.0f}));
    EXPECT_EQ(button.width(), 28.0f);
    f.frame({Harness::move(button.center())}, [&](gui::Context& ctx) { r = sheet::show(bare(), ctx, body); });
    f.frame({Harness::press(button.center()), Harness::release(button.center())},
            [&](gui::Context& ctx) { r = sheet::show(bare(), ctx, body); });
    EXPECT_TRUE(r.closed);
    // The body's flags come back.
    body.flags = {true, false};
    f.frame([&](gui::Context& ctx) { r = sheet::show(bare(), ctx, body); });
    EXPECT_TRUE(r.first);
    EXPECT_FALSE(r.second);
}

// The order of the calls matters, as all of them share one context. The sheet never hides itself:
// it only reports closed, for that frame, and is shown again by the next call.
TEST(KitSheet, BackdropClicksEscapeAndPopups) {
    DialogFrames f;
    SheetBody body;
    SheetResponse r;
    bool popup_open = false;
    const gui::Id popup = gui::id_of("list");
    const auto show = [&](std::vector<gui::Event> events) {
        f.frame(std::move(events), [&](gui::Context& ctx) {
            // The popup's state is set before the sheet runs, so the sheet already sees it when it
            // handles this frame's click or key.
            if (popup_open) {
                gui::popup::open(ctx, popup);
            } else {
                gui::popup::close(ctx, popup);
            }
            r = sheet::show(bare(), ctx, body);
        });
        return r.closed;
    };
    EXPECT_FALSE(show(click_at({10, 10})));  // the first frame's click
    EXPECT_FALSE(show({}));
    // A point on the border belongs to the card, both at its min corner and at max.x, so neither
    // click counts as one on the backdrop.
    EXPECT_FALSE(show(click_at(r.rect.min)));  // exactly on the card's edge
    EXPECT_FALSE(show(click_at({r.rect.max.x, r.rect.center().y})));
    popup_open = true;
    // While a popup is open, clicks outside and Escape belong to it. The same two inputs close the
    // sheet as soon as the popup is gone.
    EXPECT_FALSE(show(click_at({10, 10})));
    EXPECT_FALSE(show({Harness::key(gui::Key::Escape)}));
    popup_open = false;
    EXPECT_TRUE(show(click_at({10, 10})));
    EXPECT_TRUE(show({Harness::key(gui::Key::Escape)}));
    EXPECT_FALSE(show({}));
}

TEST(KitSheet, ReducedMotionShowsItInPlaceAndTheEntranceSlidesOtherwise) {
    for (const bool reduced : {true, false}) {
        // The step is short so that three frames stay within the entrance; the default of 0.1 s
        // would move much further through it.
        DialogFrames f({1000, 700}, 0.02);
        f.theme.reduced_motion = reduced;
        SheetBody body;
        SheetResponse r;
        std::vector<gui::Rect> rects;
        for (int i = 0; i < 3; ++i) {
            f.frame([&](gui::Context& ctx) { r = sheet::show(bare(), ctx, body); });
            rects.push_back(r.rect);
        }
        const float centred = (700.0f - rects[2].height()) / 2.0f;
        if (reduced) {
            EXPECT_NEAR(rects[2].min.y, centred, 0.01f);
        } else {
            // y grows downwards, so a top edge more than 1 below its resting place means that the
            // card has not arrived yet.
            EXPECT_GT(rects[2].min.y, centred + 1.0f);  // still sliding up
        }
    }
}

// A single frame has to be enough: the first pass measures the sheet and asks to be discarded, and
// the second draws it at its final size. The reason is compared word for word.
TEST(KitSheet, InstantSheetIsMeasuredInADiscardedPass) {
    DialogFrames f;
    SheetBody body;
    SheetResponse r;
    auto o = bare();
    o.instant = true;
    const auto& out = f.frame([&](gui::Context& ctx) { r = sheet::show(o, ctx, body); });
    ASSERT_EQ(out.discards.size(), 1u);
    EXPECT_EQ(out.discards[0].reason, "measure ulvar_kit::dialogs sheet before presenting workspace");
    EXPECT_EQ(r.rect.width(), 424.0f);
    EXPECT_FALSE(shapes_of<gui::RectShape>(out).empty());
}

// Each pass adds one entry to seen, so a frame without a discard gives one value and a discarded
// first pass gives two. The first of the two is None even when a decision was made, because it is
// held for the pass that is kept.
TEST(KitSheet, LatchCarriesADecisionOverADiscardedPassOnce) {
    Harness h;
    const gui::Id id = gui::id_of("latch");
    std::vector<DialogDecision> seen;
    // Runs a frame: the first pass asks to be discarded when `discard` is set.
    const auto frame = [&](bool discard, DialogDecision first, DialogDecision second) {
        seen.clear();
        h.run_frame([&](gui::Context& ctx) {
            const bool pass0 = ctx.pass_index() == 0;
            // Asked for before the latch is called, so that the latch can tell that this pass will
            // not be kept.
            if (pass0 && discard) ctx.request_discard("test");
            seen.push_back(latch_decision(ctx, id, pass0 ? first : second));
        });
    };
    // Nothing stored reads as none, not as the marker.
    frame(false, DialogDecision::None, DialogDecision::None);
    EXPECT_EQ(seen, (std::vector{DialogDecision::None}));
    // Made in a discarded pass: returned in the kept pass, then gone.
    frame(true, DialogDecision::BodyFirst, DialogDecision::None);
    EXPECT_EQ(seen, (std::vector{DialogDecision::None, DialogDecision::BodyFirst}));
    frame(false, DialogDecision::None, DialogDecision::None);
    EXPECT_EQ(seen, (std::vector{DialogDecision::None}));
    // A kept pass's own decision wins and the held one is dropped.
    frame(true, DialogDecision::BodyFirst, DialogDecision::Closed);
    EXPECT_EQ(seen, (std::vector{DialogDecision::None, DialogDecision::Closed}));
    // One more quiet frame shows that the held BodyFirst was really dropped and does not turn up
    // late.
    frame(false, DialogDecision::None, DialogDecision::None);
    EXPECT_EQ(seen, (std::vector{DialogDecision::None}));
}

// Open 17-point paths 1.6 wide: the spinner's arc, not the icon's strokes.
std::vector<gui::PathShape> spinner_arcs(const gui::FullOutput& out) {
    std::vector<gui::PathShape> arcs;
    for (const auto& p : shapes_of<gui::PathShape>(out)) {
        if (p.points.size() == 17 && p.stroke.width == 1.6f) arcs.push_back(p);
    }
    return arcs;
}

TEST(KitSheet, StatusTileRadiusColoursAndSpinner) {
    DialogFrames f({300, 200});
    const Theme& theme = f.theme;
    const auto tile = [&](float size, std::uint8_t status, bool spinning, float phase) {
        gui::Rect rect;
        const auto& out = f.frame([&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::id_of("tile"), gui::LayerId::background(), {{100, 50}, {300, 200}});
            rect = paint_status_tile(ui, theme, {}, status, spinning, size, phase);
        });
        // The pair holds a copy of the output, so a result stays valid when a later call runs
        // another frame.
        return std::pair{rect, out};
    };
    // clang-format off
    const struct { float size; std::uint8_t radius; } radii[] = {{66, 15}, {38, 9}, {20, 8}, {36, 8}, {100, 16}};
    // clang-format on
    for (const auto& c : radii) {
        const auto [rect, out] = tile(c.size, 0, false, 0.0f);
        EXPECT_EQ(rect.width(), c.size);
        // The radius grows with the tile but stays within 8 and 16: a size of 20 still gets 8, and
        // 100 gets no more than 16.
        EXPECT_EQ(shapes_of<gui::RectShape>(out).at(0).corner_radius, gui::CornerRadius::same(c.radius)) << c.size;
        EXPECT_TRUE(spinner_arcs(out).empty());
    }
    const auto warn = tile(38, 3, false, 0.0f).second;
    EXPECT_EQ(shapes_of<gui::RectShape>(warn).at(1).stroke.color, mix_color(theme.border, theme.warning, 0.34f));
    EXPECT_EQ(shapes_of<gui::LineSegmentShape>(warn).at(0).stroke.color, (gui::Color32{22, 22, 22, 22}));

    for (const float phase : {0.0f, 0.25f}) {
        const auto [rect, out] = tile(50, 1, true, phase);
        const auto arcs = spinner_arcs(out);
        ASSERT_EQ(arcs.size(), 1u);
        const auto& arc = arcs[0];
        EXPECT_FALSE(arc.closed);
        EXPECT_EQ(arc.stroke.width, 1.6f);
        EXPECT_EQ(arc.stroke.color, theme.accent_strong);
        const gui::Pos2 c = rect.center();
        // A tile of 50 has its arc at radius 22, 3 inside the edge. Phase 0 starts at the top and
        // phase 0.25 a quarter turn clockwise, at the right.
        const gui::Pos2 start = phase == 0.0f ? gui::Pos2{c.x, c.y - 22.0f} : gui::Pos2{c.x + 22.0f, c.y};
        EXPECT_NEAR(arc.points[0].x, start.x, 1e-4f);
        EXPECT_NEAR(arc.points[0].y, start.y, 1e-4f);
        // Angle 0 points right, so a quarter turn is taken off to start at the top: phase 0 gives
        // −π/2 and phase 0.25 gives 0. The arc then spans 1.7592919 radians, 0.28 of a full turn,
        // in 16 equal steps between its 17 points.
        const float a0 = phase * 2.0f * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2.0f;
        for (std::size_t i = 0; i < 17; ++i) {
            const float a = a0 + 1.7592919f * static_cast<float>(i) / 16.0f;  // clockwise with y down
            EXPECT_NEAR(arc.points[i].x, c.x + 22.0f * std::cos(a), 1e-3f) << i;
            EXPECT_NEAR(arc.points[i].y, c.y + 22.0f * std::sin(a), 1e-3f) << i;
        }
    }
}

// The placeholders of a text, in order.
std::vector<std::string_view> placeholders(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const std::size_t end = text.find('}', at);
        // An opening brace that is never closed ends the search, and what was found so far is
        // returned.
        if (end == std::string_view::npos) break;
        out.push_back(text.substr(at, end - at + 1));
    }
    // Sorted because translations move placeholders around, as in "{product} について" against "About
    // {product}". Repeats are kept, so their number has to match too.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(KitDialogTexts, EveryLanguageHasAllRowsWithTheEnglishPlaceholders) {
    const DialogTexts& en = dialog_texts_for(0);
    EXPECT_EQ(en[0], "Close");
    EXPECT_EQ(en[14], "About {product}");
    EXPECT_EQ(en[68], "Copy Diagnostics");
    // Compares addresses: an index past the ten languages returns the English record itself.
    EXPECT_EQ(&dialog_texts_for(10), &en);
    const std::string_view close[] = {"Close",     "关闭",   "關閉",   "閉じる", "닫기",
                                      "Schließen", "Fermer", "Cerrar", "Fechar", "Закрыть"};
    const std::string_view copied[] = {"Copied",  "已复制", "已複製",  "コピーしました", "복사됨",
                                       "Kopiert", "Copié",  "Copiado", "Copiado",        "Скопировано"};
    const std::string_view about[] = {"About {product}",       "关于 {product}",      "關於 {product}",
                                      "{product} について",    "{product} 정보",      "Über {product}",
                                      "À propos de {product}", "Acerca de {product}", "Sobre o {product}",
                                      "О программе {product}"};
    for (std::uint8_t lang = 0; lang < 10; ++lang) {
        const DialogTexts& t = dialog_texts_for(lang);
        EXPECT_EQ(t[0], close[lang]);
        EXPECT_EQ(t[6], copied[lang]);
        EXPECT_EQ(t[14], about[lang]);
        EXPECT_EQ(t[24], en[24]);
        std::set<std::string_view> unique;
        for (std::size_t row = 0; row < kDialogTextCount; ++row) {
            // The language is cast to int because a std::uint8_t would be printed as a character.
            EXPECT_FALSE(t[row].empty()) << int(lang) << " row " << row;
            EXPECT_EQ(placeholders(t[row]), placeholders(en[row])) << int(lang) << " row " << row;
            // Row 24 is the same in all languages, as checked above, and rows 15 and 16 are left
            // out as well. The set counts distinct texts within one language, so a text repeated
            // over many rows lowers the count.
            if (lang > 0 && row != 24 && row != 15 && row != 16) unique.insert(t[row]);
        }
        if (lang > 0) {
            EXPECT_GT(unique.size(), 50u) << int(lang);  // translated, not copied
        }
    }
    // The active language's record.
    Harness h;
    // The language is kept in the context. It starts as English, and a change takes effect for the
    // next lookup in the same frame.
    h.run_frame([&](gui::Context& ctx) {
        EXPECT_EQ(dialog_texts(ctx)[0], "Close");
        set_kit_language(ctx, Language::German);
        EXPECT_EQ(dialog_texts(ctx)[0], "Schließen");
    });
}

}  // namespace
}  // namespace orrin::ulvar::kit
