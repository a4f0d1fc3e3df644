// The sound view over stand-in hosts that record where they were drawn.
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "app_state_fixtures.hpp"
#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/app/sound_view.hpp"

namespace orrin::vale::app {
namespace {

namespace gui = ulvar::gui;
using gui::testing::Harness;
using testing::HeadlessApp;

struct Drawn {
    std::optional<gui::Rect> browser, signals, piano, graph, effects;
};

struct SoundViewFrames {
    explicit SoundViewFrames(gui::Vec2 screen) : size(screen), h(screen) {}
    gui::Vec2 size;
    Harness h;
    HeadlessApp app;
    AppState state = app.state();
    SoundViewState sound;
    FrameView view;
    Drawn drawn;
    SoundViewOutput out;

    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            drawn = {};
            const auto at = [](std::optional<gui::Rect>& r) { return [&r](gui::Ui& ui) { r = ui.max_rect(); }; };
            auto browser = at(drawn.browser);
            auto signals = at(drawn.signals);
            auto piano = at(drawn.piano);
            auto graph = at(drawn.graph);
            auto effects = at(drawn.effects);
            const auto none = [](gui::Ui&) {};
            const SoundViewHosts hosts{.transport_toolbar = none,
                                       .tool_windows = [](gui::Context&) {},
                                       .connection_rows = [](gui::Ui&, bool) {},
                                       .sound_browser = browser,
                                       .signals_view = signals,
                                       .docked_piano = piano,
                                       .live_signals = [](gui::Context&, gui::Rect) {},
                                       .macro_strip = none,
                                       .graph_panel = graph,
                                       .output_effects = effects};
            gui::Ui ui(ctx, gui::id_of("sound-view-test"), gui::LayerId::background(), {{0, 0}, size});
            out = sound_view_frame(ui, view, state, sound, hosts);
        });
    }
};

TEST(SoundViewFrame, ThePianoDocksFrom730AndTheBrowserShowsFrom1320) {
    for (const auto& [w, hgt, piano, browser] :
         {std::tuple{1440.0f, 729.0f, false, true}, std::tuple{1440.0f, 730.0f, true, true},
          std::tuple{1319.0f, 900.0f, true, false}, std::tuple{1320.0f, 900.0f, true, true}}) {
        SoundViewFrames f({w, hgt});
        f.frame();
        f.frame();
        const auto* pane = f.out.elements.find("sound-editor-pane");
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->rect.height(), piano ? hgt - 108.0f : hgt) << w << "x" << hgt;
        EXPECT_EQ(f.drawn.piano.has_value(), piano) << w << "x" << hgt;
        if (piano) {
            EXPECT_EQ(f.drawn.piano->min.y, hgt - 108.0f + 2.0f);
        }
        EXPECT_EQ(f.drawn.browser.has_value(), browser) << w << "x" << hgt;
        ASSERT_TRUE(f.drawn.signals);
        if (browser) {
            EXPECT_EQ(f.drawn.browser->width(), w == 1320.0f ? 211.0f : 224.0f) << w;
            EXPECT_NE(f.out.elements.find("ov-browser-split"), nullptr);
        }
    }
}

TEST(SoundViewFrame, TheBodySharesItsHeightBetweenGraphAndEffectsAndConsumesTheFocusRequest) {
    SoundViewFrames f({1000.0f, 600.0f});
    f.h.run_frame([&](gui::Context& ctx) {
        gui::Ui ui(ctx, gui::id_of("body-test"), gui::LayerId::background(), {{0, 0}, {1000, 600}});
        auto graph = [&](gui::Ui& u) { f.drawn.graph = u.max_rect(); };
        auto effects = [&](gui::Ui& u) { f.drawn.effects = u.max_rect(); };
        const auto none = [](gui::Ui&) {};
        const SoundViewHosts hosts{.transport_toolbar = none,
                                   .tool_windows = [](gui::Context&) {},
                                   .connection_rows = [](gui::Ui&, bool) {},
                                   .sound_browser = none,
                                   .signals_view = none,
                                   .docked_piano = none,
                                   .live_signals = [](gui::Context&, gui::Rect) {},
                                   .macro_strip = none,
                                   .graph_panel = graph,
                                   .output_effects = effects};
        f.sound.effects_focus_request = true;
        workbench::NamedElementList elements;
        sound_editor_body(ui, f.state, f.sound, hosts, elements, 349.0f);  // 48 + 1 + a 300-point body
        EXPECT_NE(elements.find("sound-header"), nullptr);
        EXPECT_NE(elements.find("sound-output-effects-panel"), nullptr);
    });
    EXPECT_FALSE(f.sound.effects_focus_request);
    EXPECT_TRUE(f.sound.effects_focus);
    ASSERT_TRUE(f.drawn.graph && f.drawn.effects);
    const bool chain = sound_design::project_effect_chain(*f.state.edit.current().effects()).has_value();
    const SoundBodyBands bands = sound_body_bands(300.0f, chain);
    EXPECT_EQ(bands.effects, chain ? 94.0f : 132.0f);
    EXPECT_EQ(f.drawn.graph->height(), bands.graph);
    EXPECT_EQ(f.drawn.effects->height(), bands.effects);
    EXPECT_EQ(f.drawn.graph->height() + 1.0f + f.drawn.effects->height(), 300.0f);
}

TEST(SoundViewFrame, TheDocumentWindowsButtonsQueueTheirActionsAndTheSelectionIsKeptValid) {
    SoundViewFrames f({1440.0f, 900.0f});
    f.sound.selected_module = 999999u;
    f.state.windows.document_open = true;
    for (int i = 0; i < 3; ++i) f.frame();
    const auto& nodes = f.state.edit.current().patch()->document.nodes;
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(f.sound.selected_module, nodes.front().id.value);
    const auto click = [&](std::string_view name) {
        const auto* e = f.out.elements.find(name);
        EXPECT_NE(e, nullptr) << name;
        if (!e) return std::vector<AppAction>{};
        const gui::Pos2 p = e->rect.center();
        f.frame({Harness::move(p), Harness::press(p)});
        f.frame({Harness::release(p)});
        return f.out.actions;
    };
    const auto refresh = click("view-json-refresh");
    ASSERT_EQ(refresh.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::RefreshDocumentText>(refresh[0]));
    const auto apply = click("view-json-apply");
    ASSERT_EQ(apply.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<actions::ApplyDocumentText>(apply[0]));
}

TEST(SoundViewFrame, TheToolWindowsOpenAtTheirDefaultSizes) {
    SoundViewFrames f({1440.0f, 900.0f});
    f.state.windows.connections_open = true;
    f.state.windows.document_open = true;
    for (int i = 0; i < 3; ++i) f.frame();
    const auto* connections = f.out.elements.find("connections-window");
    const auto* document = f.out.elements.find("patch-json-inspector");
    ASSERT_TRUE(connections && document);
    EXPECT_EQ(connections->rect.width(), 580.0f);
    EXPECT_EQ(connections->rect.height(), 460.0f);
    EXPECT_EQ(document->rect.width(), 760.0f);
    EXPECT_EQ(document->rect.height(), 560.0f);
    EXPECT_TRUE(f.state.windows.connections_open && f.state.windows.document_open);
}

}  // namespace
}  // namespace orrin::vale::app
