// The numerics and topology controls of an FM operator and of a comb, and the
// three filter curve kinds, in the dark and the light theme, drawn by the
// reference renderer against golden PNGs.
#include <gtest/gtest.h>

#include <string>

#include "golden_capture.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/testing/build_path.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/drawing.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"
#include "orrin/ulvar/gui/widgets.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "orrin/vale/workbench/graph/paint/filter_curves.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"
#include "orrin/vale/workbench/panels/topology_section.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;

// Both tests build their drawings here, so they share one golden directory and one set of fixed
// arguments. What differs between calls is the name, the size, the theme and the content.
gui::testing::Drawing drawing(const std::string& name, gui::Vec2 size, bool dark, FunctionRef<void(gui::Ui&)> content) {
    return vale::testing::themed_drawing(name, orrin::testing::build_path(ORRIN_VALE_GOLDENS), size, dark, 3, content);
}

// Draws the numerics choices and below them the topology section in one ui. The element list and
// the field drafts are new on each call, so no typed text or recorded element passes from one
// drawing to the next.
void module_controls(gui::Ui& ui, const synth::NodeSpec& module, const synth::Patch& design) {
    NamedElementList elements;
    NumberFieldCache drafts;
    (void)module_numerics_choices(ui, module, elements, ui.available_width());
    // A local copy: the module is const, so whatever the section does to the kind stays out of the
    // caller's spec.
    synth::NodeKind kind = module.kind;
    module_topology_section(ui, {module.id.value, design, 1}, kind, drafts, elements);
}

// The curves in a framed box, unit square onto its rectangle.
void curve_box(gui::Ui& ui, std::string_view caption, const std::vector<FilterCurve>& curves) {
    gui::label(ui, caption);
    // Four such boxes take 360 of the 470 units of height that the curve drawing asks for, which
    // leaves 110 for captions and spacing. A taller box needs a taller drawing.
    const gui::Response box = ui.allocate_exact_size({ui.available_width(), 90.0f}, gui::Sense::hover());
    const gui::Style& style = ui.style();
    ui.painter().rect_filled(box.rect, gui::CornerRadius::same(3), style.visuals.extreme_bg_color);
    const gui::Color32 colours[] = {gui::Color32::rgb(90, 190, 240), gui::Color32::rgb(240, 160, 60)};
    // Counts curves to alternate the two colours; a third curve would take the first colour again.
    std::size_t k = 0;
    for (const FilterCurve& curve : curves) {
        std::vector<gui::Pos2> line;
        for (const gui::Pos2 p : curve) {
            line.push_back({box.rect.min.x + p.x * box.rect.width(), box.rect.min.y + p.y * box.rect.height()});
        }
        ui.painter().path(std::move(line), false, {}, {2.0f, colours[k++ % 2]});
    }
}

TEST(ModuleControlsGolden, OperatorAndCombControlsInBothThemes) {
    synth::NodeSpec fm;
    fm.id = synth::NodeId{6};
    fm.kind = synth::NodeKind(synth::NodeKindCode::FmOperator);
    fm.phase_source_law = synth::PhaseSourceLaw::Reconstructed20;
    synth::NodeSpec comb;
    comb.id = synth::NodeId{2};
    comb.kind = synth::NodeKind::comb_resonator(110, synth::CombMode::DecayPositive);
    // An empty design: neither module is in it and no cable reaches them, so the controls are
    // drawn for unconnected modules.
    const synth::Patch design;
    for (const bool dark : {true, false}) {
        for (const auto* module : {&fm, &comb}) {
            // The loop variable points at one of the two locals, so comparing addresses tells the
            // modules apart.
            const std::string name = module == &fm ? "module_controls_fm_operator" : "module_controls_comb";
            const auto d =
                drawing(name, {320.0f, 110.0f}, dark, [&](gui::Ui& u) { module_controls(u, *module, design); });
            // The check returns a text that is empty on a match. EXPECT lets the remaining
            // drawings run after a mismatch.
            EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
        }
    }
}

TEST(ModuleControlsGolden, TheThreeFilterCurveKindsInBothThemes) {
    const FilterCurveInputs inputs{.cutoff_position = 0.45f,
                                   .resonance_value = 0.8f,
                                   .slope_position = 0.6f,
                                   .quality_position = 0.5f,
                                   .lowpass_gain = 1.0f,
                                   .bandpass_gain = 0.5f,
                                   .highpass_gain = 0.0f};
    // Two cables leave node 5, from outputs 1 and 3. The two svf calls below share inputs and node
    // id and differ just in whether these cables exist.
    synth::Patch wired;
    wired.cables.push_back({.from = {synth::NodeId{5}, 1}, .to = {}});
    wired.cables.push_back({.from = {synth::NodeId{5}, 3}, .to = {}});
    const auto mode = mode_filter_curves(inputs, 1);
    const auto slope = slope_filter_curves(inputs, 0);
    const auto svf = svf_response_curves(inputs, wired, synth::NodeId{5});
    const auto mixed = svf_response_curves(inputs, synth::Patch{}, synth::NodeId{5});
    // The drawing code dereferences all four results, so a missing one has to end the test here.
    ASSERT_TRUE(mode && slope && svf && mixed);
    // The curves are computed once, outside the loop; the theme affects their painting alone.
    for (const bool dark : {true, false}) {
        const auto d = drawing("filter_curves", {320.0f, 470.0f}, dark, [&](gui::Ui& u) {
            curve_box(u, "Filter: bandpass", *mode);
            curve_box(u, "Ladder filter: lowpass", *slope);
            curve_box(u, svf->caption, svf->curves);
            curve_box(u, mixed->caption, mixed->curves);
        });
        EXPECT_EQ(gui::testing::check_reference(d), "") << d.name;
    }
}

}  // namespace
}  // namespace orrin::vale::workbench
