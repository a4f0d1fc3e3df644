// The tuning window over a real edit session: the recorded edits are
// applied through the session as the application would, and the next
// frames show the result.
#include "orrin/vale/views/panels/tuning/window.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "orrin/service/performance/source_import.hpp"
#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"
#include "orrin/vale/ui/setup.hpp"
#include "window_driver.hpp"

namespace orrin::vale::views {
namespace {

namespace gui = ulvar::gui;
namespace sd = sound_design;
namespace tn = synth::tuning;
using gui::testing::Harness;
using Actions = std::vector<app::AppAction>;

// Builds a session on the warm_poly preset with only its tuning replaced. A failed from_patch is
// reported with its message before value() is called on the result.
sd::EditSession session_with(const synth::TuningSpec& tuning) {
    synth::Patch patch = synth::presets::warm_poly();
    patch.tuning = tuning;
    auto session = sd::EditSession::from_patch(patch, 64, 1u << 24);
    EXPECT_TRUE(session.has_value()) << session.error().message();
    return std::move(session).value();
}

// The tuning a recorded action sets, with its label; none for other actions.
struct RecordedTuning {
    // The edit's label travels with the tuning because apply_only hands it back to session.begin,
    // and the tests compare it with the expected wording.
    std::string label;
    synth::TuningSpec tuning;
};
// Narrows in two steps: the action must be a design edit, and that edit must be a SetTuning that
// carries a tuning. Failing either step gives nullopt, which take() turns into a test failure.
std::optional<RecordedTuning> recorded_tuning(const app::AppAction& action) {
    const auto* edit = std::get_if<app::actions::PrepareDesignEdit>(&action);
    if (edit == nullptr) return std::nullopt;
    const auto* set = std::get_if<sd::edits::SetTuning>(&edit->edit);
    if (set == nullptr || !set->tuning) return std::nullopt;
    return RecordedTuning{edit->label, *set->tuning};
}

// Joins the window driver to a real session. The draw callback passes the session, the flags and
// the state to the view on each frame, so a test changes what is shown by setting a member and
// running another frame. The callback captures this, so the fixture must stay where it was
// constructed.
struct TuningFixture : app::testing::WindowDriver {
    sd::EditSession session;
    TuningWindowState state;
    bool preparing = false;
    bool window = false;  // the whole window, else the panel filling the screen

    // The session is built in the initializer list, before the body draws. state.open and draw are
    // set before frames() runs, so a test can look up elements as soon as the fixture exists.
    explicit TuningFixture(const synth::TuningSpec& tuning) : session(session_with(tuning)) {
        state.open = true;
        draw = [this](gui::Context& ctx, app::PanelFrameLists lists) {
            // Read on each draw, so a test can set window after construction and see the whole
            // window from the next frame.
            if (window) {
                tuning_window(ctx, session, preparing, state, lists);
                return;
            }
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) { tuning_panel(ui, session, preparing, state, lists); });
        };
        frames();
    }
    // The tuning edits recorded since the last take; every other action fails.
    std::vector<RecordedTuning> take() {
        std::vector<RecordedTuning> edits;
        // The exchange empties the list before the loop, so a second take() sees only what was
        // recorded since this one.
        for (const app::AppAction& action : std::exchange(actions, {})) {
            auto edit = recorded_tuning(action);
            if (!edit) {
                ADD_FAILURE() << "not a tuning edit: action " << int{app::action_tag(action)};
                continue;
            }
            edits.push_back(std::move(*edit));
        }
        return edits;
    }
    // Commits the one recorded edit as the application would, then draws.
    synth::TuningSpec apply_only() {
        // Takes the edits itself, so a test that has already called take() must put the edit back
        // into actions first. With nothing recorded it returns the current tuning without
        // committing or drawing.
        auto edits = take();
        EXPECT_EQ(edits.size(), 1u);
        if (edits.empty()) return tuning();
        // The edit is rebuilt from the recorded tuning and goes through the prepare and commit
        // steps of the session, so what the panel shows afterwards comes from the session's own
        // design.
        const sd::SoundEdit edit = sd::edits::SetTuning{edits.back().tuning};
        auto prepared = sd::apply_sound_edit(session.begin(edits.back().label), std::span(&edit, 1));
        EXPECT_TRUE(prepared.has_value()) << prepared.error().message();
        if (prepared) {
            EXPECT_TRUE(session.commit(std::move(*prepared)).has_value());
        }
        frame();
        frame();
        // Returned by value, so the caller's copy does not depend on the session's later commits.
        return tuning();
    }
    const synth::TuningSpec& tuning() const { return session.current().patch()->document.tuning; }
};

tn::ScaleTuning scale_of(std::vector<tn::Interval> intervals) {
    // A few keys only: a short period spreads the keyboard over many octaves.
    const auto period = static_cast<std::int32_t>(intervals.size());
    return {tn::Scale{"Test", std::move(intervals)}, tn::KeyboardMapping{50, 70, 60, 69, 440.0, period, {}}};
}

// Writes out equal temperament as explicit frequencies, with each key mapped. Key 69 holds 440 Hz,
// so a test can unmap one key and still know the value of the others.
tn::KeyFrequencies equal_table(std::uint8_t reference) {
    tn::KeyFrequencies table{"Explicit key frequencies", reference, {}};
    const auto prepared = tn::PreparedTuning::prepare(tn::EqualTemperament{});
    for (const double hz : prepared->key_hz) table.frequencies_hz.emplace_back(hz);
    return table;
}

TEST(TuningWindow, TheWindowDisablesItsBodyWhilePreparingAndItsCloseButtonClearsTheFlag) {
    TuningFixture f(tn::EqualTemperament{});
    // The constructor has already drawn the bare panel; from here the frames draw the window
    // around it.
    f.window = true;
    f.frame();
    f.frame();
    ASSERT_TRUE(f.has("tuning-window"));
    const gui::Rect rect = f.element("tuning-window")->rect;
    EXPECT_EQ(rect.min, (gui::Pos2{250.0f, 100.0f}));
    EXPECT_LE(rect.height(), 470.0f);
    ASSERT_TRUE(f.has("tuning-viewport"));
    EXPECT_LE(f.element("tuning-viewport")->rect.height(), 500.0f);
    EXPECT_TRUE(f.enabled("tuning-factory"));
    EXPECT_FALSE(f.shows("Preparing tuning…"));
    // Only the flag handed to the view changes and the session does no work, so the disabled
    // controls below follow from the flag alone.
    f.preparing = true;
    f.frame();
    f.frame();
    EXPECT_TRUE(f.shows("Preparing tuning…"));
    EXPECT_FALSE(f.enabled("tuning-factory"));
    EXPECT_FALSE(f.enabled("tuning-create-scale"));
    f.state.open = false;
    f.frame();
    EXPECT_FALSE(f.has("tuning-window"));
}

TEST(TuningWindow, EqualTemperamentShowsItsLabelAndCreateScaleMakesTheNamedDivision) {
    TuningFixture f(tn::EqualTemperament{});
    EXPECT_TRUE(f.shows("12-tone equal temperament · A4 = 440 Hz. Import a Scala scale or set each key's frequency."));
    // A keyboard mapping needs a scale to act on, so this button stays disabled under equal
    // temperament and is enabled once the created scale is committed below.
    EXPECT_FALSE(f.enabled("tuning-kbm-import"));
    EXPECT_TRUE(f.enabled("tuning-scl-import"));
    EXPECT_FALSE(f.has("tuning-first-key")) << "no editor";
    EXPECT_FALSE(f.has("tuning-key-mapped"));

    // Typing the count changes only the view's state; the button press is what records an edit.
    f.type("tuning-division-count", "19");
    EXPECT_TRUE(f.take().empty());
    f.click("tuning-create-scale");
    const auto edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].label, "Create equal division");
    const auto* scale = std::get_if<tn::ScaleTuning>(&edits[0].tuning);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->scale.name, "19 equal divisions");
    ASSERT_EQ(scale->scale.intervals.size(), 19u);
    // The last interval closes the octave: 19 equal steps of about 63.16 cents add up to 1200.
    EXPECT_EQ(scale->scale.intervals.back().to_cents().value(), 1200.0);
    // The new mapping spans keys 0 to 127 and has no degree entries, which the panel describes as
    // linear degrees from the middle key. The value before the empty list is 12, not the 19 of the
    // scale.
    EXPECT_EQ(scale->mapping, (tn::KeyboardMapping{0, 127, 60, 69, 440.0, 12, {}}));

    // take() has emptied the list, so the edit is put back for apply_only to find and commit.
    f.actions.emplace_back(app::actions::PrepareDesignEdit{edits[0].label, sd::edits::SetTuning{edits[0].tuning}});
    f.apply_only();
    EXPECT_TRUE(f.shows("19 equal divisions · 19 scale intervals"));
    EXPECT_TRUE(f.shows("0 mapping entries (0 = linear degrees from middle key)"));
    EXPECT_TRUE(f.enabled("tuning-kbm-import"));
    // The model's refusal records nothing.
    f.state.division_count = 5000;
    f.click("tuning-create-scale");
    EXPECT_TRUE(f.take().empty());
}

TEST(TuningWindow, TheRatioEditorRecordsWholeRatiosOnlyFromValidTexts) {
    // The first interval is in cents, so the ratio fields are absent until it is converted.
    TuningFixture f(scale_of({tn::Interval::cents(700.0), tn::Interval::cents(1200.0)}));
    EXPECT_FALSE(f.has("tuning-ratio-numerator"));
    f.click("tuning-rational");
    auto edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].label, "Scale interval");
    // Converting puts 1/1 in place of the 700 cents instead of approximating it, and leaves the
    // second interval alone.
    EXPECT_EQ(std::get<tn::ScaleTuning>(edits[0].tuning).scale.intervals,
              (std::vector{tn::Interval::ratio(1, 1), tn::Interval::cents(1200.0)}));
    f.actions.emplace_back(app::actions::PrepareDesignEdit{edits[0].label, sd::edits::SetTuning{edits[0].tuning}});
    f.apply_only();
    ASSERT_TRUE(f.has("tuning-ratio-numerator"));

    // Tab leaves a ratio field. Unapplied edits leave the stored 1/1, so
    // the typed texts stay.
    const auto ratio_of = [](const RecordedTuning& edit) {
        // The tests edit interval 0, the one that was converted to 1/1.
        return std::get<tn::ScaleTuning>(edit.tuning).scale.intervals[0];
    };
    // A leading plus sign is accepted. The denominator is still the stored 1, so the recorded
    // ratio is 3/1.
    f.type("tuning-ratio-numerator", "+3", gui::Key::Tab);
    edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(ratio_of(edits[0]), tn::Interval::ratio(3, 1));
    f.type("tuning-ratio-denominator", "2", gui::Key::Tab);
    edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    // The 3 comes from the numerator text still in its field, since the earlier edit was never
    // committed and the stored ratio is 1/1.
    EXPECT_EQ(ratio_of(edits[0]), tn::Interval::ratio(3, 2));
    // The denominator text is still a valid 2, so each refusal is due to the numerator: a minus
    // sign, a trailing space, 2^64 (one more than 64 unsigned bits hold), a sign without digits,
    // and hexadecimal.
    for (const std::string bad : {"-3", "3 ", "18446744073709551616", "+", "0x3"}) {
        f.type("tuning-ratio-numerator", bad, gui::Key::Tab);
        EXPECT_TRUE(f.take().empty()) << bad;
    }
    // Holding Escape discards the typed texts: they reload from 1/1.
    f.type("tuning-ratio-numerator", "9", gui::Key::Escape);
    EXPECT_TRUE(f.take().empty());
    ASSERT_TRUE(f.state.ratio_texts);
    EXPECT_EQ(f.state.ratio_texts->numerator, "1");
    // The denominator returns to 1 as well, although Escape was pressed in the numerator field:
    // the earlier 2 is discarded with it.
    EXPECT_EQ(f.state.ratio_texts->denominator, "1");
}

TEST(TuningWindow, ResizeMappingAppendsUnmappedEntriesAndDropsFromTheEnd) {
    TuningFixture f(scale_of({tn::Interval::cents(100.0), tn::Interval::ratio(2, 1)}));
    f.type("tuning-pattern-size", "12");
    f.click("tuning-resize-mapping");
    auto edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].label, "Keyboard mapping");
    // A vector of 12 value-initialized optionals is 12 empty entries, so growing from none adds
    // keys that are unmapped.
    EXPECT_EQ(std::get<tn::ScaleTuning>(edits[0].tuning).mapping.degrees, std::vector<std::optional<std::int32_t>>(12));
    // Entries mapped to their index, so that dropping shows which go.
    auto mapped = std::get<tn::ScaleTuning>(edits[0].tuning);
    for (std::int32_t i = 0; i < 12; ++i) mapped.mapping.degrees[static_cast<std::size_t>(i)] = i;
    f.actions.emplace_back(app::actions::PrepareDesignEdit{"Keyboard mapping", sd::edits::SetTuning{mapped}});
    f.apply_only();
    EXPECT_TRUE(f.shows("12 mapping entries (0 = linear degrees from middle key)"));
    // Going from 12 entries to 7 keeps 0 to 6 and drops 7 to 11.
    f.type("tuning-pattern-size", "7");
    f.click("tuning-resize-mapping");
    edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(std::get<tn::ScaleTuning>(edits[0].tuning).mapping.degrees,
              (std::vector<std::optional<std::int32_t>>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(TuningWindow, UntickingAKeyUnmapsItAndBothKeyFieldsMoveTheSameKey) {
    TuningFixture f(equal_table(60));
    EXPECT_TRUE(f.shows("Explicit key frequencies"));
    EXPECT_TRUE(f.has("tuning-key-hz"));
    // No key has been chosen yet, so this acts on the key the state starts with, which is 69.
    f.click("tuning-key-mapped");
    const auto tuning = f.apply_only();
    EXPECT_EQ(std::get<tn::KeyFrequencies>(tuning).frequencies_hz.at(69), std::nullopt);
    EXPECT_TRUE(f.shows("Key 69 is unmapped"));
    EXPECT_FALSE(f.has("tuning-key-hz"));

    f.type("tuning-edit-key", "72");
    EXPECT_EQ(f.state.selected_key, 72);
    // Only key 69 was unmapped. Key 72 lies three semitones above it: 440 × 2^(3/12) = 523.25 Hz.
    // Key 57 below lies twelve semitones under it, which halves 440 to 220.
    EXPECT_TRUE(f.shows("Source key 72 = 523.2511306011972 Hz (before master controls)"));
    f.type("tuning-inspect-key", "57");
    EXPECT_EQ(f.state.selected_key, 57);
    EXPECT_TRUE(f.shows("Source key 57 = 220 Hz (before master controls)"));
    // Moving the selection changes the view's state and records no edit.
    EXPECT_TRUE(f.take().empty());
}

TEST(TuningWindow, TheTableReferenceKeyTakesWholeNumbersClampedToTheKeys) {
    struct Case {
        std::string text;
        // Empty when the text must record no edit.
        std::optional<std::uint8_t> recorded;
    };
    // 6e1 is accepted because its value is the whole number 60, 60.5 is refused rather than
    // rounded, and 200 is clamped to the last key, 127.
    for (const Case& c : {Case{"6e1", 60}, Case{"60.5", std::nullopt}, Case{"200", 127}}) {
        // Each case gets a new fixture that starts from 69, which differs from both expected keys,
        // so an accepted text always shows up as a change.
        TuningFixture f(equal_table(69));
        f.type("tuning-table-reference-key", c.text);
        const auto edits = f.take();
        if (!c.recorded) {
            EXPECT_TRUE(edits.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(edits.size(), 1u) << c.text;
        EXPECT_EQ(edits[0].label, "Absolute key frequency");
        EXPECT_EQ(std::get<tn::KeyFrequencies>(edits[0].tuning).reference_key, *c.recorded) << c.text;
    }
}

// The editor handed a table shorter than the key, which no loaded design holds.
TEST(TuningWindow, AShortKeyTableReadsTheKeyUnmappedAndAnEditPadsItTo128) {
    // Draws tuning_editor directly through the harness, without a session, so that it can be given
    // a table of this length.
    Harness h{{1280.0f, 1400.0f}};
    ui::setup_gui(h.ctx());
    tn::KeyFrequencies table{"Short", 60, std::vector<std::optional<double>>(100, 261.0)};
    const synth::TuningSpec spec = table;
    const tn::PreparedTuning resolved{};
    TuningWindowState state;
    // The table covers keys 0 to 99, so key 120 lies past its end.
    state.selected_key = 120;
    Actions actions;
    workbench::NamedElementList elements;
    const auto frame = [&](std::vector<gui::Event> events) {
        h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // Cleared on each frame, so a lookup finds only elements drawn in the latest one;
            // actions is not cleared and keeps what the frames record.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                tuning_editor(ui, TuningDesign{spec, resolved, false}, state, {actions, elements});
            });
        });
    };
    frame({});
    frame({});
    EXPECT_EQ(elements.find("tuning-key-hz"), nullptr) << "key 120 is not mapped";
    ASSERT_NE(elements.find("tuning-key-mapped"), nullptr);
    const gui::Pos2 at = elements.find("tuning-key-mapped")->interact_rect.center();
    // Press and release arrive in separate frames, and the click completes on the release.
    frame({Harness::move(at), Harness::press(at)});
    frame({Harness::release(at)});
    ASSERT_EQ(actions.size(), 1u);
    const auto edit = recorded_tuning(actions[0]);
    ASSERT_TRUE(edit);
    const auto& written = std::get<tn::KeyFrequencies>(edit->tuning);
    ASSERT_EQ(written.frequencies_hz.size(), 128u);
    // Mapping key 120 gives it 440 Hz. Key 99 is the last of the given entries and keeps its
    // value; key 100 is the first one added as padding and stays unmapped.
    EXPECT_EQ(written.frequencies_hz[120], 440.0);
    EXPECT_EQ(written.frequencies_hz[99], 261.0);
    EXPECT_EQ(written.frequencies_hz[100], std::nullopt);
}

TEST(TuningWindow, ConvertingAnImportedScalaScaleRecordsTheResolvedKeys) {
    // mkdtemp writes the created name over the X characters, so this must be a writable array, and
    // the path is taken from it only after the call.
    char name[] = "/tmp/orrin-tuning-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::filesystem::path folder = name;
    // Five steps; the second key of each pattern unmapped.
    std::ofstream(folder / "five.scl") << "! five.scl\nFive\n 5\n 240.0\n 3/2\n 700.0\n 11/6\n 2/1\n";
    // The mapping starts at key 60 and repeats each 5 keys: key 60 takes degree 0, key 61 is the x
    // and unmapped, key 62 takes degree 1. The reference key 69 is 9 keys up, at position 4 of the
    // pattern, so it is mapped to degree 3. The temporary stream closes the file at the end of the
    // statement, before the import reads it.
    std::ofstream(folder / "five.kbm") << "! five.kbm\n5\n40\n90\n60\n69\n440.0\n5\n0\nx\n1\n2\n3\n";
    TuningFixture f(tn::EqualTemperament{});
    auto prepared =
        service::import_source(folder / "five.scl", service::source_import::ScaleWithMapping{folder / "five.kbm"},
                               f.session.begin("Import source"));
    // Removed before the assertions, since a failed ASSERT returns from the test and would leave
    // the folder behind.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    ASSERT_TRUE(f.session.commit(std::move(*prepared)).has_value());
    ASSERT_TRUE(std::holds_alternative<tn::ScaleTuning>(f.tuning()));
    // Copied before the click, as the expected values for the conversion.
    const tn::PreparedTuning resolved = f.session.current().patch()->tuning_table;
    ASSERT_EQ(resolved.key_hz[61], 0.0) << "the fixture leaves keys unmapped";
    ASSERT_GT(resolved.key_hz[62], 0.0);
    // This commit did not go through apply_only, so the frames that show the imported scale are
    // run here.
    f.frame();
    f.frame();
    f.click("tuning-absolute");
    const auto edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].label, "Absolute key table");
    const auto& table = std::get<tn::KeyFrequencies>(edits[0].tuning);
    EXPECT_EQ(table.name, "Explicit key frequencies");
    EXPECT_EQ(table.reference_key, resolved.reference_key);
    ASSERT_EQ(table.frequencies_hz.size(), 128u);
    for (std::size_t key = 0; key < 128; ++key) {
        const double hz = resolved.key_hz[key];
        // A resolved frequency of 0 stands for an unmapped key and must become an empty entry, not
        // a mapped key at 0 Hz.
        EXPECT_EQ(table.frequencies_hz[key], hz > 0.0 ? std::optional(hz) : std::nullopt) << key;
    }
}

TEST(TuningWindow, TheImportButtonsRecordTheirRequests) {
    // A scale is needed here because the keyboard mapping button is disabled under equal
    // temperament.
    TuningFixture f(scale_of({tn::Interval::ratio(2, 1)}));
    struct Case {
        std::string_view element;
        app::AppAction action;
    };
    for (const Case& c : {Case{"tuning-scl-import", app::actions::ImportSourceFile{app::imports::ScalaScale{}}},
                          Case{"tuning-kbm-import", app::actions::ImportSourceFile{app::imports::KeyboardMapping{}}},
                          Case{"tuning-json-import", app::actions::ImportSourceFile{app::imports::TuningDocument{}}}}) {
        f.click(c.element);
        // Compared directly, since take() would fail on import requests. Comparing whole lists
        // also proves that each click records exactly one action.
        EXPECT_EQ(std::exchange(f.actions, {}), Actions{c.action}) << c.element;
    }
    // Unlike the imports, this button records an ordinary tuning edit, so take() reads it.
    f.click("tuning-factory");
    const auto edits = f.take();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].label, "Factory tuning");
    EXPECT_TRUE(std::holds_alternative<tn::EqualTemperament>(edits[0].tuning));
}

}  // namespace
}  // namespace orrin::vale::views
