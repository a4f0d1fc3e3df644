/*
 * Checks what a session prepares when a design edit is admitted while audio plays, and how that
 * preparation later reaches the graph. Each fixture test admits a change from one publication to
 * another, then reads the shared prepared design: empty, an effect chain, or a whole replacement
 * graph. One test follows a replacement through publishing, taking the pending request, applying
 * it and polling until it plays. The last test covers the document comparison on its own, without
 * a session.
 */
#include "orrin/service/playback/effects/admission.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "live_output.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {
namespace {

using namespace testing;

DesignPublication publication(CompiledPatchHandle compiled, fx::EffectDocument effects) {
    return DesignPublication{
        std::move(compiled), std::make_shared<const fx::EffectDocument>(std::move(effects)), {}, 0, 0};
}

// A headless session whose stand-in worker plays a live graph on two tracks.
struct Admission : ::testing::Test {
    void SetUp() override {
        // The output has to be open before a graph can be built from it, and the graph has to
        // exist before run() can hand its channel to the session.
        ASSERT_NO_FATAL_FAILURE(live.open(base, gains(1), 2));
        graph.emplace(live.graph(design(base, gains(1), 1), {0, 1}));
        run(false);
    }
    // Puts the session in the state admission looks at: audio running, with or without a
    // performance replay, and the graph's channel connected. Tests call it again to undo a stopped
    // snapshot or to switch the replay flag.
    void run(bool replay) {
        PlaybackSnapshot snapshot;
        snapshot.audio_running = true;
        snapshot.performance_replay = replay;
        headless.session.publish_snapshot(snapshot);
        headless.session.set_live_channel(graph->effect_channel());
    }
    std::optional<PreparedDesign> prepared() { return headless.shared->prepared_design.copy(); }

    // Declared before current, whose initializer reads it. The graph comes after live for a
    // similar reason: members are destroyed in reverse, so the graph goes before the output it was
    // made from.
    CompiledPatchHandle base = compiled(oscillators());
    DesignPublication current = publication(base, gains(1));
    LiveOutput live;
    std::optional<PlaybackGraph> graph;
    PlaybackSession::Headless headless = PlaybackSession::new_headless(nullptr);
};

TEST_F(Admission, NothingIsPreparedWithoutLiveAudioOrForCommands) {
    const DesignPublication many = publication(compiled(oscillators(200)), gains(1));
    headless.session.publish_snapshot(PlaybackSnapshot::stopped());
    // With audio stopped the edit is accepted at once, though the same edit makes a new graph in
    // the next test. A running replay, below, has the same result.
    EXPECT_TRUE(headless.session.admit_output_effects(current, many));
    EXPECT_FALSE(prepared());

    run(true);
    EXPECT_TRUE(headless.session.admit_output_effects(current, many));
    EXPECT_FALSE(prepared());

    run(false);
    // Audio is live and no replay runs, but this smaller change needs neither a new chain nor a
    // new graph, so admission succeeds and stores nothing.
    EXPECT_TRUE(headless.session.admit_output_effects(current, publication(compiled(oscillators(3)), gains(1, 1))));
    EXPECT_FALSE(prepared());

    // The last snapshot still says that audio runs, so a missing channel is now an error and not a
    // reason to skip preparation.
    headless.session.set_live_channel(std::nullopt);
    EXPECT_EQ(headless.session.admit_output_effects(current, many).error(),
              "Live sound editing channel is unavailable");
}

TEST_F(Admission, TooManyValuesPrepareANewGraphOnceThatPublicationHandsToTheGraph) {
    const DesignPublication many = publication(compiled(oscillators(200)), gains(1));
    ASSERT_TRUE(headless.session.admit_output_effects(current, many));
    const auto first = prepared();
    ASSERT_TRUE(first && first->replacement);
    EXPECT_FALSE(first->effects);
    ASSERT_TRUE(first->replacement->group);
    // One prepared track for each of the two tracks the output was opened with.
    EXPECT_EQ(first->replacement->group->tracks.size(), 2u);

    // Admitting the same edit again must keep the earlier work: the same replacement object and
    // the same request id, not a second preparation.
    ASSERT_TRUE(headless.session.admit_output_effects(current, many));
    EXPECT_EQ(prepared()->replacement, first->replacement);
    EXPECT_EQ(prepared()->request_id, first->request_id);

    headless.session.publish_design(many, 2, false);
    auto request = headless.session.take_pending_design();
    ASSERT_TRUE(request);
    // The request carries the very object admission made, under its id, and the 2 given to
    // publish_design is recorded as the revision that reused it.
    EXPECT_EQ(request->prepared_replacement, first->replacement);
    EXPECT_EQ(request->request_id, first->request_id);
    EXPECT_EQ(headless.shared->reused_replacement_revision.load(), 2u);
    ASSERT_TRUE(std::holds_alternative<graph_outcome::Applied>(graph->apply_update(std::move(*request))));
    // The graph took the prepared group instead of preparing its own.
    EXPECT_FALSE(first->replacement->group);
    EXPECT_EQ(graph->status_text(), "Installing graph for new notes");
    // The new graph is not heard at once. The status leaves the installing text only after rounds
    // of playing and polling, and eight are enough here.
    for (int i = 0; i < 8; ++i) {
        live.play();
        ASSERT_TRUE(graph->poll());
    }
    EXPECT_EQ(graph->status_text(), "Audio running");
    EXPECT_EQ(live.replacement->generation(0), 1u);
}

TEST_F(Admission, ChainsAndStructuralChangesNeedTheirChannels) {
    // The patch is the same handle and only the effects differ, so a chain is prepared and no
    // replacement graph.
    ASSERT_TRUE(headless.session.admit_output_effects(current, publication(base, gains(2))));
    const auto chain = prepared();
    ASSERT_TRUE(chain && chain->effects);
    EXPECT_FALSE(chain->replacement);

    auto channel = graph->effect_channel();
    // Only the replacement part of the channel is taken away; the session still has a channel,
    // which is why the error differs from the one for no channel at all.
    channel->replacement.reset();
    headless.session.set_live_channel(channel);
    synth::Patch rewired = oscillators();
    rewired.cables.pop_back();
    EXPECT_EQ(headless.session.admit_output_effects(current, publication(compiled(rewired), gains(1))).error(),
              "Live source editing channel is unavailable");
    // The chain prepared above is gone too: a refused admission leaves no earlier preparation
    // behind to be picked up by a later publication.
    EXPECT_FALSE(prepared());
}

TEST(EffectDocumentsEqual, ComparesValuesAndGainsBitForBit) {
    const fx::EffectDocument a = gains(2, 1, 0.0);
    EXPECT_TRUE(effect_documents_equal(a, gains(2, 1, 0.0)));
    // The two zeros compare equal as numbers but differ in the sign bit, so the documents count as
    // different.
    EXPECT_FALSE(effect_documents_equal(a, gains(2, 1, -0.0)));
    // Stored values by their bits; an echo's delay ceiling by its number.
    EXPECT_TRUE(effect_documents_equal(gains(2, 1, std::nan("")), gains(2, 1, std::nan(""))));
    fx::EffectDocument echo;
    echo.nodes.push_back(fx::EffectNodeSpec(1, fx::EffectKind::echo(std::nanf(""))).with_input(0, 1.0));
    echo.output = 1;
    // Even a document compared with itself is unequal here, because a NaN compared as a number
    // never equals itself. The stored NaN values above match because their bits do.
    EXPECT_FALSE(effect_documents_equal(echo, echo));
    EXPECT_FALSE(effect_documents_equal(a, gains(3, 1, 0.0)));
    fx::EffectDocument gain = a;
    gain.nodes[1].inputs[0].gain = -1.0;
    EXPECT_FALSE(effect_documents_equal(a, gain));
}

}  // namespace
}  // namespace orrin::service
