/*
 * Draws the topology section for one module and checks which controls it records, in which order,
 * and what clicks and typed text do to the module's kind. TopologyCase holds the design, the kind
 * and the number drafts between frames, because the section edits the kind in place and the next
 * frame must draw the result. PanelFixture runs the frames and sends the input. The tests then
 * read the recorded names and the kind's settings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/vale/workbench/language/texts.hpp"
#include "orrin/vale/workbench/panels/topology_section.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
using testing::PanelFixture;

// The section over a kept copy of the kind, as the inspector runs it.
struct TopologyCase {
    synth::Patch design;
    synth::NodeKind kind{synth::NodeKindCode::Output};
    std::uint32_t module = 4;
    NumberFieldCache drafts;
    // The kind and the drafts go in by reference, so a choice or a typed number made in one frame
    // is still there in the next. The element names carry the module number, 4 by default.
    void operator()(gui::Ui& ui, PanelOutput& out) {
        module_topology_section(ui, {module, design, 1}, kind, drafts, out.elements);
    }
};

std::vector<std::string> names(const PanelFixture& f) {
    std::vector<std::string> all;
    for (const ElementRecord& e : f.elements().entries()) all.push_back(e.name);
    return all;
}

TEST(TopologySection, TheCombsLowestPitchIsTypedInRangeAndStoredWhole) {
    PanelFixture f;
    TopologyCase section;
    section.kind = synth::NodeKind::comb_resonator(100, synth::CombMode::Feedback);
    auto run = [&](gui::Ui& ui, PanelOutput& out) { section(ui, out); };
    f.frame(run);
    // The mode choice comes before the lowest pitch.
    EXPECT_EQ(names(f), (std::vector<std::string>{"topology-comb-mode:4", "topology-comb-minimum"}));
    // 15 is refused and leaves the old 100. 440.7 is accepted and loses its fraction, giving 440.
    // The comb mode must survive both entries.
    ASSERT_TRUE(f.type("topology-comb-minimum", "15", run));
    EXPECT_EQ(section.kind.settings().frequency, 100);
    ASSERT_TRUE(f.type("topology-comb-minimum", "440.7", run));
    EXPECT_EQ(section.kind.settings().frequency, 440);
    EXPECT_EQ(section.kind.comb_mode(), synth::CombMode::Feedback);

    // The conversion holds the value within 0 to 65535 and cuts the fraction instead of rounding,
    // so 999.99 becomes 999 and not 1000.
    EXPECT_EQ(comb_lowest_pitch_value(70000.0), 65535);
    EXPECT_EQ(comb_lowest_pitch_value(-3.0), 0);
    EXPECT_EQ(comb_lowest_pitch_value(999.99), 999);
}

TEST(TopologySection, ASpectrumBringsItsAuthoredPartialCount) {
    PanelFixture f;
    TopologyCase section;
    section.design.spectra.push_back({3, {std::vector<synth::SpectralPartial>(5)}});
    // Spectrum 8 has a record of 12 partials followed by an empty one, so a count taken from the
    // last record would give 0 and fail below.
    section.design.spectra.push_back({8, {std::vector<synth::SpectralPartial>(12), {}}});
    section.design.spectra.push_back({9, {}});
    section.kind = synth::NodeKind::spectral_morph(5, 3, synth::MorphInterpolation::Polar);
    auto run = [&](gui::Ui& ui, PanelOutput& out) { section(ui, out); };
    f.frame(run);
    ASSERT_TRUE(f.click("bank-menu:Spectrum", run));
    ASSERT_TRUE(f.click("bank-choice:Spectrum:8", run));
    EXPECT_EQ(section.kind.settings().asset, 8u);
    EXPECT_EQ(section.kind.settings().count, 12);
    EXPECT_EQ(authored_partials_text(app_catalog(f.harness().ctx()), section.kind.settings().count),
              "12 authored partials");
    // A spectrum without records keeps the count.
    ASSERT_TRUE(f.click("bank-menu:Spectrum", run));
    ASSERT_TRUE(f.click("bank-choice:Spectrum:9", run));
    EXPECT_EQ(section.kind.settings().asset, 9u);
    EXPECT_EQ(section.kind.settings().count, 12);
    // An unknown spectrum gives no count at all, which a caller can tell apart from a count of
    // zero.
    EXPECT_EQ(spectrum_partial_count(section.design, 77), std::nullopt);
}

TEST(TopologySection, EachKindGetsItsControlsInOrder) {
    struct Case {
        synth::NodeKind kind;
        std::vector<std::string> expected;
    };
    // The order inside each list matters, since whole vectors are compared: granular has its
    // sample menu before its count. Output and Mixer must record nothing.
    const Case cases[] = {
        {synth::NodeKind(synth::NodeKindCode::Output), {}},
        {synth::NodeKind(synth::NodeKindCode::Mixer), {}},
        {synth::NodeKind::unison(synth::OscillatorWaveform::Saw, 4),
         {"topology:4:count", "topology:4:choice:Waveform"}},
        {synth::NodeKind::function_generator(3, synth::FunctionMode::Gated),
         {"topology:4:count", "topology:4:choice:Function mode"}},
        {synth::NodeKind::granular(2, 8), {"bank-menu:Sample", "topology:4:count"}},
        {synth::NodeKind::wavetable(1), {"bank-menu:Wavetable"}},
        {synth::NodeKind::ladder_filter(synth::LadderMode::Lowpass), {"topology:4:choice:Ladder mode"}},
    };
    for (const Case& c : cases) {
        PanelFixture f;
        TopologyCase section;
        section.kind = c.kind;
        f.frame([&](gui::Ui& ui, PanelOutput& out) { section(ui, out); });
        EXPECT_EQ(names(f), c.expected) << synth::name(c.kind.code());
        EXPECT_EQ(section.kind, c.kind);  // drawing alone changes nothing
    }
}

TEST(TopologySection, CountsStayWithinTheTablesLimits) {
    PanelFixture f;
    TopologyCase section;
    section.kind = synth::NodeKind::sequential_switch(4);
    auto run = [&](gui::Ui& ui, PanelOutput& out) { section(ui, out); };
    f.frame(run);
    // A number above the limit is refused, not pulled down to it: 17 leaves the count at 4. The
    // limit itself, 16, is accepted.
    ASSERT_TRUE(f.type("topology:4:count", "17", run));
    EXPECT_EQ(section.kind.settings().count, 4);
    ASSERT_TRUE(f.type("topology:4:count", "16", run));
    EXPECT_EQ(section.kind.settings().count, 16);
}

}  // namespace
}  // namespace orrin::vale::workbench
