/*
 * Checks that preparing a replay for offline render-ahead applies the shared policy table first
 * and sets up the engine only where the table says so, and that a refusal by the replay itself
 * reaches the caller.
 */
#include <gtest/gtest.h>

#include <string>

#include "orrin/synth/project/replay/render_ahead_offline.hpp"
#include "render_policy_cases.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;

TEST(RenderAheadOffline, RunsThePolicyTableBeforeTouchingTheReplay) {
    for (const auto& c : testing::kRenderPolicyCases) {
        // Preparation changes the engine, so each row begins a fresh replay and cannot see what an
        // earlier row set up.
        auto replay = *GraphReplay::begin(plain_project(take_of(100, {{note_on(60), 0}})), 1, level_services());
        const auto prepared = prepare_render_ahead_offline({c.offline_workers, c.block_frames, c.ahead_blocks}, replay);
        const std::string at = std::to_string(c.block_frames) + "/" + std::to_string(c.ahead_blocks);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(prepared) << at;
        } else {
            EXPECT_EQ(prepared.error().message(), *c.refusal) << at;
        }
        // Checked for refused rows too: a refusal must not leave offline execution behind.
        EXPECT_EQ(replay.engine().offline_execution() != nullptr, c.prepares) << at;
    }
}

TEST(RenderAheadOffline, AReplayRefusalComesBackUnchanged) {
    auto replay = *GraphReplay::begin(plain_project(take_of(100, {{note_on(60), 0}})), 1, level_services());
    std::vector<float> left(32), right(32);
    // One rendered block is enough to make the later preparation too late.
    ASSERT_TRUE(replay.render_block(left, right));
    const auto prepared = prepare_render_ahead_offline({2, 512, 2}, replay);
    ASSERT_FALSE(prepared);
    ASSERT_NE(prepared.error().voice_execution(), nullptr);
    EXPECT_EQ(prepared.error().message(), "offline execution must be prepared before the first engine render");
}

}  // namespace
}  // namespace orrin::synth
