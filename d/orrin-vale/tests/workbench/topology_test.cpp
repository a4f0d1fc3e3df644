/*
 * Exercises the single topology controls and the picker that combines them: choices, count fields,
 * LFO timing, sync anti-aliasing, bank menus and the signal path menu. Controls for plain values
 * return the new value, which the panel lambda writes back for the next frame. Controls for a
 * whole module return an optional edit and leave the module as it was. Because most frames return
 * no edit, the lambdas store a result only when there is one. Expected edits are built by copying
 * the module and changing one field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/ulvar/gui/a11y.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/topology.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using testing::PanelFixture;

// Sets the identity and the kind and leaves the other fields at their defaults, so a test sets
// just what it wants to see preserved.
synth::NodeSpec topology_node(std::uint32_t id, synth::NodeKind kind) {
    synth::NodeSpec spec;
    spec.id = synth::NodeId{id};
    spec.kind = kind;
    return spec;
}

// Opens the drop-down and picks the entry.
void pick(PanelFixture& f, std::string_view drop_down, std::string_view entry, PanelFixture::Panel panel) {
    // The entry exists only once the list is open, so the two clicks must come in this order. A
    // failed ASSERT here leaves this helper and not the calling test, which carries on to its next
    // expectation.
    ASSERT_TRUE(f.click(drop_down, panel));
    ASSERT_TRUE(f.click(entry, panel));
}

// The same English ids are expected in both languages, because other code finds elements by these
// names. Translating them along with the labels would break every lookup here.
TEST(TopologyChoices, StructuralIdsStayUntranslatedWithTheTablesValueNames) {
    for (const auto language : {ulvar::kit::Language::English, ulvar::kit::Language::ChineseSimplified}) {
        PanelFixture f;
        ui::set_interface_language(f.harness().ctx(), language);
        std::uint8_t mode = 0;
        auto panel = [&](gui::Ui& ui, PanelOutput& out) {
            // The result goes back into the variable that the next frame passes in. Without that
            // the pick would be lost as soon as the panel is drawn again.
            mode = topology_choice(ui, "Filter mode", mode, filter_mode_entries(), 4, out.elements);
        };
        f.frame(panel);
        ASSERT_TRUE(f.click("topology:4:choice:Filter mode", panel));
        EXPECT_EQ(
            names_with(f, "topology:4:choice:Filter mode:"),
            (std::vector<std::string>{"topology:4:choice:Filter mode:Lowpass", "topology:4:choice:Filter mode:Bandpass",
                                      "topology:4:choice:Filter mode:Highpass"}));
        ASSERT_TRUE(f.click("topology:4:choice:Filter mode:Highpass", panel));
        // The stored byte is the entry's value: with Lowpass at 0, picking Highpass, the third
        // entry, gives 2.
        EXPECT_EQ(mode, 2);
    }
    // Function mode is offered Gated first; a byte outside the table shows
    // as its number and still offers the table.
    EXPECT_EQ(function_mode_entries()[0].value_name, "Gated");
    PanelFixture f;
    std::uint8_t raw = 9;
    auto panel = [&](gui::Ui& ui, PanelOutput& out) {
        raw = topology_choice(ui, "Slew mode", raw, slew_mode_entries(), 2, out.elements);
    };
    f.frame(panel);
    ASSERT_TRUE(f.click("topology:2:choice:Slew mode", panel));
    EXPECT_EQ(
        names_with(f, "topology:2:choice:Slew mode:"),
        (std::vector<std::string>{"topology:2:choice:Slew mode:Linear", "topology:2:choice:Slew mode:Exponential"}));
    // Opening the list must not replace the unknown byte. It stays 9 until an entry is picked.
    EXPECT_EQ(raw, 9);
}

TEST(TopologyChoices, ACountFieldRefusesMoreThanTheKindsMaximum) {
    PanelFixture f;
    NumberFieldCache cache;
    std::uint8_t count = 4;
    auto panel = [&](gui::Ui& ui, PanelOutput& out) {
        // The limit is asked from the kind rather than written here. For Unison 17 is refused,
        // leaving 4, and 16 is accepted. The 3 passed in becomes the module number in the field's
        // name.
        count = topology_count_field(ui, cache, "Oscillators", count, synth::count_maximum(synth::NodeKindCode::Unison),
                                     3, out.elements);
    };
    f.frame(panel);
    ASSERT_TRUE(f.type("topology:3:count", "17", panel));
    EXPECT_EQ(count, 4);
    ASSERT_TRUE(f.type("topology:3:count", "16", panel));
    EXPECT_EQ(count, 16);
}

TEST(TopologyChoices, LfoTimingReplacesOnlyTheTiming) {
    PanelFixture f;
    synth::NodeSpec lfo = topology_node(8, synth::NodeKind::lfo(synth::LfoShape::Triangle));
    // A parameter and the envelope law are set beforehand so that the comparison of whole modules
    // below would show either being lost. The envelope law has the same type as the phase law
    // under test, so mixing up the two would show as well.
    lfo.parameters.set(synth::ParameterId::parse("rate").value(), synth::MappingValue::binary32(1.3f));
    lfo.envelope_law = synth::AccuracyLaw::Accurate;
    std::optional<sound_design::SoundEdit> edit;
    auto panel = [&](gui::Ui& ui, PanelOutput& out) {
        if (auto e = lfo_timing_choice(ui, lfo, out.elements)) edit = std::move(e);
    };
    f.frame(panel);
    pick(f, "topology-lfo-timing:8", "topology-lfo-timing:8:LegacyF32", panel);
    EXPECT_FALSE(edit.has_value());  // already Original
    pick(f, "topology-lfo-timing:8", "topology-lfo-timing:8:Accurate", panel);
    ASSERT_TRUE(edit.has_value());
    // The module itself has not changed, as the choice only returned an edit. A copy with the one
    // new field is therefore the full expected replacement.
    synth::NodeSpec expected = lfo;
    expected.lfo_phase_law = synth::AccuracyLaw::Accurate;
    EXPECT_EQ(*edit, (sound_design::SoundEdit{sound_design::edits::ReplaceNode{expected}}));
}

TEST(TopologyChoices, ThePickerReplacesTheStructureKeepingTheModule) {
    PanelFixture f;
    synth::NodeSpec filter = topology_node(4, synth::NodeKind::filter(synth::FilterMode::Lowpass));
    filter.parameters.set(synth::ParameterId::parse("cutoff").value(), synth::MappingValue::binary64(900.0));
    NumberFieldCache cache;
    // Captured by reference, so clearing the flag later changes what the same lambda draws.
    bool editable = true;
    std::optional<sound_design::SoundEdit> edit;
    auto panel = [&](gui::Ui& ui, PanelOutput& out) {
        if (auto e = module_topology_picker(ui, cache, filter, editable, out.elements)) edit = std::move(e);
    };
    f.frame(panel);
    // Picking the value the module already has must return no edit, otherwise an unchanged module
    // would be replaced.
    pick(f, "topology:4:choice:Filter mode", "topology:4:choice:Filter mode:Lowpass", panel);
    EXPECT_FALSE(edit.has_value());
    pick(f, "topology:4:choice:Filter mode", "topology:4:choice:Filter mode:Bandpass", panel);
    ASSERT_TRUE(edit.has_value());
    synth::NodeSpec expected = filter;
    expected.kind = synth::NodeKind::filter(synth::FilterMode::Bandpass);
    // The replacement carries the whole module, so the cutoff of 900 and the identity have to come
    // through together with the new Bandpass kind.
    EXPECT_EQ(*edit, (sound_design::SoundEdit{sound_design::edits::ReplaceNode{expected}}));

    // The earlier edit is dropped first, so that the last check can only see one made while the
    // picker is disabled. The frame after it redraws the picker disabled before the click is sent.
    edit.reset();
    editable = false;
    f.frame(panel);
    ASSERT_TRUE(f.click("topology:4:choice:Filter mode", panel));  // drawn disabled: the list stays shut
    EXPECT_TRUE(names_with(f, "topology:4:choice:Filter mode:").empty());
    EXPECT_FALSE(edit.has_value());
}

// The hard-sync sources offer their anti-aliasing; a pick replaces the
// module with only that choice changed.
TEST(TopologyChoices, TheSyncSourcesAntiAliasingIsPickedInThePicker) {
    PanelFixture f;
    synth::NodeSpec sync = topology_node(6, synth::NodeKind::sync_oscillator(synth::OscillatorWaveform::Saw));
    // Cubic is saved first, so picking Cubic tests the unchanged case and picking Triangle the
    // changed one.
    sync.sync_filter = synth::SyncFilter::Cubic;
    NumberFieldCache cache;
    std::optional<sound_design::SoundEdit> edit;
    auto panel = [&](gui::Ui& ui, PanelOutput& out) {
        if (auto e = module_topology_picker(ui, cache, sync, true, out.elements)) edit = std::move(e);
    };
    f.frame(panel);
    ASSERT_TRUE(f.click("topology-source-filter:6", panel));
    EXPECT_EQ(names_with(f, "topology-source-filter:6:"),
              (std::vector<std::string>{"topology-source-filter:6:Triangle", "topology-source-filter:6:Cubic"}));
    ASSERT_TRUE(f.click("topology-source-filter:6:Cubic", panel));
    EXPECT_FALSE(edit.has_value());  // the saved choice again
    pick(f, "topology-source-filter:6", "topology-source-filter:6:Triangle", panel);
    ASSERT_TRUE(edit.has_value());
    synth::NodeSpec expected = sync;
    expected.sync_filter = synth::SyncFilter::Triangle;
    EXPECT_EQ(*edit, (sound_design::SoundEdit{sound_design::edits::ReplaceNode{expected}}));

    // A plain oscillator has no such choice.
    const synth::NodeSpec plain = topology_node(7, synth::NodeKind::oscillator(synth::OscillatorWaveform::Saw));
    PanelFixture g;
    // The returned edit is ignored because only the recorded names matter here. A second fixture
    // keeps the first panel's elements out of the search.
    g.frame([&](gui::Ui& ui, PanelOutput& out) { (void)module_topology_picker(ui, cache, plain, true, out.elements); });
    EXPECT_TRUE(names_with(g, "topology-source-filter:").empty());
}

TEST(TopologyChoices, BankMenusAndTheSignalPathMenu) {
    PanelFixture f;
    const std::uint32_t banks[] = {3, 7};
    std::uint32_t bank = 7;
    // A span over the array above, captured by reference. Emptying it later makes the same lambda
    // draw a menu with nothing to offer.
    std::span<const std::uint32_t> offered = banks;
    auto panel = [&](gui::Ui& ui, PanelOutput& out) {
        bank = source_bank_menu(ui, "Wavetable", bank, offered, out.elements);
    };
    f.frame(panel);
    pick(f, "bank-menu:Wavetable", "bank-choice:Wavetable:3", panel);
    EXPECT_EQ(bank, 3u);
    // An empty list still names the current identity.
    offered = {};
    ASSERT_TRUE(f.click("bank-menu:Wavetable", panel));
    EXPECT_TRUE(names_with(f, "bank-choice:").empty());
    // This frame is run on the harness directly because the accessibility tree is read from the
    // frame's output. The menu records its name in a local list instead of the fixture's.
    const auto& out = f.harness().run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            NamedElementList elements;
            source_bank_menu(ui, "Wavetable", bank, offered, elements);
        });
    });
    // The accessibility node is found by the widget's id, built from "bank-choice" and the label,
    // which is not the recorded name "bank-menu:Wavetable". Its text "Wavetable #3" shows that the
    // earlier pick was kept although the list is now empty.
    const gui::AccessNode* menu = gui::testing::access_node(out, gui::id_of("bank-choice", "Wavetable"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name, "Wavetable #3");

    PanelFixture m;
    std::optional<SignalPathAction> action;
    SignalPathState state;
    auto menu_panel = [&](gui::Ui& ui, PanelOutput& o) {
        if (auto a = signal_path_menu(ui, state, o.elements)) action = a;
    };
    m.frame(menu_panel);
    std::vector<std::string> names;
    for (const ElementRecord& e : m.elements().entries()) names.push_back(e.name);
    // Four pairs, with the precise entry first in each. Picking the first entry of the target pair
    // gives the StoredValues path with true.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "signal-path:Precise", "signal-path:Original", "mapping-path:Precise mapping",
                         "mapping-path:Original mapping", "target-path:Precise values", "target-path:Original values",
                         "parameter-path:Precise parameters", "parameter-path:Original parameters"}));
    ASSERT_TRUE(m.click("target-path:Precise values", menu_panel));
    EXPECT_EQ(action, (SignalPathAction{SignalPath::StoredValues, true}));
}

}  // namespace
}  // namespace orrin::vale::workbench
