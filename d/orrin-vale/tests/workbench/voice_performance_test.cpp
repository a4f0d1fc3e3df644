/*
 * Drives the voice envelope, performance and master pitch sections over an edit session and checks
 * the actions they send out. A section does not write to the session: it draws from the session
 * and its panel's drafts, and a change becomes a TransactionEdit naming the controls it touched.
 * apply_controls_edit then plays the application's part, so a test can see the committed design
 * drawn again. GlobalControlsPanel ties its drafts to an open transaction, and its counter rises
 * when they are opened afresh.
 */
#include "orrin/vale/workbench/panels/voice_performance.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/sound_design/edit/wiring.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gc = synth::global_controls;

TEST(VoiceEnvelopeSection, ATypedAttackIsOneEditOfThatControlAloneAndAQuietFrameNothing) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        voice_envelope_section(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    // Two frames without input must open the panel's transaction and still send no action.
    // Otherwise merely showing the section would change the design.
    f.frame(draw);
    f.frame(draw);
    EXPECT_TRUE(f.take_actions().empty());
    ASSERT_TRUE(panel.transaction.has_value());
    for (const char* id :
         {"voice-attack", "voice-decay", "voice-sustain", "voice-release", "voice-velocity", "voice-gain"}) {
        EXPECT_NE(f.element(id), nullptr) << id;
    }

    // Read before typing, because if the attack were already 10 the checks on the edit would prove
    // nothing.
    const double before =
        gc::value(gc::project_state(f.session().current().patch()->document), synth::GlobalControl::Attack);
    ASSERT_TRUE(f.type("voice-attack", "10", draw));
    const std::vector<PanelAction> actions = f.take_actions();
    ASSERT_EQ(actions.size(), 1u);
    const auto& edit = std::get<panel_actions::TransactionEdit>(actions[0]);
    EXPECT_EQ(edit.label, "Voice envelope");
    // The edit carries a complete control state, but names Attack as the one control it means to
    // change.
    EXPECT_EQ(edit.controls, std::vector<synth::GlobalControl>{synth::GlobalControl::Attack});
    const auto& set = std::get<sound_design::edits::SetGlobalControls>(edit.edit);
    EXPECT_NE(before, 10.0);
    EXPECT_EQ(gc::value(set.state, synth::GlobalControl::Attack), 10.0);
}

TEST(VoiceEnvelopeSection, LabelsStandAboveTheFieldsBelow280Points) {
    // The widths lie on either side of the limit. The comparison is a strict one, so 280 itself
    // already puts the labels beside the fields.
    for (const float width : {279.0f, 280.0f}) {
        testing::PanelFixture f;
        GlobalControlsPanel panel;
        const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
            // The area starts at the panel's own corner and narrows only the right edge, so the
            // section sees exactly the width under test whatever the harness window measures.
            const ulvar::gui::Rect area{ui.max_rect().min, {ui.max_rect().min.x + width, ui.max_rect().max.y}};
            ui.scope(ulvar::gui::UiBuilder{.max_rect = area}, [&](ulvar::gui::Ui& inner) {
                voice_envelope_section(inner, GlobalControlsDesign{f.session(), false}, panel, output);
            });
        };
        f.frame(draw);
        f.frame(draw);
        const ElementRecord* attack = f.element("voice-attack");
        ASSERT_NE(attack, nullptr);
        const float left = 0.0f;
        // The field's left edge reveals the layout. With the label above, the field starts within
        // 20 points of the left; with the label beside it, the field is pushed beyond 40.
        if (width < kGlobalFieldLabelsBesideWidth) {
            EXPECT_LT(attack->rect.min.x - left, 20.0f) << width;
        } else {
            EXPECT_GT(attack->rect.min.x - left, 40.0f) << width;
        }
    }
}

// Returns null when there is not exactly one action or when it is of another type. The pointer
// leads into the caller's vector, so callers keep that vector in a local for as long as they use
// the edit.
const panel_actions::TransactionEdit* only_transaction(const std::vector<PanelAction>& actions) {
    if (actions.size() != 1) return nullptr;
    return std::get_if<panel_actions::TransactionEdit>(&actions[0]);
}

TEST(PerformanceControls, MonophonicShowsItsChoicesAndTheGlideLawPicksTheRateFields) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        performance_controls_section(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    f.frame(draw);
    // The click below must be a change, so the test first makes sure that the play mode starts at
    // 0.
    ASSERT_EQ(gc::value(gc::project_state(f.session().current().patch()->document), synth::GlobalControl::PlayMode),
              0.0);
    EXPECT_EQ(f.elements().find("performance-priority"), nullptr);
    // The click's own frame shows the five choices.
    const ElementRecord* mono = f.element("performance-mono");
    ASSERT_NE(mono, nullptr);
    const ulvar::gui::Pos2 at = mono->interact_rect.center();
    using ulvar::gui::testing::Harness;
    // Press and release are sent by hand as two frames, so the elements looked up next are those
    // of the release frame itself. The edit has not been applied by then, which means the choices
    // appear from the panel's draft and not from the session.
    f.frame({Harness::move(at), Harness::press(at)}, draw);
    f.frame({Harness::release(at)}, draw);
    for (const char* id : {"performance-priority", "performance-legato", "performance-velocity",
                           "performance-glide-application", "performance-glide-law"}) {
        EXPECT_NE(f.elements().find(id), nullptr) << id;
    }
    const std::vector<PanelAction> actions = f.take_actions();
    const auto* edit = only_transaction(actions);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Performance law");
    EXPECT_EQ(edit->controls, std::vector<synth::GlobalControl>{synth::GlobalControl::PlayMode});
    EXPECT_EQ(
        gc::value(std::get<sound_design::edits::SetGlobalControls>(edit->edit).state, synth::GlobalControl::PlayMode),
        1.0);
}

TEST(MasterPitch, TheOverrideShowsTheReferenceField) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        master_pitch_panel(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    f.frame(draw);
    f.frame(draw);
    EXPECT_TRUE(f.take_actions().empty());
    EXPECT_NE(f.element("tuning-transpose"), nullptr);
    EXPECT_NE(f.element("tuning-fine"), nullptr);
    // The reference field is absent while the override is off, whereas transpose and fine are
    // there from the start.
    EXPECT_EQ(f.elements().find("tuning-reference-hz"), nullptr);
    ASSERT_TRUE(f.click("tuning-reference-enable", draw));
    const std::vector<PanelAction> actions = f.take_actions();
    const auto* edit = only_transaction(actions);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Master tuning");
    // Ticking the box names the override alone and not the reference value that goes with it.
    EXPECT_EQ(edit->controls, std::vector<synth::GlobalControl>{synth::GlobalControl::OverrideReference});
}

using ControlValues = std::initializer_list<std::pair<synth::GlobalControl, double>>;

// The factory patch with the given controls set.
synth::Patch patch_with_controls(ControlValues values) {
    synth::Patch patch = synth::presets::warm_poly();
    synth::GlobalControlState state = gc::project_state(patch);
    // The state is projected from the patch, changed, and written back in one go. EXPECT is used
    // because an ASSERT cannot stand in a function that returns a value.
    for (const auto& [control, value] : values) EXPECT_TRUE(gc::set(state, control, value));
    gc::write_patch(state, patch);
    return patch;
}

// The edit applied as the application does: dropped when its transaction is
// no longer current, else applied on it and committed.
bool apply_controls_edit(sound_design::EditSession& session, const panel_actions::TransactionEdit& edit) {
    // The transaction and the revision must both still match the session, otherwise the edit is
    // dropped before anything is prepared. This is what makes an edit recorded earlier harmless
    // once another has been committed.
    if (!session.accepts(edit.transaction) || edit.revision != session.revision()) return false;
    auto prepared = sound_design::apply_sound_edit(edit.transaction, {&edit.edit, 1});
    if (!prepared) return false;
    auto committed = session.commit(std::move(prepared).value());
    // The commit can fail, or succeed and report false. Only success with true counts as applied.
    return committed && *committed;
}

// The controls whose values differ between the two designs.
std::vector<synth::GlobalControl> changed_global_controls(const synth::Patch& before, const synth::Patch& after) {
    std::vector<synth::GlobalControl> changed;
    const synth::GlobalControlState a = gc::project_state(before);
    const synth::GlobalControlState b = gc::project_state(after);
    for (std::size_t i = 0; i < synth::kGlobalControlCount; ++i) {
        const auto control = static_cast<synth::GlobalControl>(i);
        // Values are compared exactly, so the smallest drift in a control that the edit does not
        // name shows up as a change.
        if (gc::value(a, control) != gc::value(b, control)) changed.push_back(control);
    }
    return changed;
}

// Each choice of the glide law, picked from its list, commits through the
// session and leaves its own rate fields (or none) under fresh ids.
TEST(PerformanceControls, EachGlideLawPickedAndAppliedShowsItsRateFieldsAfresh) {
    using synth::GlobalControl;
    // The play mode is set to 1 because the glide law is offered only in monophonic play, and the
    // law starts at 0.
    testing::PanelFixture f(patch_with_controls({{GlobalControl::PlayMode, 1.0}, {GlobalControl::GlideLaw, 0.0}}));
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        performance_controls_section(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    f.frame(draw);
    f.frame(draw);
    ASSERT_NE(f.element("performance-priority"), nullptr);
    EXPECT_EQ(f.elements().find("performance-glide-rise"), nullptr);
    std::optional<ulvar::gui::Id> rise_before;
    // The order makes every pick a real change: 0 to 1, 1 to 2, 2 to 0. It also puts the two laws
    // with rate fields next to each other, so their ids can be compared.
    for (const int law : {1, 2, 0}) {
        SCOPED_TRACE(law);
        // Taken before the pick, so that the check after the commit can show the panel reopened
        // its drafts for the new design.
        const std::uint64_t counter = panel.counter;
        ASSERT_TRUE(f.click("performance-glide-law", draw));
        ASSERT_TRUE(f.click("performance-glide-law:" + std::to_string(law), draw));
        const std::vector<PanelAction> actions = f.take_actions();
        const auto* edit = only_transaction(actions);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->label, "Performance law");
        EXPECT_EQ(edit->controls, std::vector<GlobalControl>{GlobalControl::GlideLaw});
        // A copy, not a reference, because the commit below moves the session on to another
        // design.
        const synth::Patch before = f.session().current().patch()->document;
        ASSERT_TRUE(apply_controls_edit(f.session(), *edit));
        // Compares what the edit claims to change with what the commit really changed. A control
        // missing from the list, or one altered by accident, fails here.
        EXPECT_EQ(changed_global_controls(before, f.session().current().patch()->document), edit->controls);
        // The section is drawn again so that it picks up the committed revision. The counter and
        // the rate fields are checked only after that.
        f.frame(draw);
        f.frame(draw);
        EXPECT_GT(panel.counter, counter);
        const ElementRecord* rise = f.elements().find("performance-glide-rise");
        const ElementRecord* fall = f.elements().find("performance-glide-fall");
        // Law 0 has no rate fields, while laws 1 and 2 both show rise and fall. The labels tell
        // those two apart, with semitones per second for 1 and a time constant in milliseconds for
        // 2.
        EXPECT_EQ(rise != nullptr, law != 0);
        EXPECT_EQ(fall != nullptr, law != 0);
        EXPECT_EQ(testing::painted(f.last_frame(), "Rise (semitones/s)"), law == 1);
        EXPECT_EQ(testing::painted(f.last_frame(), "Zero holds pitch in that direction."), law == 1);
        EXPECT_EQ(testing::painted(f.last_frame(), "Fall time constant (ms)"), law == 2);
        EXPECT_EQ(testing::painted(f.last_frame(), "A time constant is not a finite arrival time."), law == 2);
        if (rise) {
            if (rise_before) {
                // Law 2 follows law 1 with a field of the same name but a new id. Widget state is
                // kept by id, so text half typed as a rate cannot turn up again as a time
                // constant.
                EXPECT_NE(rise->id, *rise_before);
            }
            rise_before = rise->id;
        }
        // Drawing the committed design again must not send the same edit a second time.
        EXPECT_TRUE(f.take_actions().empty());
    }
}

// Unchecking the override hides the reference field and records one edit,
// which changes only the override when applied; an edit recorded before the
// design moved on is dropped.
TEST(MasterPitch, UncheckingTheOverrideHidesTheFieldAndAnOlderEditIsDropped) {
    using synth::GlobalControl;
    testing::PanelFixture f(patch_with_controls({{GlobalControl::OverrideReference, 1.0}}));
    GlobalControlsPanel panel;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        master_pitch_panel(ui, GlobalControlsDesign{f.session(), false}, panel, output);
    };
    f.frame(draw);
    f.frame(draw);
    // Typed pitch beyond the master laws is refused and edits nothing.
    ASSERT_TRUE(f.type("tuning-transpose", "96.5", draw));
    ASSERT_TRUE(f.type("tuning-fine", "-1200.5", draw));
    EXPECT_TRUE(f.take_actions().empty());
    ASSERT_NE(f.element("tuning-reference-hz"), nullptr);
    ASSERT_TRUE(f.click("tuning-reference-enable", draw));
    const std::vector<PanelAction> unchecked = f.take_actions();
    const auto* edit = only_transaction(unchecked);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->label, "Master tuning");
    EXPECT_EQ(edit->controls, std::vector<GlobalControl>{GlobalControl::OverrideReference});

    // A second edit against the same revision: once the first is applied it is stale.
    ASSERT_TRUE(f.type("tuning-transpose", "3", draw));
    const std::vector<PanelAction> typed = f.take_actions();
    const auto* later = only_transaction(typed);
    ASSERT_NE(later, nullptr);
    // The pending change of the override is not repeated in this edit, which names the transpose
    // alone.
    EXPECT_EQ(later->controls, std::vector<GlobalControl>{GlobalControl::MasterTranspose});
    const synth::Patch before = f.session().current().patch()->document;
    ASSERT_TRUE(apply_controls_edit(f.session(), *edit));
    EXPECT_EQ(changed_global_controls(before, f.session().current().patch()->document), edit->controls);
    f.frame(draw);
    // Now the field is gone because the committed design has the override off, not just the draft.
    EXPECT_EQ(f.elements().find("tuning-reference-hz"), nullptr);
    const std::uint64_t revision = f.session().revision();
    // The first edit moved the revision on, so this one stops at the opening check of the helper.
    // The unchanged revision shows that nothing was committed on the way.
    EXPECT_FALSE(apply_controls_edit(f.session(), *later));
    EXPECT_EQ(f.session().revision(), revision);
}

TEST(VoicePerformanceWindow, ShowsTheTwoSectionsOnlyWhileOpen) {
    testing::PanelFixture f;
    VoicePerformancePanels panels;
    // Captured by reference, so setting it to true opens the window in the next frame without a
    // new lambda.
    bool open = false;
    const auto draw = [&](ulvar::gui::Ui& ui, PanelOutput& output) {
        voice_performance_window(ui.ctx(), GlobalControlsDesign{f.session(), false}, open, panels, output);
    };
    f.frame(draw);
    EXPECT_TRUE(f.elements().entries().empty());
    open = true;
    f.frame(draw);
    f.frame(draw);
    const ElementRecord* window = f.element("voice-performance-window");
    ASSERT_NE(window, nullptr);
    // The recorded width may differ from the constant by up to 24 points.
    EXPECT_NEAR(window->rect.width(), kVoicePerformanceWindowSize.x, 24.0f);
    EXPECT_NE(f.element("voice-attack"), nullptr);
    EXPECT_NE(f.element("voice-envelope-law"), nullptr);
    EXPECT_NE(f.element("performance-mono"), nullptr);
    // The two sections keep separate panels, and each must have opened its own transaction, still
    // without sending an action.
    EXPECT_TRUE(panels.envelope.transaction && panels.performance.transaction);
    EXPECT_TRUE(f.take_actions().empty());
}

TEST(GlobalControlsPanelSync, ReopensOnAStaleSessionOrTheLockAndKeepsOtherwise) {
    testing::PanelFixture f;
    GlobalControlsPanel panel;
    panel.sync_baseline({f.session(), false});
    ASSERT_TRUE(panel.transaction.has_value());
    // Later checks count from here. A repeated call with nothing changed adds 0, the start of the
    // lock adds 1, and staying locked adds 0.
    const std::uint64_t first = panel.counter;
    panel.sync_baseline({f.session(), false});
    EXPECT_EQ(panel.counter, first);
    panel.sync_baseline({f.session(), true});  // the lock begins
    EXPECT_EQ(panel.counter, first + 1);
    panel.sync_baseline({f.session(), true});  // still locked: no reopening
    EXPECT_EQ(panel.counter, first + 1);
    // Putting other values into the remembered ones makes the panel believe the design's values
    // changed. The next call also ends the lock, and the two changes together cost a single
    // reopening, which makes 2 in all.
    panel.remembered = std::array<double, 3>{1.0, 0.0, 0.0};  // as if Play mode changed
    panel.sync_baseline({f.session(), false});
    EXPECT_EQ(panel.counter, first + 2);
}

}  // namespace
}  // namespace orrin::vale::workbench
