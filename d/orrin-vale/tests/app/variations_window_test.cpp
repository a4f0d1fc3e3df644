// The "Variations" window on the headless harness: the preview line, the
// picker's filter, the candidate selector and what its buttons record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/views/variations/variations_window.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
namespace kit = ulvar::kit;
using gui::testing::Harness;
using synth::ParameterCode;
using synth::ParameterId;
using Actions = std::vector<AppAction>;

// The name is a parameter so that two modules of the same kind can be told apart by the picker's
// filter text.
VariationModule module(std::uint32_t id, synth::NodeKindCode kind, std::string name) {
    return {{id, kind, {}},
            std::move(name),
            {{ParameterId(ParameterCode::Cutoff), "cutoff", "Cutoff", 20.0f, 20000.0f, true},
             {ParameterId(ParameterCode::Level), "level", "Level", 0.0f, 1.0f, false}}};
}

// Keeps the form, the input and the recorded actions alive across frames, as the window is redrawn
// from them each time. A test changes form or input, runs frames, then reads the elements or the
// access tree of the last one.
struct VariationsFixture {
    Harness h{{1440, 900}};
    Actions actions;
    workbench::NamedElementList elements;
    VariationForm form;
    VariationsWindowInput input;
    // Points at the harness's latest output and is null until the first frame, so node() and
    // shows() need a frame before them.
    const gui::FullOutput* out = nullptr;

    VariationsFixture() {
        const std::vector<VariationModule> modules{module(1, synth::NodeKindCode::Filter, "Filter"),
                                                   module(2, synth::NodeKindCode::Filter, "Ladder")};
        form.sync_controls(modules, 48000);
        form.open = true;
    }
    void frame(std::vector<gui::Event> events = {}) {
        out = &h.run_frame(std::move(events), [&](gui::Context& ctx) {
            kit::set_theme(kit::Theme::dark_palette(), ctx);
            // Without clearing, a widget that is no longer drawn would still be found and the
            // checks for nullptr would fail. The actions are left to pile up, so a test can
            // compare several clicks and clears them itself.
            elements.clear();
            variations_window(ctx, input, form, {actions, elements});
        });
    }
    // Runs several frames without input, so a change to the form or input reaches the recorded
    // elements before they are read or clicked.
    void settle() {
        for (int i = 0; i < 4; ++i) frame();
    }
    // Goes from the element's recorded name to its access node by id, and gives nullptr when the
    // element was not drawn.
    const gui::AccessNode* node(std::string_view name) {
        const auto* e = elements.find(name);
        return e ? gui::testing::access_node(*out, e->id) : nullptr;
    }
    // Compares whole names, so a test has to give the complete line and not a part of it.
    bool shows(std::string_view name) const {
        for (const auto& n : out->platform.accessibility) {
            if (n.name == name) return true;
        }
        return false;
    }
    // Aims at the rectangle recorded by the previous frame and sends move, press and release
    // within one frame, so the layout must be settled first. The assertion leaves only this
    // helper; the calling test goes on after a missing element.
    void click(std::string_view name) {
        const auto* e = elements.find(name);
        ASSERT_NE(e, nullptr) << name;
        const gui::Pos2 at = e->interact_rect.center();
        frame({Harness::move(at), Harness::press(at), Harness::release(at)});
    }
};

TEST(VariationsWindow, ThePickerListsTheFilteredRowsAndThePreviewCountsTheVaried) {
    VariationsFixture f;
    f.settle();
    EXPECT_NE(f.elements.find("variations-window"), nullptr);
    EXPECT_TRUE(f.shows("Preview: 48000 Hz · X1 quality · 0 controls selected"));
    // Element ids carry the node id and the parameter's short name, not the row index.
    for (const char* id : {"variation-vary:1:cutoff", "variation-min:2:level", "variation-max:2:cutoff"}) {
        EXPECT_NE(f.elements.find(id), nullptr) << id;
    }
    f.click("variation-vary:2:cutoff");
    f.settle();
    // Each module has two rows, so index 2 is the Cutoff of module 2.
    EXPECT_TRUE(f.form.rows[2].vary);
    EXPECT_TRUE(f.shows("Preview: 48000 Hz · X1 quality · 1 controls selected"));

    // Both words must match in any case: module 1's Cutoff lacks "ladder" and module 2's Level
    // lacks "cutoff".
    f.form.filter = "LADDER  Cutoff";
    f.settle();
    EXPECT_NE(f.elements.find("variation-vary:2:cutoff"), nullptr);
    EXPECT_EQ(f.elements.find("variation-vary:1:cutoff"), nullptr);
    EXPECT_EQ(f.elements.find("variation-vary:2:level"), nullptr);

    f.click("variation-generate");
    EXPECT_EQ(f.actions, Actions{a::GenerateVariations{}});
    f.actions.clear();
    f.input.busy = true;
    f.settle();
    // While busy, the button is still drawn but disabled, so its node exists and can be read.
    EXPECT_FALSE(f.node("variation-generate")->enabled);
    EXPECT_TRUE(f.shows("Preparing design…"));
}

TEST(VariationsWindow, TheBatchShowsItsCandidatesClampedAndItsActions) {
    VariationsFixture f;
    // The values are the change count of each candidate, the seed, the sample rate, whether the
    // batch still fits the design, and the change text.
    f.input.batch = VariationBatchView{{2, 1, 3}, 7, 32000, true, "#1 · Filter · Cutoff"};
    // Three candidates end at index 2, so a selection of 5 has to show as the last one.
    f.form.selected = 5;
    f.settle();
    for (int i = 0; i < 3; ++i) {
        const auto* n = f.node("variation-candidate:" + std::to_string(i));
        ASSERT_NE(n, nullptr) << i;
        EXPECT_EQ(n->selected, i == 2) << i;
    }
    // Element ids count from 0 while the labels count from 1; the 2 is the first change count
    // given above.
    EXPECT_EQ(f.node("variation-candidate:0")->name, "1 · 2 changes");
    EXPECT_TRUE(f.shows("Generated with seed 7 at 32000 Hz"));
    EXPECT_FALSE(f.shows("The design changed. Generate again before applying a candidate."));
    f.click("variation-apply");
    f.click("variation-export");
    // Nothing was cleared between the two clicks, so the list holds both actions in click order.
    EXPECT_EQ(f.actions, (Actions{a::ApplyVariationCandidate{}, a::ExportCandidatePreview{}}));
    f.actions.clear();
    f.click("variation-candidate:0");
    EXPECT_EQ(f.form.selected, 0u);
    // A click also records the choice as pending, which lets a batch that is still being generated
    // take it over.
    EXPECT_EQ(f.form.pending_selection, 0u);

    // The design moved on, and a preview runs: both buttons are off.
    f.input.batch->current = false;
    f.input.preview_running = true;
    f.settle();
    EXPECT_TRUE(f.shows("The design changed. Generate again before applying a candidate."));
    EXPECT_FALSE(f.node("variation-apply")->enabled);
    EXPECT_FALSE(f.node("variation-export")->enabled);
    // The close button clears the open flag.
    f.form.open = false;
    // The flag is set directly here, without a click; a closed window draws nothing, so its record
    // is gone from the list.
    f.settle();
    EXPECT_EQ(f.elements.find("variations-window"), nullptr);
}

TEST(VariationsWindow, ACandidatesChangeLinesPrintEachValueInItsPrecision) {
    auto session = sound_design::EditSession::from_patch(synth::presets::warm_poly(), 64, 1u << 24);
    ASSERT_TRUE(session);
    // The lines checked below come from the changes alone; the edited document is there because a
    // candidate has to own one.
    const auto candidate = [&](std::vector<sound_design::VariationChange> changes) {
        auto edit = session->begin("Variation").replace_sound(nullptr, fx::EffectDocument{});
        // The lambda returns a value, so it cannot use an ASSERT macro, which needs a function
        // returning void.
        EXPECT_TRUE(edit);
        return sound_design::VariationCandidate{
            std::move(edit).value(), std::move(changes), session->current(), {}, {}};
    };
    using synth::MappingValue;
    std::vector<sound_design::VariationCandidate> batch;
    // Each change gives the old value, the new value and the key. Widened to double, 0.1f would
    // print as 0.10000000149011612, so "0.1" shows that a binary32 value is printed at its own
    // precision.
    batch.push_back(candidate({{MappingValue::binary32(0.1f),
                                MappingValue::binary32(1500.0f),
                                {synth::NodeId{3}, ParameterId(ParameterCode::Cutoff)}},
                               {MappingValue::binary64(0.1),
                                MappingValue::binary64(0.25),
                                {synth::NodeId{12}, ParameterId(ParameterCode::Level)}}}));
    batch.push_back(candidate({}));
    EXPECT_EQ(variation_candidate_lines(batch, 0),
              (std::vector<std::string>{"#3 cutoff: 0.1 → 1500", "#12 level: 0.1 → 0.25"}));
    EXPECT_EQ(variation_candidate_lines(batch, 1),
              (std::vector<std::string>{"This candidate preserves the current design."}));
    // An index past the batch gives no lines at all, unlike a candidate without changes, which
    // gives one sentence.
    EXPECT_TRUE(variation_candidate_lines(batch, 2).empty());
}

}  // namespace
}  // namespace orrin::vale::app
