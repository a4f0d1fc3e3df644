/*
 * Drives two editor sections through a headless harness: the list of modulation routes that aim at
 * one parameter, and the tempo map section with its table of points. Both fixture structs own the
 * edited state, and their frame method clears the recorded elements before drawing, so a lookup by
 * name describes the latest frame. The tests find an element, feed pointer or key events into
 * later frames, then compare the queued actions or the changed state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/views/automation/editing/tempo.hpp"
#include "orrin/vale/views/automation/tempo/plot.hpp"
#include "orrin/vale/views/workbench/modulation_routes.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
namespace sd = sound_design;
using gui::testing::Harness;

const synth::ParameterId kCutoff = synth::ParameterId::parse("cutoff").value();

synth::NodeSpec module(std::uint32_t id, synth::NodeKind kind) {
    synth::NodeSpec spec;
    spec.id = synth::NodeId{id};
    spec.kind = kind;
    return spec;
}

// An LFO (1) whose output drives the filter's (4) cutoff through three routes.
synth::Patch three_routes() {
    synth::Patch design;
    design.nodes.push_back(module(1, synth::NodeKind::lfo(synth::LfoShape::Sine)));
    design.nodes.push_back(module(4, synth::NodeKind::filter(synth::FilterMode::Lowpass)));
    // Routes 0, 1 and 2 differ in scale alone, so the contents of an edit show which of them it
    // was built from.
    for (const float scale : {0.25f, 0.5f, 0.75f}) {
        design.modulations.push_back({.from = {synth::NodeId{1}, 0},
                                      .target = {synth::NodeId{4}, kCutoff},
                                      .scale = synth::MappingValue::binary32(scale)});
    }
    return design;
}

struct RoutesWindow {
    Harness h;
    const ulvar::kit::Catalog english{{}, {}, ulvar::kit::Language::English};
    synth::Patch design;
    synth::ParameterKey target{synth::NodeId{4}, kCutoff};
    workbench::NumberFieldCache numbers;
    workbench::NamedElementList elements;
    std::vector<app::AppAction> actions;

    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // Elements start afresh with each frame while actions pile up, so after several frames
            // of typing a test can still check that exactly one edit was queued.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                parameter_modulation_routes(ui, {design, english, numbers, 1}, target, elements, actions);
            });
        });
    }
    void type(std::string_view name, std::string text) {
        const auto* found = elements.find(name);
        ASSERT_NE(found, nullptr) << name;
        // The point is copied before the next frame runs, because frame clears the element list
        // that found points into.
        const gui::Pos2 at = found->interact_rect.center();
        frame({Harness::move(at), Harness::press(at)});
        frame({Harness::release(at)});
        frame({Harness::text(std::move(text))});
        frame({Harness::key(gui::Key::Enter)});
        frame();
    }
};

TEST(ModulationRoutes, AChangedScaleReplacesTheRouteItsRowShows) {
    RoutesWindow w;
    w.design = three_routes();
    w.frame();
    // Newest first: the top row is route 2.
    const auto* top = w.elements.find("modulation-scale:2");
    const auto* bottom = w.elements.find("modulation-scale:0");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_LT(top->rect.min.y, bottom->rect.min.y);
    // Neighbouring rows lie one row pitch plus the style's vertical item spacing apart, with half
    // a point of tolerance.
    EXPECT_NEAR(w.elements.find("modulation-scale:1")->rect.min.y - top->rect.min.y,
                kRouteRowPitch + w.h.ctx().style()->spacing.item_spacing.y, 0.5f);
    // The field held 0.75 and the expected scale is 2, so the typed text has to replace the old
    // number, not join it.
    w.type("modulation-scale:2", "2");
    // The action carries a whole route, not just the changed number. The expected one is therefore
    // a copy of route 2 with a new scale, which stays binary32 as it was before the edit.
    synth::ParameterModulation expected = w.design.modulations[2];
    expected.scale = synth::MappingValue::binary32(2.0f);
    ASSERT_EQ(w.actions.size(), 1u);
    EXPECT_EQ(w.actions[0], (app::AppAction{app::actions::PrepareDesignEdit{
                                std::string(kModulationMappingLabel), sd::edits::ReplaceModulation{expected, 2}}}));
    EXPECT_EQ(modulation_route_header(w.english, w.design, w.design.modulations[2]),
              "#1 modulation → #4 Cutoff (cutoff)");
}

TEST(ModulationRoutes, AGoneSourceShowsAQuestionMarkAndTheRowStillWorks) {
    RoutesWindow w;
    w.design = three_routes();
    w.design.nodes.erase(w.design.nodes.begin());  // the LFO deleted
    EXPECT_EQ(modulation_route_header(w.english, w.design, w.design.modulations[0]), "#1 ? → #4 Cutoff (cutoff)");
    synth::ParameterModulation unknown = w.design.modulations[0];
    // The node number and the parameter id come from the route itself, so they still appear when
    // no node has id 77; the display names turn into question marks or drop out.
    unknown.target.node = synth::NodeId{77};
    EXPECT_EQ(modulation_route_header(w.english, w.design, unknown), "#1 ? → #77 ? (cutoff)");
    w.frame();
    w.type("modulation-offset:0", "0.5");
    ASSERT_EQ(w.actions.size(), 1u);
    const auto& edit = std::get<app::actions::PrepareDesignEdit>(w.actions[0]);
    EXPECT_EQ(edit.label, kModulationMappingLabel);
    EXPECT_EQ(std::get<sd::edits::ReplaceModulation>(edit.edit).index, 0u);
}

TEST(ModulationRoutes, AParameterWithoutRoutesShowsACountOfZero) {
    RoutesWindow w;
    w.design = three_routes();
    w.target.parameter = synth::ParameterId::parse("resonance").value();
    w.frame();
    for (const auto& e : w.elements.entries()) EXPECT_FALSE(e.name.starts_with("modulation-")) << e.name;
    const ulvar::kit::MessageArg args[] = {{"count", "0"}};
    EXPECT_EQ(ulvar::kit::catalog_format::format_message(w.english.lookup(kRouteCountKey), args),
              "0 routes · newest first");
    EXPECT_TRUE(w.actions.empty());
}

struct TempoSection {
    Harness h;
    AutomationEditorState editor;
    workbench::NamedElementList elements;
    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { (void)tempo_map_toggle(ui, editor, elements); });
        });
    }
};

TEST(TempoMapSection, AChangeMarksTheDraftAndTheSelectionStaysInRange) {
    TempoSection s;
    // Plants an old error so that the click can be seen to remove it. Drawing the section without
    // input must not mark the draft as pending.
    s.editor.error = "stale";
    s.frame();
    EXPECT_FALSE(s.editor.draft_pending());
    const gui::Pos2 at = s.elements.find("tempo-enabled")->interact_rect.center();
    s.frame({Harness::move(at), Harness::press(at)});
    s.frame({Harness::release(at)});
    EXPECT_TRUE(s.editor.tempo.enabled);
    EXPECT_TRUE(s.editor.draft_pending());
    EXPECT_TRUE(s.editor.tempo.changed);
    EXPECT_FALSE(s.editor.error.has_value());
    EXPECT_NE(s.elements.find("tempo-point-row:0"), nullptr);

    // Zero points: the selection stays 0.
    s.editor.tempo.rows.clear();
    // With no rows there is no last row to fall back on, and size minus one would wrap around, so
    // the empty list needs its own answer.
    s.editor.tempo.selected = 5;
    s.frame();
    EXPECT_EQ(s.editor.tempo.selected, 0u);

    // A dragged point's texts in their shortest form.
    s.editor.tempo.rows.assign(2, app::TempoRow{});
    apply_tempo_drag(s.editor.tempo, 1, {4.0, 120.0});
    EXPECT_EQ(s.editor.tempo.rows[1].beat, "4");
    EXPECT_EQ(s.editor.tempo.rows[1].tempo, "120");
}

TEST(TempoMapSection, AHundredThousandPointsDrawOnlyTheVisibleRows) {
    TempoSection s;
    s.editor.tempo.enabled = true;
    s.editor.tempo.rows.assign(100000, app::TempoRow{});
    s.frame();
    std::size_t rows = 0;
    for (const auto& e : s.elements.entries()) rows += e.name.starts_with("tempo-point-row:") ? 1 : 0;
    // The lower bound shows that the table was drawn at all. The upper one follows from the
    // heights: 90 / 22 is about 4.09 rows, and a view of that height touches at most 6 rows when
    // it cuts one at the top and one at the bottom.
    EXPECT_GT(rows, 0u);
    EXPECT_LE(rows, 6u);  // 90 points of 22-point rows
}

}  // namespace
}  // namespace orrin::vale::views
