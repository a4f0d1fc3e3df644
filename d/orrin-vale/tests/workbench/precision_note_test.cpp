#include <gtest/gtest.h>

#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/signals/precision_note.hpp"

namespace orrin::vale::workbench {
namespace {

using namespace testing;
namespace gui = ulvar::gui;
using Rows = std::vector<PrecisionNoteRow>;

TEST(PrecisionNote, SignalRowsAppearOnlyWhenKnownInTheirOrder) {
    EXPECT_TRUE(signal_precision_note({}).rows.empty());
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
        const PrecisionNote note = control_precision_note({true, std::nullopt, false, u.use});
        EXPECT_EQ(note.use, u.text);
        EXPECT_EQ(note.rows, (Rows{{"Stored value", "64-bit"}, {"Effective control", "32-bit"}}));  // no range
    }
    const PrecisionNote ranged = control_precision_note({false, AuthoredRange{-1.0, 1.0}, true, ProcessorUse::Input});
    EXPECT_EQ(ranged.rows,
              (Rows{{"Stored value", "32-bit"}, {"Authored range", "-1 … 1"}, {"Effective control", "64-bit"}}));
}

TEST(PrecisionNote, TheRangeComesFromTheCatalogOnlyForAFoundModuleAndParameter) {
    const synth::Patch design = patch_of({{2, lowpass()}, {3, sample_hold()}});
    const auto cutoff = authored_range(design, 2, ParameterId(ParameterCode::Cutoff));
    ASSERT_TRUE(cutoff.has_value());
    EXPECT_LT(cutoff->minimum, cutoff->maximum);
    EXPECT_FALSE(authored_range(design, 9, ParameterId(ParameterCode::Cutoff)).has_value());  // no module 9
    EXPECT_FALSE(authored_range(design, 3, ParameterId(ParameterCode::Cutoff)).has_value());  // not its parameter
}

TEST(PrecisionNote, TheNoteIsAtMost340Wide) {
    gui::testing::Harness h({900.0f, 600.0f});
    gui::Rect drawn;
    h.run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            ulvar::kit::Catalog catalog;
            ui.vertical([&](gui::Ui& column) {
                show_precision_note(column, catalog, signal_precision_note({true, {}, {}, {}, {}}));
                drawn = column.min_rect();
            });
        });
    });
    EXPECT_GT(drawn.width(), 100.0f);
    EXPECT_LE(drawn.width(), kPrecisionNoteMaxWidth);
}

}  // namespace
}  // namespace orrin::vale::workbench
