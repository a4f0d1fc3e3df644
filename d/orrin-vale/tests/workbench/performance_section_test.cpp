/*
 * Runs the performance section with a small host of two choice rows and checks what it shows and
 * what a pick leaves behind. The host hands over a design, an optional preview and a read-only
 * flag; the section calls the host's sync and then its body with a control state, which the rows
 * show and change. Texts are read from the accessibility tree, and clicks go by element id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/performance.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using synth::GlobalControl;
using testing::PanelFixture;

synth::Patch with_control(GlobalControl control, double value) {
    synth::Patch patch;
    synth::GlobalControlState state = synth::global_controls::project_state(patch);
    EXPECT_TRUE(synth::global_controls::set(state, control, value));
    synth::global_controls::write_patch(state, patch);
    return patch;
}

// The section with a body of two choice rows; the host's calls in order.
struct Section {
    synth::Patch design;
    std::optional<synth::Patch> preview;
    bool read_only = false;
    std::vector<std::string> calls;
    synth::GlobalControlState last;
    std::optional<synth::GlobalControlState> edited;  // what a changed row left, for the host to commit
    void operator()(gui::Ui& ui, PanelOutput& out) {
        const PerformanceView view{design, preview ? &*preview : nullptr, read_only};
        auto sync = [&](const PerformanceView&) { calls.push_back("sync_baseline"); };
        auto body = [&](gui::Ui& inner, synth::GlobalControlState& state, const PerformanceView&) {
            calls.push_back("body");
            bool changed = global_control_choice_row(inner, "glide-law", "Glide law", GlobalControl::GlideLaw, state,
                                                     out.elements);
            // The row call stands to the left of || on purpose: with `changed` first, a change in
            // the glide row would skip this call, and the legato row would be missing from that
            // frame.
            changed =
                global_control_choice_row(inner, "legato", "Legato", GlobalControl::Legato, state, out.elements) ||
                changed;
            // The picked state is kept beside the design, which stays as it was, and a frame
            // without a change doesn't overwrite it. The test can therefore read it after the
            // extra frames of a click.
            if (changed) edited = state;
        };
        last = performance_section(ui, view, {sync, body});
    }
};

std::string closed_text(PanelFixture& f, Section& section, std::string_view element) {
    // This goes to the harness directly, with a PanelOutput of its own, so the fixture's registry
    // still holds the elements of its last frame. The section does run again, which adds to
    // `calls`.
    const auto& out = f.harness().run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            PanelOutput o;
            section(ui, o);
        });
    });
    const gui::AccessNode* node = gui::testing::access_node(out, gui::id_of("global-control-choice", element));
    return node ? node->name : "<none>";
}

TEST(PerformanceSection, ChoicesShowTheExactlyEqualLabelAndAPickSetsTheControl) {
    PanelFixture f;
    Section section;
    section.design = with_control(GlobalControl::GlideLaw, 1.0);
    auto run = [&](gui::Ui& ui, PanelOutput& out) { section(ui, out); };
    f.frame(run);
    EXPECT_EQ(section.calls, (std::vector<std::string>{"sync_baseline", "body"}));
    EXPECT_EQ(closed_text(f, section, "glide-law"), "Linear rate");
    EXPECT_EQ(closed_text(f, section, "legato"), "On");

    // The first click opens the list and its closing frame registers the items, so that the second
    // click can find "legato:Off". The glide law must keep its 1.0 through the pick.
    ASSERT_TRUE(f.click("legato", run));
    ASSERT_TRUE(f.click("legato:Off", run));
    ASSERT_TRUE(section.edited.has_value());
    EXPECT_EQ(synth::global_controls::value(*section.edited, GlobalControl::Legato), 0.0);
    EXPECT_EQ(synth::global_controls::value(*section.edited, GlobalControl::GlideLaw), 1.0);
    EXPECT_EQ(f.elements().find("legato:Off"), nullptr);  // the list closed

    // The lookup itself: nothing holds 0.5.
    const auto legato = synth::ControlLaw::of(GlobalControl::Legato).choices;
    // The match is exact and not to the nearest: 0.5 lies between Off at 0.0 and On at 1.0 and
    // gets no label.
    EXPECT_EQ(control_choice_label(legato, 0.5), std::nullopt);
    EXPECT_EQ(control_choice_label(legato, 1.0), "On");
    EXPECT_EQ(control_choice_label(synth::ControlLaw::of(GlobalControl::NotePriority).choices, 2.0), "Lowest key");
}

TEST(PerformanceSection, ThePreviewIsShownAndAReadOnlyViewDoesNotReact) {
    PanelFixture f;
    Section section;
    section.design = with_control(GlobalControl::GlideLaw, 1.0);
    section.preview = with_control(GlobalControl::GlideLaw, 2.0);
    EXPECT_EQ(closed_text(f, section, "glide-law"), "Exponential time constant");

    section.preview.reset();
    section.read_only = true;
    auto run = [&](gui::Ui& ui, PanelOutput& out) { section(ui, out); };
    f.frame(run);
    ASSERT_NE(f.element("glide-law"), nullptr);
    ASSERT_TRUE(f.click("glide-law", run));
    EXPECT_EQ(f.elements().find("glide-law:Off"), nullptr);  // the list stays shut
    EXPECT_FALSE(section.edited.has_value());
    EXPECT_EQ(synth::global_controls::value(section.last, GlobalControl::GlideLaw), 1.0);
    EXPECT_EQ(section.calls.back(), "body");  // still drawn
}

}  // namespace
}  // namespace orrin::vale::workbench
