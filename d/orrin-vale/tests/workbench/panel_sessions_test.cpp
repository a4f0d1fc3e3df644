/*
 * Tests how the effect page and the macro panel keep their edit state in step with the design. A
 * sync opens a transaction at first and again once the design has moved on; it also drops drafts,
 * drags and gestures that no longer fit, and raises a generation count when it does so. Gestures
 * and edits leave the panels as actions on a list, and the tests compare that list with the exact
 * sequence they expect.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "orrin/testing/allocation_guard.hpp"
#include "orrin/vale/workbench/panels/sessions.hpp"
#include "panel_fixture.hpp"

namespace orrin::vale::workbench {
namespace {

namespace gui = ulvar::gui;
namespace pa = panel_actions;
using testing::PanelFixture;

// Commits `patch` as the design's next revision.
void commit_patch(sound_design::EditSession& session, const synth::Patch& patch) {
    // The transaction is opened and committed with no other commit in between, so it can't go
    // stale. A failed ASSERT here leaves only this helper, and the calling test runs on.
    auto prepared = session.begin("Edit").replace_patch(patch);
    ASSERT_TRUE(prepared) << prepared.error().message();
    ASSERT_TRUE(session.commit(std::move(prepared).value()));
}

synth::Patch current_patch(const sound_design::EditSession& session) { return session.current().patch()->document; }

// Draws one number field so that the cache holds a draft.
void draw_field(PanelFixture& f, NumberFieldCache& cache) {
    // Drawing is enough: with no events and no typed text, the field still leaves a draft in the
    // cache. The value is local because the tests look only at whether the draft survives.
    f.frame([&](gui::Ui& ui, PanelOutput& output) {
        double value = 0.5;
        NumberFieldSettings settings;
        settings.maximum = 1.0;
        number_field(ui, cache, 1, {"test-field", std::nullopt, {}}, value, settings, output.elements);
    });
    ASSERT_TRUE(cache.present());
}

TEST(PanelGestures, EveryBeginHasOneEndAndANewTargetEndsThePreviousFirst) {
    const GestureTarget a = GestureTarget::effect_parameter(7, 3);
    const GestureTarget b = GestureTarget::effect_parameter(7, 4);
    EffectPageState page;
    std::vector<PanelAction> actions;
    page.finish_gesture(actions);
    EXPECT_TRUE(actions.empty());
    page.switch_gesture(actions, a);  // none -> A
    EXPECT_EQ(actions, (std::vector<PanelAction>{pa::BeginGesture{a}}));
    // Targets compare by value: a second target made from 7 and 3 counts as A, so nothing is
    // pushed. The switch to B pushes A's end and then B's begin, and the second finish finds
    // nothing open, which leaves four actions.
    page.switch_gesture(actions, GestureTarget::effect_parameter(7, 3));  // A -> A
    page.switch_gesture(actions, b);                                      // A -> B
    page.finish_gesture(actions);
    page.finish_gesture(actions);
    EXPECT_EQ(actions, (std::vector<PanelAction>{pa::BeginGesture{a}, pa::EndGesture{a}, pa::BeginGesture{b},
                                                 pa::EndGesture{b}}));
    EXPECT_FALSE(page.gesture.active().active());

    // Two changes of one macro slider in a drag: one begin, one end at release.
    MacroPanelState macros;
    actions.clear();
    // The repeated begin on 2 adds nothing, so a drag can call it on each change. Going from 2 to
    // 5 without a finish ends 2 first, and 5 stays open, hence five actions.
    macros.begin_gesture(actions, 2);
    macros.begin_gesture(actions, 2);
    macros.finish_gesture(actions);
    macros.begin_gesture(actions, 2);
    macros.begin_gesture(actions, 5);
    const GestureTarget two = GestureTarget::of_index(2);
    const GestureTarget five = GestureTarget::of_index(5);
    EXPECT_EQ(actions, (std::vector<PanelAction>{pa::BeginGesture{two}, pa::EndGesture{two}, pa::BeginGesture{two},
                                                 pa::EndGesture{two}, pa::BeginGesture{five}}));
}

TEST(PanelRequests, EditListsGoAgainstAFreshBaselineAtThePushRevision) {
    PanelFixture f;
    synth::Patch renamed = current_patch(f.session());
    renamed.name = "renamed";
    // This commit moves the revision off 0, so the checks below can tell a revision read from the
    // session from a default one.
    commit_patch(f.session(), renamed);
    std::vector<PanelAction> actions;
    const sound_design::SoundEdit macro = sound_design::edits::SetMacroValue{synth::MappingValue::binary32(0.5f), 0};
    push_macro_edit_action(f.session(), actions, "Macro value", macro);
    const sound_design::EffectEdit output = sound_design::effect_edits::SetOutput{0};
    // The effect edits end up as sound edits in the same kind of list as the macro edit, and the
    // equal pair isn't merged.
    push_effect_edit_action(f.session(), actions, "Effect", {output, output});
    ASSERT_EQ(actions.size(), 2u);
    const auto& first = std::get<pa::EditList>(actions[0]);
    EXPECT_EQ(first.label, "Macro value");
    EXPECT_EQ(first.edits, std::vector<sound_design::SoundEdit>{macro});
    EXPECT_EQ(first.revision, f.session().revision());
    EXPECT_NE(first.revision, 0u);
    EXPECT_EQ(first.transaction.label(), "Authoring baseline");
    EXPECT_TRUE(f.session().accepts(first.transaction));
    const auto& second = std::get<pa::EditList>(actions[1]);
    EXPECT_EQ(second.edits, (std::vector<sound_design::SoundEdit>{output, output}));
}

// An effect page with its own session and action list. Its sync takes no Ui, so the tests can call
// it outside a frame.
struct EffectPages {
    PanelFixture f;
    EffectPageState page;
    std::vector<PanelAction> actions;
    void sync(bool read_only = false) { page.sync_baseline({f.session(), nullptr, read_only}, actions); }
};

TEST(EffectPageSessions, ADesignChangeDropsTheDraftsAndTheDragAndOpensOneNewSession) {
    EffectPages e;
    e.sync();
    ASSERT_TRUE(e.page.session);
    EXPECT_EQ(e.page.session_revision, e.f.session().revision());
    EXPECT_EQ(e.page.generation, 1u);
    for (int frame = 0; frame < 3; ++frame) e.sync();  // settled: kept
    EXPECT_EQ(e.page.generation, 1u);
    const sound_design::EditTransaction opened = *e.page.session;

    // An undo that changes the revision, under a drag and an open gesture.
    synth::Patch renamed = current_patch(e.f.session());
    renamed.name = "renamed";
    // The commit and the undo bring back the old name but not the old revision, so the page's
    // transaction is stale although the patch reads as before.
    commit_patch(e.f.session(), renamed);
    ASSERT_TRUE(e.f.session().undo());
    draw_field(e.f, e.page.field_drafts);
    e.page.drag_transaction = e.f.session().begin("drag");
    const GestureTarget mix = GestureTarget::effect_parameter(0, 1);
    e.page.switch_gesture(e.actions, mix);
    e.actions.clear();
    e.sync();
    EXPECT_FALSE(e.page.field_drafts.present());
    EXPECT_FALSE(e.page.drag_transaction);
    ASSERT_TRUE(e.page.session);
    EXPECT_FALSE(e.page.session->same_stamps(opened));
    EXPECT_TRUE(e.f.session().accepts(*e.page.session));
    EXPECT_EQ(e.page.session_revision, e.f.session().revision());
    EXPECT_EQ(e.page.generation, 2u);
    EXPECT_EQ(e.actions, (std::vector<PanelAction>{pa::EndGesture{mix}}));
}

TEST(EffectPageSessions, AReadOnlyViewRaisesTheGenerationOnceAndEndsTheDrag) {
    EffectPages e;
    e.sync();
    const GestureTarget mix = GestureTarget::effect_parameter(0, 1);
    e.page.switch_gesture(e.actions, mix);
    e.page.drag_transaction = e.f.session().begin("drag");
    draw_field(e.f, e.page.field_drafts);
    e.actions.clear();
    // Only the change to read-only counts: four syncs take the generation from 1 to 2 and push one
    // end. Going back to editable and then read-only once more adds one in all, 2 to 3.
    for (int frame = 0; frame < 4; ++frame) e.sync(true);
    EXPECT_EQ(e.page.generation, 2u);
    EXPECT_TRUE(e.page.was_read_only);
    EXPECT_FALSE(e.page.drag_transaction);
    EXPECT_FALSE(e.page.field_drafts.present());
    EXPECT_EQ(e.actions, (std::vector<PanelAction>{pa::EndGesture{mix}}));
    ASSERT_TRUE(e.page.session);  // the session follows the design, not the flag
    e.sync();
    e.sync(true);
    EXPECT_TRUE(e.page.was_read_only);
    EXPECT_EQ(e.page.generation, 3u);
}

TEST(EffectPageSessions, SlotsNotInTheDesignGoUnlessJustAppended) {
    EffectPages e;
    const std::uint32_t input = e.f.session().current().effects()->nodes.at(0).id;
    e.sync();
    const GestureTarget gain = GestureTarget::effect_parameter(9, 1);

    // Selecting: another slot's drafts go, the same slot's stay.
    draw_field(e.f, e.page.field_drafts);
    e.page.select(input);
    EXPECT_FALSE(e.page.field_drafts.present());
    EXPECT_TRUE(e.page.reveal_selection);
    draw_field(e.f, e.page.field_drafts);
    e.page.select(input);
    EXPECT_TRUE(e.page.field_drafts.present());
    e.sync();
    EXPECT_EQ(e.page.selected_slot, input);
    EXPECT_EQ(e.page.page_slot, input);

    // Slot 9 isn't among the design's effects. While appended_slot names it, a sync keeps both the
    // selection and the gesture on it. Once appended_slot is reset, the next sync clears the
    // selection and pushes the gesture's end.
    e.page.select(9);
    e.page.appended_slot = 9;
    e.page.switch_gesture(e.actions, gain);
    e.actions.clear();
    e.sync();
    EXPECT_EQ(e.page.selected_slot, 9u);
    EXPECT_EQ(e.page.page_slot, 9u);
    EXPECT_TRUE(e.actions.empty());

    e.page.appended_slot.reset();
    e.sync();
    EXPECT_EQ(e.page.selected_slot, std::nullopt);
    EXPECT_EQ(e.page.page_slot, std::nullopt);
    EXPECT_EQ(e.actions, (std::vector<PanelAction>{pa::EndGesture{gain}}));

    const std::uint64_t generation = e.page.generation;
    draw_field(e.f, e.page.field_drafts);
    e.page.clear_field_drafts();
    EXPECT_FALSE(e.page.field_drafts.present());
    EXPECT_EQ(e.page.generation, generation + 1);
}

// The macro panel's sync needs a Ui, so it runs inside a fixture frame. Its actions go straight to
// the list here and not through PanelOutput, so they add up over frames until a test clears them.
struct MacroPanel {
    PanelFixture f;
    MacroPanelState panel;
    std::vector<PanelAction> actions;
    // One frame in which the panel synchronises.
    void sync(bool read_only = false, std::vector<gui::Event> events = {}, const synth::Patch* shown = nullptr) {
        f.frame(std::move(events), [&](gui::Ui& ui, PanelOutput&) {
            panel.sync_baseline(ui, {f.session(), shown, read_only}, actions);
        });
    }
};

TEST(PanelSessions, ASettledSynchronisationAllocatesNothing) {
    EffectPages e;
    e.sync();
    MacroPanel m;
    m.sync();
    std::uint64_t allocations = 0;
    // The counts are read inside the frame, which keeps the frame's own allocations out of the
    // result. Both panels have synced once before, because a first sync opens a transaction and
    // isn't the settled case.
    m.f.frame([&](gui::Ui& ui, PanelOutput&) {
        const PanelView view{m.f.session()};
        const std::uint64_t before = orrin::testing::thread_heap_counts().allocations;
        for (int i = 0; i < 1000; ++i) {
            e.sync();
            m.panel.sync_baseline(ui, view, m.actions);
        }
        allocations = orrin::testing::thread_heap_counts().allocations - before;
    });
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(e.page.generation, 1u);
    EXPECT_EQ(m.panel.generation, 1u);
}

TEST(MacroPanelSessions, TheSessionStaysWhileItAcceptsAndTheViewIsEditableAndFocused) {
    MacroPanel m;
    m.sync();
    ASSERT_TRUE(m.panel.session);
    EXPECT_EQ(m.panel.generation, 1u);
    const sound_design::EditTransaction opened = *m.panel.session;
    m.sync();
    EXPECT_EQ(m.panel.generation, 1u);

    // Read-only, then an unfocused window: the gesture and drafts go, the
    // session (still accepted) stays.
    m.panel.begin_gesture(m.actions, 4);
    m.panel.route_drafts.insert_or_assign(1, synth::MappingValue::binary32(0.25f));
    // The generation goes from 1 to 2 here and to 3 at the loss of focus, although the drafts and
    // the gesture are already gone by then. The return of focus leaves it at 3, and the commit
    // takes it to 4.
    m.sync(true);
    EXPECT_EQ(m.panel.generation, 2u);
    EXPECT_TRUE(m.panel.route_drafts.empty());
    EXPECT_FALSE(m.panel.gesture.active().active());
    ASSERT_TRUE(m.panel.session);
    EXPECT_TRUE(m.panel.session->same_stamps(opened));
    m.sync(false, {gui::event::WindowFocused{false}});
    EXPECT_EQ(m.panel.generation, 3u);
    EXPECT_TRUE(m.panel.session->same_stamps(opened));
    m.sync(false, {gui::event::WindowFocused{true}});
    EXPECT_EQ(m.panel.generation, 3u);

    // A commit moves the design on: a new session.
    synth::Patch renamed = current_patch(m.f.session());
    renamed.name = "renamed";
    commit_patch(m.f.session(), renamed);
    m.sync();
    EXPECT_EQ(m.panel.generation, 4u);
    ASSERT_TRUE(m.panel.session);
    EXPECT_TRUE(m.f.session().accepts(*m.panel.session));
    // The list is not cleared in this test, so it covers the whole run: one begin, one end, and no
    // second end from the later syncs.
    EXPECT_EQ(m.actions, (std::vector<PanelAction>{pa::BeginGesture{GestureTarget::of_index(4)},
                                                   pa::EndGesture{GestureTarget::of_index(4)}}));
}

TEST(MacroPanelSessions, AGestureEndsWhenItsMacroIsGoneOrItIsNoMacrosGesture) {
    MacroPanel m;
    synth::Patch patch = current_patch(m.f.session());
    ASSERT_FALSE(patch.macros.empty());
    // The gesture's target is made from this id, not from the macro's place in the list.
    const std::uint32_t macro = patch.macros[0].id;
    m.sync();
    m.panel.begin_gesture(m.actions, macro);
    m.sync();
    EXPECT_EQ(m.panel.gesture.active(), GestureTarget::of_index(macro));

    // The shown patch decides: without the macro the gesture ends.
    synth::Patch without = patch;
    without.macros.erase(without.macros.begin());
    m.sync(false, {}, &without);
    EXPECT_FALSE(m.panel.gesture.active().active());

    // Deleted from the design while dragged.
    m.panel.begin_gesture(m.actions, macro);
    commit_patch(m.f.session(), without);
    m.actions.clear();
    m.sync();
    EXPECT_EQ(m.actions, (std::vector<PanelAction>{pa::EndGesture{GestureTarget::of_index(macro)}}));

    // A gesture on anything but a macro is not the panel's.
    m.panel.gesture.switch_gesture(m.actions, GestureTarget::of_byte(3));
    m.sync();
    EXPECT_FALSE(m.panel.gesture.active().active());
}

TEST(MacroPanelSessions, TheNewRouteDepthFollowsTheMappingPrecision) {
    MacroPanel m;
    m.panel.new_route_depth_32 = 0.3f;
    m.panel.new_route_depth_64 = 0.9;
    m.sync();
    EXPECT_EQ(m.panel.new_route_depth(), synth::MappingValue::binary32(0.3f));
    synth::Patch wide = current_patch(m.f.session());
    wide.set_mapping_precision(true);
    m.sync(false, {}, &wide);
    EXPECT_TRUE(m.panel.binary64);
    // The switch to 64 bits replaces 0.9 with the 32-bit value widened, which equals 0.3f and not
    // the double 0.3. Switching back rounds the double 0.1 to 0.1f.
    EXPECT_EQ(m.panel.new_route_depth_64, static_cast<double>(0.3f));
    EXPECT_EQ(m.panel.new_route_depth(), synth::MappingValue::binary64(static_cast<double>(0.3f)));
    m.panel.new_route_depth_64 = 0.1;
    m.sync();
    EXPECT_FALSE(m.panel.binary64);
    EXPECT_EQ(m.panel.new_route_depth_32, 0.1f);
}

}  // namespace
}  // namespace orrin::vale::workbench
