/*
 * Checks the header above the effects overview: how a document is counted and worded, and how the
 * title row is laid out. The counting test passes documents through effects_count and turns the
 * expected counts into text separately, so an error in one step does not hide in the other. The
 * layout test draws the header for one frame and measures the space it used.
 */
#include <gtest/gtest.h>

#include <string>

#include "effect_page_fixture.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/ui/catalog.hpp"
#include "orrin/vale/workbench/effects/overview_header.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using fx::EffectKind;
using fx::EffectKindCode;

// A straight chain in which stage `id` reads `id - 1`, with 0 as the input and the last stage as
// the output.
fx::EffectDocument gains(std::uint32_t count) {
    fx::EffectDocument document;
    for (std::uint32_t id = 1; id <= count; ++id) {
        document.nodes.push_back(
            fx::EffectNodeSpec(id, EffectKind::plain(EffectKindCode::Gain)).with_input(id - 1, 1.0));
    }
    document.output = count;
    return document;
}

TEST(EffectsOverviewHeader, TheCountLeavesOutTheInputAndNamesTheRouting) {
    fx::EffectDocument empty;
    // A document without nodes counts as custom routing, unlike the pass-through one below, which
    // is plain stereo with 0 effects.
    empty.nodes.clear();
    fx::EffectDocument off_chain = gains(1);
    off_chain.output = 0;  // the gain hangs off the path to the output
    const struct {
        const char* name;
        fx::EffectDocument document;
        EffectsCount count;
        const char* text;
    } cases[] = {
        {"no nodes", empty, {0, true}, "0 effects · custom routing"},
        {"input only", fx::EffectDocument::pass_through(), {0, false}, "0 effects · stereo"},
        {"one gain", gains(1), {1, false}, "1 effect · stereo"},
        {"off the chain", off_chain, {1, true}, "1 effect · custom routing"},
        {"four gains", gains(4), {4, false}, "4 effects · stereo"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(effects_count(c.document), c.count) << c.name;
        // Starts with old text, so that appending to it instead of replacing it would fail.
        std::string text = "stale";
        effects_count_text_into(text, ui::APP_KEYS.english, c.count);
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(EffectsOverviewHeader, TheTitleIsRecordedInATwentyFourPointRow) {
    gui::testing::Harness h({600.0f, 200.0f});
    NamedElementList elements;
    float height = 0.0f;
    h.run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            const float top = ui.available_rect().min.y;
            effects_overview_header(ui, gains(2), elements);
            // The layout puts its item spacing after the row, so that is taken off to leave the
            // height of the row itself.
            height = ui.available_rect().min.y - top - ui.spacing().item_spacing.y;
        });
    });
    const ElementRecord* title = elements.find("effects-overview");
    ASSERT_NE(title, nullptr);
    EXPECT_GT(title->rect.width(), 0.0f);
    EXPECT_EQ(height, kEffectsHeaderHeight);
}

}  // namespace
}  // namespace orrin::vale::workbench
