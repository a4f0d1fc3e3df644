/*
 * Drives a LogicalFrame through the headless GUI harness and checks how the actions pushed during
 * a frame's passes are gathered and handed out. In each pass the helper begins, pushes, may ask
 * for a discard, takes, and then assigns the committed view; the tests compare what the takes gave
 * with the frame's own counters. The order matters: a push after the take is dropped, and without
 * a committed view the next pass counts as a new logical frame.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app_fixtures.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/state/frame.hpp"

namespace orrin::vale::app {
namespace {

namespace a = actions;
namespace gui = ulvar::gui;
using gui::testing::Harness;
using Actions = std::vector<AppAction>;

// The third field is 0, so this commit keeps its own key and compares equal whatever stamp the
// take is given.
const AppAction kEdit = a::CommitEditList{"Adjust sound control", {ControlValue{4, 0.5, 2, 1}}, 0, 0};
const AppAction kTempo = a::SetMusicalTime{{std::nullopt, 96.0, true}};

// One displayed frame: each pass records its list; a pass listed in
// `discard` asks to be dropped. Gives what each pass's take yielded.
std::vector<std::optional<Actions>> frame(Harness& h, LogicalFrame& lf, std::vector<Actions> passes,
                                          std::vector<bool> discard, std::uint64_t stamp = 0) {
    std::vector<std::optional<Actions>> taken;
    // One pass is allowed for each list, so passes[pass] stays in range; discard needs an entry
    // for each list too.
    h.ctx().set_max_passes(static_cast<std::uint32_t>(passes.size()));
    h.run_frame([&](gui::Context& ctx) {
        const std::size_t pass = ctx.pass_index();
        lf.begin_pass(ctx);
        lf.push_actions(passes[pass]);
        if (discard[pass]) ctx.request_discard("layout changed");
        const Actions* took = lf.take_actions(ctx, stamp);
        // A null take becomes nullopt, which keeps it apart from a take that gave an empty list.
        taken.push_back(took ? std::optional<Actions>(*took) : std::nullopt);
        lf.committed_view() = FrameView{};
    });
    return taken;
}

TEST(LogicalFrame, ADroppedPassYieldsNothingAndTheNextYieldsBothPassesActionsOnce) {
    Harness h;
    LogicalFrame lf;
    const auto taken = frame(h, lf, {{a::Undo{}, kEdit}, {kEdit, a::StartAudio{}, a::StartAudio{}}}, {true, false});
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_FALSE(taken[0]);
    ASSERT_TRUE(taken[1]);
    // Five pushes become three: kEdit came from both passes and StartAudio twice from the second,
    // and each stays at its first place.
    EXPECT_EQ(*taken[1], (Actions{a::Undo{}, kEdit, a::StartAudio{}}));
    EXPECT_EQ(lf.logical_frames(), 1u);
    EXPECT_EQ(lf.passes(), 2u);
    // The dropped pass's null take is not counted.
    EXPECT_EQ(lf.takes(), 1u);
    EXPECT_EQ(lf.total_taken(), 3u);
    EXPECT_TRUE(lf.pending().empty());
}

TEST(LogicalFrame, AnActionPushedAfterTheTakeIsLostNotCarriedOver) {
    Harness h;
    LogicalFrame lf;
    h.run_frame([&](gui::Context& ctx) {
        EXPECT_TRUE(lf.begin_pass(ctx));
        lf.push_action(a::Redo{});
        const Actions* took = lf.take_actions(ctx, 0);
        ASSERT_NE(took, nullptr);
        EXPECT_EQ(*took, (Actions{a::Redo{}}));
        lf.push_action(a::SaveSound{});
        Actions late{a::OpenSound{}};
        lf.push_actions(late);
        // push_actions empties the caller's vector even when it drops the actions.
        EXPECT_TRUE(late.empty());
        EXPECT_TRUE(lf.pending().empty());
        EXPECT_EQ(lf.take_actions(ctx, 0), nullptr);
        lf.committed_view() = FrameView{};
    });
    h.run_frame([&](gui::Context& ctx) {
        EXPECT_TRUE(lf.begin_pass(ctx));
        const Actions* took = lf.take_actions(ctx, 0);
        ASSERT_NE(took, nullptr);
        // A new frame with nothing pushed gives an empty list, not null.
        EXPECT_TRUE(took->empty());
    });
    EXPECT_EQ(lf.logical_frames(), 2u);
    EXPECT_EQ(lf.total_taken(), 1u);
}

TEST(LogicalFrame, WithoutACommittedViewEveryPassBeginsALogicalFrame) {
    Harness h;
    LogicalFrame lf;
    h.ctx().set_max_passes(2);
    std::vector<bool> began;
    h.run_frame([&](gui::Context& ctx) {
        began.push_back(lf.begin_pass(ctx));
        lf.push_action(a::StopAudio{});
        if (ctx.pass_index() == 0) ctx.request_discard("again");
    });
    EXPECT_EQ(began, (std::vector<bool>{true, true}));
    EXPECT_EQ(lf.logical_frames(), 2u);
    EXPECT_EQ(lf.pending().size(), 1u);
}

TEST(LogicalFrame, ActionsApplyOrdinaryFirstThenNewSoundThenTheCloseRequest) {
    Harness h;
    LogicalFrame lf;
    // Ordinary actions keep the order they were pushed in; the close request goes last although it
    // was pushed first.
    const auto taken =
        frame(h, lf, {{a::RequestClose{}, kEdit, a::NewSound{}, kTempo, a::OpenSound{}, a::Undo{}}}, {false});
    EXPECT_EQ(taken[0], (Actions{kEdit, kTempo, a::Undo{}, a::NewSound{}, a::OpenSound{}, a::RequestClose{}}));
}

TEST(LogicalFrame, GestureCommitsTakeTheStampAndOthersKeepTheirKey) {
    Harness h;
    LogicalFrame lf;
    const sound_design::SoundEdit edit = sound_design::edits::Rename{"x"};
    // Stamp 77 replaces keys 1 and 3, whose commits have a true merge flag or a nonzero third
    // field; keys 2 and 4 stay.
    const auto taken =
        frame(h, lf,
              {{a::CommitDesignEdit{"Drag", {edit}, true, 1}, a::CommitDesignEdit{"Type", {edit}, false, 2},
                a::CommitEditList{"Slide", {}, 1, 3}, a::CommitEditList{"Set", {}, 0, 4}}},
              {false}, 77);
    EXPECT_EQ(taken[0],
              (Actions{a::CommitDesignEdit{"Drag", {edit}, true, 77}, a::CommitDesignEdit{"Type", {edit}, false, 2},
                       a::CommitEditList{"Slide", {}, 1, 77}, a::CommitEditList{"Set", {}, 0, 4}}));
}

TEST(LogicalFrame, PreparedEditsOfTheSameStampsAreOneAndOfOthersTwo) {
    const sound_design::EditSession session = testing::small_session();
    // Built by the same call as session, so only the session's own stamps can set the two prepared
    // edits apart.
    const sound_design::EditSession other = testing::small_session();
    const sound_design::SoundEdit edit = sound_design::edits::Rename{"x"};
    const auto prepared = [&](const sound_design::EditSession& s) {
        return AppAction(a::PrepareDesignEditAt{s.revision(), "Rename", edit, s.begin("Authoring baseline")});
    };
    Harness h;
    LogicalFrame lf;
    const auto taken = frame(h, lf, {{prepared(session), prepared(session), prepared(other)}}, {false});
    ASSERT_TRUE(taken[0]);
    ASSERT_EQ(taken[0]->size(), 2u);
    EXPECT_EQ((*taken[0])[0], prepared(session));
    EXPECT_EQ((*taken[0])[1], prepared(other));
}

}  // namespace
}  // namespace orrin::vale::app
