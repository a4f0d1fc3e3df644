/*
 * Tests typing an exact parameter value and the small helpers around that field. An Entry draws
 * one field per frame, collects what each frame returns and feeds accepted values back as the
 * current one, so a value that came back twice would show as two results. The remaining tests call
 * the label, position, title and text helpers directly, inside a single frame where they need a
 * Ui.
 */
#include <gtest/gtest.h>

#include "panel_fixture.hpp"

#include <optional>
#include <string>
#include <vector>

#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/panels/exact_entry.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace pv = parameter_value;
using gui::testing::Harness;

synth::ParameterDescriptor descriptor(float minimum, float maximum, synth::ParameterScale scale,
                                      synth::ParameterUnit unit = synth::ParameterUnit::Plain) {
    return {"Test", minimum, maximum, minimum, 0.0f, synth::ParameterId{}, unit, scale};
}

// One exact entry in a panel; `current` follows what it returns, as a panel
// committing the value would.
struct Entry {
    // The harness and the cache live across frames, because typing takes several frames and the
    // field's draft has to last between them.
    Harness h;
    NumberFieldCache cache;
    NamedElementList elements;
    synth::ParameterDescriptor d = descriptor(0.0f, 100.0f, synth::ParameterScale::Linear);
    ParameterValue current = pv::Single{0.5f};
    bool locked = false;
    std::vector<ExactEntryResult> results;

    void frame(std::vector<gui::Event> events = {}) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // The list describes one frame, so it is emptied before the field records itself again
            // under the name that type() looks up.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const ExactEntryRequest request{current, 3, synth::ParameterId{}, &d, "parameter:3:ratio", 9, locked};
                results.push_back(exact_number_field(ui, request, cache, elements));
                // The next request then carries the new value, and typing the same number again
                // counts as no change.
                if (results.back().value) current = *results.back().value;
            });
        });
    }
    // The values returned while typing `text`.
    std::vector<ParameterValue> type(const std::string& text) {
        results.clear();
        // Draws the field once first, so that its rectangle can be found for the click.
        frame();
        testing::click_and_type([&](std::vector<gui::Event> events) { frame(std::move(events)); },
                                elements.find("parameter:3:ratio")->rect.center(), text);
        std::vector<ParameterValue> out;
        // One result exists per frame, mostly without a value; only the frames that returned one
        // are kept, in order.
        for (const auto& r : results) {
            if (r.value) out.push_back(*r.value);
        }
        return out;
    }
};

TEST(ExactEntry, ReturnsAValueOnceAndOnlyWhenItsBitsChange) {
    Entry e;
    // The entry already holds 0.5, so the same number returns nothing.
    EXPECT_TRUE(e.type("0.5").empty());
    EXPECT_EQ(e.type("0.25"), std::vector<ParameterValue>{pv::Single{0.25f}});
    EXPECT_TRUE(e.type("1000").empty());  // beyond the descriptor: refused
    e.current = pv::Double{0.5};
    // The value must come back at full double precision: 0.1 passed through a float would be about
    // 0.1000000015 and compare unequal.
    EXPECT_EQ(e.type("0.1"), std::vector<ParameterValue>{pv::Double{0.1}});

    // An integer parameter judges the typed digits.
    e.d = descriptor(0.0f, 20.0f, synth::ParameterScale::Discrete);
    e.current = pv::Single{1.0f};
    // Drops what the cache kept from the earlier descriptor and value type.
    e.cache.reset();
    EXPECT_TRUE(e.type("3.5").empty());
    // Near 3 floats are about 0.00000024 apart, so this text would round to exactly 3. It is
    // refused because the digits are judged, not the rounded number.
    EXPECT_TRUE(e.type("3.0000001").empty());
    EXPECT_EQ(e.type("1.2e1"), std::vector<ParameterValue>{pv::Single{12.0f}});
}

TEST(ExactEntry, ALockedEntryIsDisabledReturnsNothingAndKeepsNoDraft) {
    Entry e;
    e.locked = true;
    const auto typed = e.type("7");
    EXPECT_TRUE(typed.empty());
    // The typed 7 must leave no trace, or it could reappear once the entry is unlocked.
    EXPECT_TRUE(e.cache.drafts().empty());
    EXPECT_FALSE(e.cache.present());
    for (const auto& r : e.results) EXPECT_FALSE(r.response.enabled);
}

TEST(ExactEntry, UnitsTitlesAndPositions) {
    Harness h;
    const ulvar::kit::Catalog english{{}, {}, ulvar::kit::Language::English};
    const auto q = descriptor(0.1f, 20.0f, synth::ParameterScale::Linear, synth::ParameterUnit::Q);
    const auto plain = descriptor(0.0f, 1.0f, synth::ParameterScale::Linear);
    h.run_frame([&](gui::Context& ctx) {
        gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
            ui.horizontal([&](gui::Ui& row) {
                EXPECT_FALSE(unit_symbol_label(row, english, plain).has_value());
                EXPECT_TRUE(unit_symbol_label(row, english, q).has_value());
            });
            const gui::Response row = sized_label_row(ui, "A very long parameter label that will not fit", 120.0f);
            // The row keeps its fixed height of 28 even though the label is longer than the 120
            // asked for.
            EXPECT_EQ(row.rect.height(), 28.0f);
            EXPECT_GE(row.rect.width(), 120.0f);

            // The position field, with a control that moves to the top.
            const auto to_top = [](gui::Ui&, double& p) {
                // Stands in for a slider: it moves the position to 1 and reports a change. On a
                // linear range from 0 to 1 that turns 0.25 into 1.
                p = 1.0;
                return true;
            };
            EXPECT_EQ(normalized_parameter_field(ui, plain, pv::Single{0.25f}, 48000.0f, true, to_top),
                      std::optional<ParameterValue>(pv::Single{1.0f}));
            // With the flag false no value comes back, even though the control reports a change.
            EXPECT_EQ(normalized_parameter_field(ui, plain, pv::Single{0.25f}, 48000.0f, false, to_top), std::nullopt);
        });
    });
    EXPECT_EQ(unit_help_text(english, synth::ParameterUnit::Q), "");
    EXPECT_EQ(unit_help_text(english, synth::ParameterUnit::Cents),
              "Fine pitch adjustment. 100 cents make one semitone; 1200 make one octave.");
    // With a parameter id the title speaks of the ratio, and without one of the controls in
    // general.
    EXPECT_EQ(sequencer_editor_title(english, synth::ParameterId{}), "Edit sequencer ratio");
    EXPECT_EQ(sequencer_editor_title(english, std::nullopt), "Edit sequencer controls");
    std::vector<ControlValue> staged = {ControlValue{ControlValue::kMacroSingle, 0.5, 1, 0}};
    // Takes the entries out of the caller's list, leaving it empty, so that they are not handed
    // over a second time.
    const auto handed = collect_staged_entries(staged);
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(staged.empty());
}

TEST(ExactEntry, DecimalTextIsInteger) {
    // The text itself is judged: 120e-1 is 12 and so whole, and 1e400 is whole although it is too
    // large for a double.
    for (const char* text : {"12", "12.000", "1.2e1", "120e-1", "0.0e-5", "-0", "1e400"}) {
        EXPECT_TRUE(decimal_text_is_integer(text)) << text;
    }
    // An exponent does not make a number whole by itself: 1.25e1 is 12.5.
    for (const char* text : {"1.25e1", "1e-1", "0.5"}) EXPECT_FALSE(decimal_text_is_integer(text)) << text;
}

}  // namespace
}  // namespace orrin::vale::workbench
