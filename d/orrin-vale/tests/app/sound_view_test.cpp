// The sound view's sharing of its height and width, and the selection kept.
#include "orrin/vale/views/panels/sound/sound_view.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"

namespace orrin::vale::app {
namespace {

// Docking takes 108 from the editor pane: a height of 729 is passed through whole, while 730
// leaves 730 - 108 = 622. The pane therefore gets shorter at the very height where the piano
// appears.
TEST(SoundViewLayout, ThePianoDocksFrom730AndTheBodyBandsShrinkWithTheBody) {
    EXPECT_FALSE(sound_view_docks_piano(729.0f));
    EXPECT_EQ(sound_editor_pane_height(729.0f), 729.0f);
    EXPECT_TRUE(sound_view_docks_piano(730.0f));
    EXPECT_EQ(sound_editor_pane_height(730.0f), 622.0f);
    EXPECT_EQ(sound_editor_pane_height(-3.0f), 0.0f);
    // NaN compares unequal even to itself, so this check passes only if the function really
    // replaces it with zero.
    EXPECT_EQ(sound_editor_pane_height(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // At a body of 300 both rows add up to 299, and the chain flag only moves 38 between the bands
    // (94 + 205 against 132 + 167). At 200 the effects band is down to 76 with or without a chain.
    // At 100 and 0 the bands stay at 76 and 120, so together they are taller than the body.
    const struct {
        float body;
        bool chain;
        float effects, graph;
    } cases[] = {
        {300, true, 94, 205},  {300, false, 132, 167}, {200, true, 76, 123},
        {200, false, 76, 123}, {100, true, 76, 120},   {0, false, 76, 120},
    };
    for (const auto& c : cases) {
        const SoundBodyBands b = sound_body_bands(c.body, c.chain);
        EXPECT_EQ(b.effects, c.effects) << c.body << " " << c.chain;
        EXPECT_EQ(b.graph, c.graph) << c.body << " " << c.chain;
    }
}

TEST(SoundViewLayout, TheBrowserShowsFrom1320WithItsStoredWidthKeptInBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(sound_browser_width(1319.0f, std::nullopt));
    EXPECT_FALSE(sound_browser_width(nan, 200.0f));
    EXPECT_EQ(sound_browser_width(1320.0f, std::nullopt), 211.0f);
    EXPECT_EQ(sound_browser_width(1320.0f, nan), 211.0f);
    // An infinite stored width counts as no width and gives the default 211, not the upper bound
    // of 250. Finite values, however extreme, are clamped instead: 400 to 250 and -1e30 to 176.
    EXPECT_EQ(sound_browser_width(1320.0f, std::numeric_limits<float>::infinity()), 211.0f);
    EXPECT_EQ(sound_browser_width(1320.0f, 400.0f), 250.0f);
    EXPECT_EQ(sound_browser_width(1320.0f, -1e30f), 176.0f);
    EXPECT_EQ(sound_browser_width(3000.0f, std::nullopt), 224.0f);
}

TEST(SoundViewLayout, ADeletedSelectionFallsToTheFirstModuleAndAnEmptyDesignToNone) {
    synth::Patch design;
    EXPECT_FALSE(revalidated_selected_module(design, 3u));
    EXPECT_FALSE(revalidated_selected_module(design, std::nullopt));
    for (const std::uint32_t id : {5u, 8u}) {
        synth::NodeSpec n;
        n.id = synth::NodeId{id};
        n.kind = synth::NodeKind(synth::NodeKindCode::Constant);
        design.nodes.push_back(n);
    }
    // Module 8 is second in the list, so keeping it shows that a selection still in the design is
    // not reset to the first module.
    EXPECT_EQ(revalidated_selected_module(design, 8u), 8u);
    EXPECT_EQ(revalidated_selected_module(design, 3u), 5u);
    EXPECT_EQ(revalidated_selected_module(design, std::nullopt), 5u);
}

TEST(FactorySoundMenu, EverySoundIsListedByKeyAndAClickQueuesItsLoad) {
    namespace gui = ulvar::gui;
    using gui::testing::Harness;
    Harness h{{1280, 2000}};
    std::vector<AppAction> actions;
    workbench::NamedElementList elements;
    const auto frame = [&](std::vector<gui::Event> events) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // The list is emptied before each drawing so that it holds the names of one pass only.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { factory_sound_menu(ui, actions, elements); });
        });
    };
    frame({});
    ASSERT_EQ(elements.size(), 28u);
    EXPECT_EQ(elements.entries().front().name, "sound-factory:init");
    EXPECT_EQ(elements.entries()[14].name, "sound-factory:function-gated");
    EXPECT_EQ(elements.entries().back().name, "sound-factory:musical-sequence");
    // The position is copied out of the list here because the next frame clears it.
    const gui::Pos2 at = elements.find("sound-factory:grain-cloud")->rect.center();
    frame({Harness::move(at), Harness::press(at)});
    // The press and the release go in separate frames, and the two together must queue exactly one
    // action.
    frame({Harness::release(at)});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], AppAction(actions::LoadFactorySound{11}));
}

}  // namespace
}  // namespace orrin::vale::app
