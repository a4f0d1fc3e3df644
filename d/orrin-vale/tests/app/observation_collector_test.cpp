/*
 * Runs the acceptance collector, which gives the same commands and designs to an observed and a
 * reference engine and requires their audio to agree bit for bit. The tests submit commands or
 * store a design in the session, then call render, which moves the frame count, the clock and the
 * service passes forward. They cover block splitting, replay of the finished project, a design
 * that has to wait, mismatches planted through seams, and the packets logged for an observed
 * parameter.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/acceptance/observation_collector.hpp"
#include "orrin/vale/acceptance/precise_fixture.hpp"

namespace orrin::vale::app {
namespace {

constexpr std::uint32_t kCollectorRate = 48000;

std::pair<AcceptanceUi, ObservationCollector> collector_on(const synth::Patch& design) {
    auto made = ObservationCollector::create(design, kCollectorRate);
    if (!made) ADD_FAILURE() << made.error();
    return std::move(*made);
}

// Compares bits instead of values, because == treats 0.0 and -0.0 as equal and a NaN as unequal to
// itself. The sizes are compared first so that memcmp cannot read past the shorter vector.
bool pcm_bytes_equal(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

synth::EngineCommand collector_key_down(std::uint64_t id, std::uint8_t key) {
    const synth::NoteStart start{id, key, 0.0f, 0.8f, {}};
    return synth::command::Note{0, synth::NoteCommand{synth::IdentifiedEvent{synth::identified::On{start}}}};
}

// A new design of the warm poly at another quality: a replacement, which
// keeps both graphs busy until the render confirms it.
service::DesignRequest collector_quality_request(std::uint8_t quality, std::uint64_t revision) {
    synth::Patch patch = synth::presets::warm_poly();
    // The number is cast without a range check, so callers have to pass one that RenderQuality
    // defines.
    patch.quality = static_cast<synth::RenderQuality>(quality);
    auto compiled = synth::compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(compiled);
    return service::DesignRequest{
        fx::EffectDocument{}, std::move(*compiled), revision, revision + 100, nullptr, nullptr, true};
}

TEST(ObservationCollector, RendersBlocksOfAtMost511WithAServicePassAfterEach) {
    auto [ui, collector] = collector_on(synth::presets::warm_poly());

    // The application sees a running device-free session from construction on.
    const service::PlaybackSnapshot snapshot = collector.session().snapshot();
    EXPECT_EQ(snapshot.status_text, kCollectorStatusText);
    EXPECT_EQ(snapshot.sample_rate, kCollectorRate);
    EXPECT_TRUE(snapshot.audio_running);

    const std::uint64_t start = collector.clock_ns();
    // A render of zero frames still runs one block: the clock moves one step and service passes
    // happen, but no frame is added.
    ASSERT_TRUE(collector.render(0));
    EXPECT_EQ(collector.frames(), 0u);
    EXPECT_EQ(collector.blocks(), 1u);
    EXPECT_EQ(collector.service_passes(), 2u);
    EXPECT_EQ(collector.clock_ns(), start + kCollectorClockStepNs);

    ASSERT_TRUE(collector.submit_commands(std::vector{collector_key_down(1, 60)}));
    ASSERT_TRUE(collector.render(1024));
    EXPECT_EQ(collector.frames(), 1024u);
    EXPECT_EQ(collector.blocks(), 4u);  // 511, 511, 2
    // The count goes from 2 to 6 across one submit and three blocks, one pass after each block and
    // one more. The clock counts blocks alone, so four blocks so far make four steps.
    EXPECT_EQ(collector.service_passes(), 6u);
    EXPECT_EQ(collector.clock_ns(), start + 4 * kCollectorClockStepNs);
    EXPECT_TRUE(pcm_bytes_equal(collector.observed_pcm(), collector.reference_pcm()));
    // Two silent recordings would also be equal, so at least one sample has to show that the note
    // sounded.
    EXPECT_TRUE(std::ranges::any_of(collector.observed_pcm(), [](float s) { return s != 0.0f; }));

    // The application's commands reach both engines through the session.
    ui.state().engine.session->send_command(collector_key_down(2, 64));
    // This note went in through the session the application holds, not through submit_commands. If
    // it reached just one of the engines, the two recordings would differ in these frames.
    ASSERT_TRUE(collector.render(600));
    EXPECT_TRUE(pcm_bytes_equal(collector.observed_pcm(), collector.reference_pcm()));
}

// The preview replayer renders on worker threads.
TEST(ObservationCollectorConcurrent, FinishGivesAProjectThatReplaysToTheObservedPcm) {
    auto [ui, collector] = collector_on(synth::presets::warm_poly());
    ASSERT_TRUE(collector.submit_commands(std::vector{collector_key_down(1, 60)}));
    ASSERT_TRUE(collector.render(1500));
    // The second note takes the other way in, so the finished project must hold commands from both
    // for its replay to match.
    ui.state().engine.session->send_command(collector_key_down(2, 64));
    ASSERT_TRUE(collector.render(700));
    // Copied beforehand because finish is called on an rvalue and the collector must not be used
    // after it.
    const std::vector<float> observed = collector.observed_pcm();
    auto finished = std::move(collector).finish();
    ASSERT_TRUE(finished) << finished.error();
    EXPECT_TRUE(pcm_bytes_equal(finished->observed_pcm, observed));
    const auto replayed = service::replay_preview(finished->project);
    ASSERT_TRUE(replayed) << replayed.error().message();
    // The replay may run longer than the observation, so just its first observed.size() samples
    // are compared. This check has to be fatal, since the range built below would otherwise reach
    // past the end of a shorter replay.
    ASSERT_GE(replayed->samples.size(), observed.size());
    EXPECT_TRUE(pcm_bytes_equal(
        std::vector<float>(replayed->samples.begin(), replayed->samples.begin() + observed.size()), observed));
}

TEST(ObservationCollector, ConstructionFailsWithTheSceneText) {
    // One hertz below the lower limit of 8 kHz, so the failure comes from the range check and is
    // returned as text.
    const auto made = ObservationCollector::create(synth::presets::warm_poly(), 7999);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "scene sample rate must be 8..=384kHz");
}

TEST(ObservationCollector, ADesignRequestWhileBothGraphsAreBusyStaysInTheSlot) {
    auto [ui, collector] = collector_on(synth::presets::warm_poly());
    service::PlaybackSession& session = collector.session();
    ASSERT_TRUE(collector.submit_commands(std::vector{collector_key_down(1, 60)}));
    ASSERT_TRUE(collector.render(64));

    // The first request leaves the slot in one pass and starts a replacement. No render follows
    // before the second request, so that one meets graphs that are still busy.
    session.store_pending_design(collector_quality_request(1, 1));
    ASSERT_TRUE(collector.service());
    EXPECT_FALSE(session.shared().pending_design.lock()->has_value());
    session.store_pending_design(collector_quality_request(2, 2));
    ASSERT_TRUE(collector.service());
    // Handed back by both: still pending, the application sees no answer yet.
    EXPECT_TRUE(session.shared().pending_design.lock()->has_value());
    // Rendering lets the first replacement complete and the waiting request be taken. The loop
    // stops after 8 renders of 256 frames, 2048 in all, so a request that never leaves the slot
    // fails the check below instead of hanging the test.
    for (int i = 0; i < 8 && session.shared().pending_design.lock()->has_value(); ++i) {
        ASSERT_TRUE(collector.render(256));
    }
    EXPECT_FALSE(session.shared().pending_design.lock()->has_value());
    EXPECT_TRUE(pcm_bytes_equal(collector.observed_pcm(), collector.reference_pcm()));
}

TEST(ObservationCollector, FaultsOnTheReferenceSideFailWithTheirTexts) {
    {
        auto [ui, collector] = collector_on(synth::presets::warm_poly());
        // Makes the reference side hand the request back while the observed side takes it. Two
        // different answers must fail the pass, or the engines would go on with different designs.
        collector.set_seams({[](service::PlaybackGraph&, service::DesignRequest update) {
                                 return service::ApplyOutcome{service::graph_outcome::Deferred{std::move(update)}};
                             },
                             {},
                             {},
                             {}});
        collector.session().store_pending_design(collector_quality_request(1, 1));
        EXPECT_EQ(collector.service().error(), kObserverChangedAcceptance);
    }
    {
        auto [ui, collector] = collector_on(synth::presets::warm_poly());
        // A deferred submission counts as an error here and is not tried again later, because both
        // engines need the commands at the same frame.
        collector.set_seams({{},
                             [](service::PlaybackGraph&, std::span<const synth::EngineCommand>, std::string*) {
                                 return service::SubmitOutcome::Deferred;
                             },
                             {},
                             {}});
        EXPECT_EQ(collector.submit_commands(std::vector{collector_key_down(1, 60)}).error(), kFixtureQueueRefused);
    }
    // One bit anywhere in a block: a zero's sign, a NaN's payload.
    const float quiet = std::numeric_limits<float>::quiet_NaN();
    // Setting the lowest bit gives a second NaN with another payload. A float comparison could not
    // tell this pair from two identical NaNs, since neither equals itself.
    const float other_nan = std::bit_cast<float>(std::bit_cast<std::uint32_t>(quiet) | 1u);
    struct Fault {
        float observed;
        float reference;
    };
    for (const Fault fault : {Fault{0.0f, -0.0f}, Fault{quiet, other_nan}}) {
        auto [ui, collector] = collector_on(synth::presets::warm_poly());
        // Ten matching frames come first so that the count can show a failed block adds nothing:
        // it stays at 10 and does not reach 20.
        ASSERT_TRUE(collector.render(10));
        // Both seams overwrite sample 3 of the right channel, each with its own half of the pair,
        // so a single sample in the block differs.
        collector.set_seams({{},
                             {},
                             [&](std::span<float>, std::span<float> right) { right[3] = fault.observed; },
                             [&](std::span<float>, std::span<float> right) { right[3] = fault.reference; }});
        EXPECT_EQ(collector.render(10).error(), kObservationChangedPcm);
        EXPECT_EQ(collector.frames(), 10u);  // the earlier blocks stay
    }
}

TEST(ObservationCollector, PositiveFixtureObservesTheBinary64ValueExactly) {
    auto [ui, collector] = collector_on(precise_fixture_design(0));
    ASSERT_TRUE(collector.render(0));
    service::ObservationSelection selection;
    selection.kind = 0;
    selection.probe.rows[0].kind = synth::ProbeRow::Kind::Parameter;
    selection.probe.rows[0].parameter = {synth::NodeId{1}, *synth::ParameterId::from_canonical("gain", false, 0)};
    collector.session().set_observation_target(selection, ui.state().edit.current().patch());
    ASSERT_TRUE(collector.submit_commands(std::vector{collector_key_down(1, kPreciseKey)}));
    // The first packet may need several blocks to arrive. Each call is one full block, and after 8
    // of them, 4088 frames, the loop gives up and the next check reports it.
    for (int i = 0; i < 8 && collector.packets().empty(); ++i) ASSERT_TRUE(collector.render(511));
    ASSERT_FALSE(collector.packets().empty());
    const service::PrecisePacket* first = nullptr;
    // A packet can hold something other than a precise sample, so the first one that does is
    // searched for.
    for (const auto& packet : collector.packets()) {
        if (std::holds_alternative<service::PreciseSample>(packet.content)) {
            first = &packet;
            break;
        }
    }
    ASSERT_NE(first, nullptr);
    const auto& value = std::get<service::PreciseSample>(first->content).values[0];
    ASSERT_TRUE(value);
    // Compared as raw bits, so any rounding of the binary64 value on its way into the packet
    // shows.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value->current), 4607182418808406016u);

    // The same packet twice is logged once; a new frame is logged again.
    const std::size_t logged = collector.packets().size();
    ASSERT_TRUE(collector.service());
    ASSERT_TRUE(collector.service());
    EXPECT_EQ(collector.packets().size(), logged);
    ASSERT_TRUE(collector.render(1022));
    EXPECT_GT(collector.packets().size(), logged);
    // The entry at logged - 1 is the last one from before this render. The selection has not been
    // set again, so later frames must carry the same token.
    EXPECT_EQ(collector.packets().back().token, collector.packets()[logged - 1].token);
    // Watching a parameter must leave the sound untouched over the whole run.
    EXPECT_TRUE(pcm_bytes_equal(collector.observed_pcm(), collector.reference_pcm()));
}

}  // namespace
}  // namespace orrin::vale::app
