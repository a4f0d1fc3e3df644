/*
 * Checks that a render policy is judged the same way by the plain validation and by applying it to
 * an engine. The shared table supplies policies with the refusal each should meet, and a separate
 * test covers a refusal that comes from the engine itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_instrument.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"
#include "orrin/synth/offline/render_policy.hpp"
#include "render_policy_cases.hpp"

namespace orrin::synth {
namespace {

Engine one_track() {
    EngineSpec spec;
    TrackSpec track;
    track.instrument = [](const dsp::SynthesisBudget*,
                          float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        return std::make_unique<testing::FakeInstrument>();
    };
    spec.tracks.push_back(std::move(track));
    return Engine::build_unlimited(std::move(spec), 48000);
}

TEST(RenderPolicy, OneTableThroughEveryEntryPoint) {
    for (const auto& c : testing::kRenderPolicyCases) {
        const RenderPolicy policy{c.offline_workers, c.block_frames, c.ahead_blocks};
        const auto checked = validate_render_ahead_policy(policy);
        // A new engine for each row, so that an offline execution prepared by one row cannot
        // satisfy the check of the next.
        Engine engine = one_track();
        const auto applied = apply_render_policy(policy, engine);
        const std::string at = std::to_string(c.block_frames) + "/" + std::to_string(c.ahead_blocks);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(checked) << at;
            EXPECT_TRUE(applied) << at;
        } else {
            // In the row with 17 workers and 4097 block frames both limits are broken, and the
            // buffering message is expected, so buffering is judged before the worker count.
            EXPECT_EQ(checked.error().message(), *c.refusal) << at;
            EXPECT_EQ(applied.error().message(), *c.refusal) << at;
        }
        EXPECT_EQ(engine.offline_execution() != nullptr, c.prepares)
            << at << ": only accepted offline policies reach the engine";
    }
    // Without offline execution the worker count is never looked at.
    RenderPolicy live{std::nullopt, 512, 2};
    Engine engine = one_track();
    EXPECT_TRUE(apply_render_policy(live, engine));
}

// The policy is within all limits, so the refusal comes from the engine, which has already
// rendered a block. A second engine, treated alike and asked directly, supplies the expected
// message, so the test does not depend on its wording.
TEST(RenderPolicy, AnEngineRefusalComesBackUnchanged) {
    std::vector<float> left(64), right(64);
    Engine engine = one_track();
    render_direct(engine, left, right);
    const auto again = apply_render_policy(RenderPolicy{2, 512, 2}, engine);
    Engine direct = one_track();
    render_direct(direct, left, right);
    const auto expected = direct.prepare_offline_execution(2);
    ASSERT_FALSE(again);
    ASSERT_FALSE(expected);
    // A non-null pointer tells that the error wraps the engine's own refusal rather than a policy
    // one.
    ASSERT_NE(again.error().voice_execution(), nullptr);
    EXPECT_EQ(again.error().voice_execution()->message(), expected.error().message());
}

}  // namespace
}  // namespace orrin::synth
