/*
 * Checks the choices of numeric law and precision that a module, the voice envelope and the signal
 * path offer, and the edit each choice returns. A panel object draws the choices of one module,
 * collects the edits and notes which drop-downs each pass showed; the fixture supplies frames,
 * clicks and the elements drawn. Edits are only compared and not applied to the module, so it
 * looks the same in the next frame. A list's entries can be clicked only once its drop-down has
 * been opened, which is why clicks come in pairs.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/paint/construction.hpp"
#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/numerics.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace sd = sound_design;
using testing::node_spec;
using testing::PanelFixture;

// The module's drop-downs each frame; the edits in the order they came.
struct NumericsPanel {
    // Stays as it was given, whatever edits come back, so the closed text goes on showing the
    // first choice.
    synth::NodeSpec module;
    std::vector<sd::SoundEdit> edits;
    std::vector<std::vector<std::string>> drawn;  // the drop-downs of each frame
    void operator()(gui::Ui& ui, PanelOutput& out) {
        if (auto e = module_numerics_choices(ui, module, out.elements, 300.0f)) edits.push_back(std::move(*e));
        std::vector<std::string> frame;
        for (const ElementRecord& r : out.elements.entries()) {
            // Keeps names with at most one colon: "topology-envelope-law:2" is a drop-down,
            // "topology-envelope-law:2:Accurate" an entry of its open list. For a name without a
            // colon, npos + 1 wraps to 0, the search again finds nothing and the name is kept.
            if (r.name.starts_with("topology-") && r.name.find(':', r.name.find(':') + 1) == std::string::npos) {
                frame.push_back(r.name);
            }
        }
        // One list is added for each call, empty ones too, so back() tells what the latest pass
        // showed.
        drawn.push_back(std::move(frame));
    }
};

TEST(NumericsChoices, EachKindGetsItsDropDownsAndAChangeItsEdit) {
    struct Case {
        synth::NodeSpec module;
        std::string drop_down;
        std::string entry;
        std::optional<sd::SoundEdit> expected;
    };
    synth::NodeSpec envelope = node_spec(2, synth::NodeKind(synth::NodeKindCode::Envelope));
    // The attack must come back in the ReplaceNode edit, which carries the whole module and not
    // just the changed law.
    envelope.parameters.set(synth::ParameterId::parse("attack").value(), synth::MappingValue::binary32(0.3f));
    synth::NodeSpec accurate_envelope = envelope;
    accurate_envelope.envelope_law = synth::AccuracyLaw::Accurate;
    const synth::NodeSpec ladder = node_spec(7, synth::NodeKind::ladder_filter(synth::LadderMode::Lowpass));
    const synth::NodeSpec svf = node_spec(3, synth::NodeKind(synth::NodeKindCode::StateVariableFilter));
    const synth::NodeSpec function = node_spec(4, synth::NodeKind::function_generator(3, synth::FunctionMode::Gated));
    const synth::NodeSpec wavetable = node_spec(6, synth::NodeKind::wavetable(1));
    synth::NodeSpec integrated = wavetable;
    integrated.phase_source_law = synth::PhaseSourceLaw::Moment20;
    // No expected edit means the entry is the one already set, and choosing it must return
    // nothing. Envelope law and phase source are changed by replacing the node; filter and
    // function numerics by a smaller edit that names the law, the node and the value 1.
    const Case cases[] = {
        {envelope, "topology-envelope-law:2", "topology-envelope-law:2:LegacyF32", std::nullopt},
        {envelope, "topology-envelope-law:2", "topology-envelope-law:2:Accurate",
         sd::edits::ReplaceNode{accurate_envelope}},
        {ladder, "topology-filter-numerics:7", "topology-filter-numerics:7:Binary64",
         sd::edits::SelectNumericLaw{sd::edits::NumericLaw::Filter, synth::NodeId{7}, 1}},
        {svf, "topology-filter-numerics:3", "topology-filter-numerics:3:Original", std::nullopt},
        {function, "topology-function-numerics:4", "topology-function-numerics:4:Binary64",
         sd::edits::SelectNumericLaw{sd::edits::NumericLaw::Function, synth::NodeId{4}, 1}},
        {wavetable, "topology-phase-source:6", "topology-phase-source:6:Moment20", sd::edits::ReplaceNode{integrated}},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so that no list left open by the one before takes the
        // click.
        PanelFixture f;
        NumericsPanel panel{c.module, {}, {}};
        auto run = [&](gui::Ui& ui, PanelOutput& out) { panel(ui, out); };
        f.frame(run);
        ASSERT_TRUE(f.click(c.drop_down, run)) << c.drop_down;
        ASSERT_TRUE(f.click(c.entry, run)) << c.entry;
        if (c.expected) {
            // Exactly one edit: the frames that follow the click must not return it again.
            ASSERT_EQ(panel.edits.size(), 1u) << c.entry;
            EXPECT_EQ(panel.edits[0], *c.expected) << c.entry;
        } else {
            EXPECT_TRUE(panel.edits.empty()) << c.entry;
        }
    }
}

TEST(NumericsChoices, ClosedTextsIdsWidthAndHelp) {
    PanelFixture f;
    NumericsPanel panel{node_spec(7, synth::NodeKind::ladder_filter(synth::LadderMode::Lowpass)), {}, {}};
    auto run = [&](gui::Ui& ui, PanelOutput& out) { panel(ui, out); };
    f.frame(run);
    const ElementRecord* box = f.element("topology-filter-numerics:7");
    ASSERT_NE(box, nullptr);
    // The half unit leaves room for rounding in the layout.
    EXPECT_LE(box->rect.width(), kStandardDropDownWidth + 0.5f);
    ASSERT_TRUE(f.click("topology-filter-numerics:7", run));
    // Accurate first.
    EXPECT_EQ(names_with(f, "topology-filter-numerics:7:"),
              (std::vector<std::string>{"topology-filter-numerics:7:Binary64", "topology-filter-numerics:7:Original"}));
    // Run on the harness itself, because the accessibility nodes are read from the frame's output.
    // The list of elements is a local one, so the fixture's records stay as they were.
    const auto& out = f.harness().run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            NamedElementList elements;
            (void)module_numerics_choices(ui, panel.module, elements, 300.0f);
        });
    });
    const gui::AccessNode* closed =
        gui::testing::access_node(out, gui::id_of("topology-filter-numerics", std::uint32_t{7}));
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->name, "Filter response: Original");

    // A byte no document holds shows an empty closed text.
    const Catalog catalog = app_catalog(f.harness().ctx());
    // Leaves out entry 1, so position and value differ. Value 2 finds its text although it stands
    // at position 1, and value 1 finds none although there is an entry at that position: the
    // lookup goes by value.
    const std::array wavetable = {phase_source_entries()[0], phase_source_entries()[2]};
    EXPECT_EQ(numerics_closed_text(catalog, "Rendering: {value}", wavetable, 2), "Rendering: Integrated");
    EXPECT_EQ(numerics_closed_text(catalog, "Rendering: {value}", wavetable, 1), "");
    EXPECT_EQ(numerics_closed_text(catalog, "Envelope: {value}", law_entries(), 255), "");
}

TEST(NumericsChoices, TheOperatorShowsOnlyItsPrecisionInTheFrameItChanges) {
    PanelFixture f;
    NumericsPanel panel{node_spec(9, synth::NodeKind(synth::NodeKindCode::FmOperator)), {}, {}};
    auto run = [&](gui::Ui& ui, PanelOutput& out) { panel(ui, out); };
    f.frame(run);
    EXPECT_EQ(panel.drawn.back(), (std::vector<std::string>{"topology-fm-numerics:9", "topology-phase-source:9"}));
    ASSERT_TRUE(f.click("topology-phase-source:9", run));
    // Classic and Clean modulation only.
    EXPECT_EQ(
        names_with(f, "topology-phase-source:9:"),
        (std::vector<std::string>{"topology-phase-source:9:LegacyPoint", "topology-phase-source:9:Reconstructed20"}));
    // The open list is closed and a frame drawn without it before the other drop-down is clicked.
    gui::popup::close_all(f.harness().ctx());
    f.frame(run);
    ASSERT_TRUE(f.click("topology-fm-numerics:9", run));
    const ElementRecord* accurate = f.element("topology-fm-numerics:9:Binary64");
    ASSERT_NE(accurate, nullptr);
    // The position is read before the frames below replace the element records.
    const gui::Pos2 at = accurate->interact_rect.center();
    panel.drawn.clear();
    // Press and release are sent by hand, one frame each, so that the last list recorded is that
    // of the frame in which the edit came.
    f.frame({gui::testing::Harness::move(at), gui::testing::Harness::press(at)}, run);
    f.frame({gui::testing::Harness::release(at)}, run);
    ASSERT_EQ(panel.edits.size(), 1u);
    EXPECT_EQ(panel.edits[0],
              (sd::SoundEdit{sd::edits::SelectNumericLaw{sd::edits::NumericLaw::Fm, synth::NodeId{9}, 1}}));
    // Both drop-downs were there before the click. In the pass that returns the precision edit the
    // phase source is not drawn, so one pass cannot return two edits for the same module.
    EXPECT_EQ(panel.drawn.back(), (std::vector<std::string>{"topology-fm-numerics:9"}));

    // The wavetable never offers Clean modulation; a mixer shows nothing.
    NumericsPanel table{node_spec(3, synth::NodeKind::wavetable(1)), {}, {}};
    PanelFixture w;
    auto run_table = [&](gui::Ui& ui, PanelOutput& out) { table(ui, out); };
    w.frame(run_table);
    ASSERT_TRUE(w.click("topology-phase-source:3", run_table));
    EXPECT_EQ(names_with(w, "topology-phase-source:3:"),
              (std::vector<std::string>{"topology-phase-source:3:LegacyPoint", "topology-phase-source:3:Moment20"}));
    NumericsPanel mixer{node_spec(1, synth::NodeKind(synth::NodeKindCode::Mixer)), {}, {}};
    PanelFixture m;
    // For a kind without numeric choices nothing at all is drawn, which is why all elements are
    // checked and not just the drop-downs.
    m.frame([&](gui::Ui& ui, PanelOutput& out) { mixer(ui, out); });
    EXPECT_TRUE(m.elements().entries().empty());
    EXPECT_TRUE(mixer.edits.empty());
}

TEST(NumericsChoices, TheOscillatorAnswersWithItsConstructionSelector) {
    // Native64: all three laws on and binary64 precision.
    synth::NodeSpec oscillator = node_spec(5, synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw));
    oscillator.oscillator_phase_law = synth::AccuracyLaw::Accurate;
    oscillator.oscillator_tuning_law = synth::PrecisionLaw::Binary64;
    oscillator.oscillator_precision = synth::Numerics::Binary64;
    // Guards the start of the test: index 3 needs the laws and the precision set above, and the
    // choice below is built for that index.
    ASSERT_EQ(oscillator_construction_index(oscillator), 3);
    // Going from index 3 to the original timing also takes the precision back: the returned node
    // has index 0 and Original precision, so no mixed state is left behind.
    const auto edit = construction_edit(oscillator, construction_choice(3, ConstructionButton::TimingOriginal));
    ASSERT_TRUE(edit.has_value());
    const auto* replace = std::get_if<sd::edits::ReplaceNode>(&*edit);
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(oscillator_construction_index(replace->node), 0);
    EXPECT_EQ(replace->node.oscillator_precision, synth::Numerics::Original);

    // Drawn through the numerics choices: the selector's buttons, and nothing else.
    PanelFixture f;
    NumericsPanel panel{oscillator, {}, {}};
    f.frame([&](gui::Ui& ui, PanelOutput& out) { panel(ui, out); });
    // Only the names kept by the panel's filter are looked at here: no "topology-" drop-down may
    // stand beside the selector.
    EXPECT_TRUE(panel.drawn.back().empty());
    EXPECT_TRUE(panel.edits.empty());
}

TEST(NumericsChoices, TheVoiceEnvelopeChoiceUsesTheCallersLabel) {
    PanelFixture f;
    std::uint8_t law = 0;
    std::vector<std::uint8_t> changes;
    auto run = [&](gui::Ui& ui, PanelOutput& out) {
        if (auto v = envelope_precision_choice(ui, "voice-envelope-law", law, out.elements)) {
            changes.push_back(*v);
            // The caller stores the new value itself; the next frame then draws the drop-down with
            // it.
            law = *v;
        }
    };
    f.frame(run);
    ASSERT_TRUE(f.click("voice-envelope-law", run));
    // Law 0 is LegacyF32, so this picks what is already set and must report nothing. Accurate then
    // reports 1.
    ASSERT_TRUE(f.click("voice-envelope-law:LegacyF32", run));
    EXPECT_TRUE(changes.empty());
    ASSERT_TRUE(f.click("voice-envelope-law", run));
    ASSERT_TRUE(f.click("voice-envelope-law:Accurate", run));
    EXPECT_EQ(changes, (std::vector<std::uint8_t>{1}));
}

TEST(NumericsChoices, TheSignalPathSubmenuMeasuresFirstAndGivesPrecisionEdits) {
    using sd::edits::PrecisionChoice;
    struct Case {
        std::string_view entry;
        sd::SoundEdit expected;
    };
    // Each case picks the opposite of what is set: signal and parameters start at Binary64 and go
    // to 0, mapping and target start at LegacyF32 and go to 1. An entry that was already set could
    // not show which edit it gives.
    const Case cases[] = {
        {"mapping-path:Precise mapping", sd::edits::SelectPrecision{PrecisionChoice::Mapping, 1}},
        {"signal-path:Original", sd::edits::SelectPrecision{PrecisionChoice::Signal, 0}},
        {"target-path:Precise values", sd::edits::SelectPrecision{PrecisionChoice::Target, 1}},
        {"parameter-path:Original parameters", sd::edits::SelectPrecision{PrecisionChoice::Parameter, 0}},
    };
    for (const Case& c : cases) {
        PanelFixture f;
        std::optional<sd::SoundEdit> edit;
        auto run = [&](gui::Ui& ui, PanelOutput& out) {
            if (auto e = signal_path_menu_item(ui, synth::PrecisionLaw::Binary64, synth::ParameterPrecision::Binary64,
                                               synth::PrecisionLaw::LegacyF32, synth::PrecisionLaw::LegacyF32, true,
                                               out.elements)) {
                edit = std::move(e);
            }
        };
        f.frame(run);
        ASSERT_NE(f.element("signal-path"), nullptr);
        const gui::Pos2 row = f.element("signal-path")->interact_rect.center();
        // The submenu's first frame is measured in a discarded pass.
        const auto& opened = f.harness().run_frame(
            {gui::testing::Harness::move(row), gui::testing::Harness::press(row), gui::testing::Harness::release(row)},
            [&](gui::Context& ctx) {
                gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                    // This output is local, so the fixture's elements do not yet hold the
                    // submenu's entries. The plain frame further down records them for the click.
                    PanelOutput out;
                    run(ui, out);
                });
            });
        std::size_t measured = 0;
        // Only passes discarded for this reason count, as others may be discarded for their own.
        // One is expected: none would mean the submenu was shown unmeasured, two that it was
        // measured again.
        for (const auto& d : opened.discards) measured += d.reason == kMeasureSignalPathReason ? 1 : 0;
        EXPECT_EQ(measured, 1u) << c.entry;
        f.frame(run);
        ASSERT_TRUE(f.click(c.entry, run)) << c.entry;
        ASSERT_TRUE(edit.has_value()) << c.entry;
        EXPECT_EQ(*edit, c.expected) << c.entry;
    }
    // The arguments alternate between precise and legacy, so a mark taken from its neighbour's
    // argument would show up as a wrong value.
    const SignalPathState marks = signal_path_state(synth::PrecisionLaw::Binary64, synth::ParameterPrecision::LegacyF32,
                                                    synth::PrecisionLaw::Binary64, synth::PrecisionLaw::LegacyF32);
    EXPECT_TRUE(marks.precise[0]);
    EXPECT_FALSE(marks.precise[1]);
    EXPECT_TRUE(marks.precise[2]);
    EXPECT_FALSE(marks.precise[3]);
}

}  // namespace
}  // namespace orrin::vale::workbench
