/*
 * Tests the precision notes, which say for a signal or a control where values are 32-bit or
 * 64-bit. The first tests fill the boundary structures by hand and check the rows made from them;
 * the range test reads limits from the parameter catalog through a design. The last test compiles
 * a stock sound in both precisions, takes the boundaries from the running modules and finally
 * checks the complete hover text. An empty optional means unknown and gives no row, which is
 * different from false, which reads as 32-bit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/decorations.hpp"
#include "orrin/vale/workbench/signals/precision_note.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
using Rows = std::vector<PrecisionNoteRow>;

TEST(PrecisionNote, SignalRowsAppearOnlyWhenKnownInTheirOrder) {
    EXPECT_TRUE(signal_precision_note({}).rows.empty());
    // Two fields are left empty, so three of the five possible rows remain. The processor input is
    // set to false and still gets its row, as "32-bit".
    const PrecisionNote note = signal_precision_note({.graph_connections = true,
                                                      .effective_controls = {},
                                                      .processor_input = false,
                                                      .processor_output = {},
                                                      .oscillator_waveform = true});
    EXPECT_EQ(note.heading, "Compiled signal boundaries");
    EXPECT_EQ(note.rows, (Rows{{"Graph connections", "64-bit"},
                               {"Processor input", "32-bit"},
                               {"Oscillator waveform before level", "64-bit"}}));
    EXPECT_TRUE(note.use.empty());
}

TEST(PrecisionNote, TheControlNoteWritesTheAuthoredRangeInTheStoredPrecision) {
    const AuthoredRange tenth{0.1f, 2.0};  // a catalog float, widened
    // The same double is written twice. Written as binary32 its shortest text is 0.1; written as
    // binary64 the digits gained by widening 0.1f show.
    EXPECT_EQ(authored_range_text(tenth, false), "0.1 … 2");
    EXPECT_EQ(authored_range_text(tenth, true), "0.10000000149011612 … 2");

    const struct {
        ProcessorUse use;
        std::string_view text;
    } uses[] = {{ProcessorUse::Input, "Processor input: 32-bit"},
                {ProcessorUse::Configuration, "Processor configuration: 32-bit"},
                {ProcessorUse::Arithmetic, "Processor arithmetic: 64-bit"},
                {ProcessorUse::DiscreteChoice, "Processor use: discrete choice"}};
    for (const auto& u : uses) {
        // The fields are, in order, stored value in binary64, authored range, effective control in
        // binary64, and use. The ranged case below flips both flags, so swapped fields would be
        // noticed.
        const PrecisionNote note = control_precision_note({true, std::nullopt, false, u.use});
        EXPECT_EQ(note.use, u.text);
        EXPECT_EQ(note.rows, (Rows{{"Stored value", "64-bit"}, {"Effective control", "32-bit"}}));  // no range
    }
    const PrecisionNote ranged = control_precision_note({false, AuthoredRange{-1.0, 1.0}, true, ProcessorUse::Input});
    EXPECT_EQ(ranged.rows,
              (Rows{{"Stored value", "32-bit"}, {"Authored range", "-1 … 1"}, {"Effective control", "64-bit"}}));
}

TEST(PrecisionNote, TheRangeComesFromTheCatalogOnlyForAFoundModuleAndParameter) {
    // Module 2 has a cutoff and module 3 does not, so the two refusals below have different
    // causes.
    const synth::Patch design = patch_of({{2, lowpass()}, {3, sample_hold()}});
    const auto cutoff = authored_range(design, 2, ParameterId(ParameterCode::Cutoff));
    ASSERT_TRUE(cutoff.has_value());
    EXPECT_LT(cutoff->minimum, cutoff->maximum);
    EXPECT_FALSE(authored_range(design, 9, ParameterId(ParameterCode::Cutoff)).has_value());  // no module 9
    EXPECT_FALSE(authored_range(design, 3, ParameterId(ParameterCode::Cutoff)).has_value());  // not its parameter
}

// The row of `parameter` in the kind's catalog.
std::size_t catalog_row(const synth::NodeKind& kind, std::string_view parameter) {
    // A row is a position in the descriptor list of the kind's catalog key, the form in which
    // running_control_boundaries takes a parameter.
    const auto descriptors = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(kind));
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (descriptors[i].parameter.text().view() == parameter) return i;
    }
    // An unknown name fails the test but does not stop it; the caller goes on with row 0.
    ADD_FAILURE() << "no " << parameter;
    return 0;
}

TEST(PrecisionNote, TheRunningProgramGivesTheBoundariesOfItsModulesAndControls) {
    // Oscillator 1 and filter 4 of the stock sound, and of a copy whose signals
    // and controls are binary64.
    synth::Patch wide = synth::presets::warm_poly();
    wide.schema_version = synth::kNewestPatchSchema;
    wide.signal_precision = synth::PrecisionLaw::Binary64;
    wide.parameter_precision = synth::ParameterPrecision::Binary64;
    // Values that follow the patch's precision are compared with the loop variable; those that
    // stay the same in both passes are compared with constants.
    for (const bool binary64 : {false, true}) {
        const synth::Patch patch = binary64 ? wide : synth::presets::warm_poly();
        auto compiled = sound_design::compile_sound_patch(patch, std::nullopt);
        ASSERT_TRUE(compiled) << compiled.error().message();
        // The references taken here point into the compiled result, so it has to outlive them
        // within each pass.
        const synth::compile::CompiledPatch& running = compiled.value().get();
        const auto& oscillator = *find_running_module(running, synth::NodeId{1});
        const auto& filter = *find_running_module(running, synth::NodeId{4});

        const SignalBoundaries signal = running_signal_boundaries(oscillator);
        EXPECT_EQ(signal.graph_connections, binary64);
        EXPECT_EQ(signal.effective_controls, binary64);
        EXPECT_FALSE(signal.processor_input.has_value());  // not recorded by the program
        // The waveform stays 32-bit even in the binary64 copy. An empty optional is not equal to
        // false, so this line also requires the value to be known.
        EXPECT_EQ(signal.oscillator_waveform, false);
        EXPECT_FALSE(running_signal_boundaries(filter).oscillator_waveform.has_value());  // not an oscillator

        const ControlBoundaries level =
            running_control_boundaries(running, oscillator, catalog_row(oscillator.planned.kind, "level"));
        EXPECT_EQ(level.effective_double, binary64);
        // The use belongs to the parameter and not to the precision: level is a processor input in
        // both passes, and retrigger a discrete choice.
        EXPECT_EQ(level.use, ProcessorUse::Input);
        ASSERT_TRUE(level.authored.has_value());
        EXPECT_EQ(level.authored->minimum, 0.0);
        EXPECT_EQ(level.authored->maximum, 4.0);
        EXPECT_EQ(
            running_control_boundaries(running, oscillator, catalog_row(oscillator.planned.kind, "retrigger")).use,
            ProcessorUse::DiscreteChoice);
    }

    // The control note as hover text, in the catalog's template.
    auto compiled = sound_design::compile_sound_patch(synth::presets::warm_poly(), std::nullopt);
    ASSERT_TRUE(compiled);
    const synth::compile::CompiledPatch& running = compiled.value().get();
    const auto& oscillator = *find_running_module(running, synth::NodeId{1});
    const ulvar::kit::Catalog english;
    // The text joins heading, rows and use with line breaks and ends with a fixed explanation. The
    // stored value reads 32-bit because the stock sound is compiled unchanged here.
    EXPECT_EQ(running_precision_text(english, running, oscillator, catalog_row(oscillator.planned.kind, "level")),
              "Compiled control boundaries\nStored value: 32-bit\nAuthored range: 0 \u2026 4\nEffective control: "
              "32-bit\nProcessor input: 32-bit\nDescribes the compiled interface, not a live reading. Modulation "
              "and smoothing can change the effective value.");
    // Without a catalog row there is no control to describe, so the module's signal note is given
    // instead.
    EXPECT_TRUE(running_precision_text(english, running, oscillator, std::nullopt)
                    .starts_with("Compiled signal boundaries\nGraph connections: 32-bit\n"));
}

}  // namespace
}  // namespace orrin::vale::workbench
